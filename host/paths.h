// The drive-letter convention on a POSIX host.
//
//   Z:\a\b   ->  /a/b                       (drive Z is the native root)
//   X:\a\b   ->  $NUVIK_DRIVES/x/a/b        (any other drive, either case)
//   \a\b     ->  /a/b
//   a\b      ->  a/b                        (relative to the working directory)
//
// NUVIK_DRIVES defaults to $XDG_DATA_HOME/nuvik/drives
// (~/.local/share/nuvik/drives).
#pragma once

#include <string>

namespace nuvik {

// The native path of a path text.
std::string NativePath(const std::string& pathText);
// Creates the folder of a drive other than Z: when the path text lies on
// one, so that the first write to a drive works. Harmless otherwise.
void PrepareDriveFolder(const std::string& pathText);
// A native path as a path text: "/opt/x" -> "Z:\opt\x"; relative paths only
// change their separators; a text that already has a drive stays.
std::string DriveText(const std::string& nativePath);
// A path text beside `pathText`, in its folder, hidden from the exists test
// by a leading dot: folder + "\." + name + suffix. For the files a module
// keeps next to a file it guards (locks, half-written replacements).
std::string HiddenFileBeside(const std::string& pathText, const std::string& suffix);
// The folder that holds the drives other than Z:.
std::string DrivesFolder();

}  // namespace nuvik
