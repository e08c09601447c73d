// The drive-letter convention on a POSIX host.
//
//   Z:\a\b   ->  /a/b                       (drive Z is the native root)
//   X:\a\b   ->  $NUVIK_DRIVES/x/a/b        (any other drive, either case)
//   \a\b     ->  /a/b
//   a\b      ->  a/b                        (relative to the working directory)
//
// In the first three forms "." and ".." are resolved, and ".." never climbs
// above the drive's root (C:\..\x is C:\x), as on the family's home system.
// NUVIK_DRIVES defaults to $XDG_DATA_HOME/nuvik/drives
// (~/.local/share/nuvik/drives). The environment is read through the host.
#pragma once

#include <string>

namespace nuvik {

// The native path of a path text. A trailing separator stays.
std::string NativePath(const std::string& pathText);
// The native folder of the drive that the path text lies on, when that is
// a drive other than Z: (the folder made on the first write); "" otherwise.
std::string DriveFolderOf(const std::string& pathText);
// A native path as a path text: "/opt/x" -> "Z:\opt\x"; relative paths only
// change their separators; a text that already has a drive stays.
std::string DriveText(const std::string& nativePath);
// True when the text starts with a drive letter and ":" ("C:...").
bool StartsWithDriveLetter(const std::string& text);
// A path text beside `pathText`, in its folder, hidden from the exists test
// by a leading dot: folder + "\." + name + suffix. For the files a module
// keeps next to a file it guards (locks, half-written replacements).
std::string HiddenFileBeside(const std::string& pathText, const std::string& suffix);
// True when the last part of the path text holds "*" or "?": a pattern
// that the exists test and Delete take as a set of files.
bool HoldsWildcard(const std::string& pathText);
// The folder that holds the drives other than Z:.
std::string DrivesFolder();

}  // namespace nuvik
