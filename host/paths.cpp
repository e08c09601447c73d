/*
 * Maps drive-letter path texts to native POSIX paths and back. NativePath turns backslashes into
 * slashes, resolves "." and ".." in rooted texts through Resolved, and sends drive Z to the native
 * root and any other drive under DrivesFolder. DriveText goes the other way. DrivesFolder reads
 * its environment through CurrentHost, so whichever host is set decides where the drives live.
 */
#include "host/paths.h"

#include <cctype>
#include <string_view>

#include "host/host.h"

namespace nuvik {

namespace {

std::string Slashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

char DriveLetter(const std::string& text) {
  // Reads text[0] unchecked, so callers test StartsWithDriveLetter first. Lowercasing lets "C:"
  // and "c:" share one drive folder.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
}

// "/a/./b/../c" -> "/a/c"; ".." at the root stays at the root. A trailing
// "/" stays, so that a name that ends in a separator still names a folder.
std::string Resolved(const std::string& rooted) {
  std::string out;
  out.reserve(rooted.size());
  // The rooted text must start with "/". Parsing starts past that slash and runs to size()
  // inclusive, so the last part is taken too. Empty parts from "//" or a trailing "/" are skipped.
  // Trace: "/a/../.." becomes "/a", then "", then "" again because rfind finds nothing, so the
  // result is "/".
  for (std::size_t start = 1; start <= rooted.size();) {
    std::size_t end = rooted.find('/', start);
    if (end == std::string::npos) end = rooted.size();
    const std::string_view part(rooted.data() + start, end - start);
    if (part == "..") {
      const std::size_t last = out.rfind('/');
      out.resize(last == std::string::npos ? 0 : last);
    } else if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    start = end + 1;
  }
  if (out.empty()) return "/";
  // A text ending in "/." or "/.." names a folder too: "/a/b/.." gives "/a/".
  if (rooted.back() == '/' || rooted.ends_with("/.") || rooted.ends_with("/..")) out += "/";
  return out;
}

}  // namespace

bool StartsWithDriveLetter(const std::string& text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

bool HoldsWildcard(const std::string& pathText) {
  // Only the part after the last separator or colon counts, so "C:*.txt" is searched from index 2.
  const std::size_t cut = pathText.find_last_of("\\/:");
  const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
  return pathText.find_first_of("*?", start) != std::string::npos;
}

std::string DrivesFolder() {
  Host& host = CurrentHost();
  if (std::string drives = host.Environment("NUVIK_DRIVES"); !drives.empty()) return drives;
  if (std::string data = host.Environment("XDG_DATA_HOME"); !data.empty())
    return data + "/nuvik/drives";
  return host.HomeFolder() + "/.local/share/nuvik/drives";
}

std::string NativePath(const std::string& pathText) {
  if (!StartsWithDriveLetter(pathText)) {
    std::string native = Slashes(pathText);
    return native.starts_with('/') ? Resolved(native) : native;
  }
  std::string rest = Slashes(pathText.substr(2));
  // A drive text without a leading separator is rooted at its drive: "c:x\..\y" becomes "/x/../y",
  // then "/y", then DrivesFolder()+"/c/y".
  if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
  rest = Resolved(rest);
  char drive = DriveLetter(pathText);
  if (drive == 'z') return rest;
  // A drive's root names the drive folder itself: "D:\" gives DrivesFolder()+"/d", with no
  // trailing "/".
  return DrivesFolder() + "/" + drive + (rest == "/" ? "" : rest);
}

std::string DriveFolderOf(const std::string& pathText) {
  if (!StartsWithDriveLetter(pathText) || DriveLetter(pathText) == 'z') return "";
  return DrivesFolder() + "/" + DriveLetter(pathText);
}

std::string HiddenFileBeside(const std::string& pathText, const std::string& suffix) {
  // Only "\" and ":" end the folder part: "C:\d\f.txt" with ".lock" gives "C:\d\.f.txt.lock".
  std::size_t cut = pathText.find_last_of("\\:");
  std::size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
  return pathText.substr(0, nameStart) + "." + pathText.substr(nameStart) + suffix;
}

std::string DriveText(const std::string& nativePath) {
  if (StartsWithDriveLetter(nativePath)) return nativePath;
  std::string text = nativePath;
  for (char& c : text)
    if (c == '/') c = '\\';
  // Only a rooted native path gains "Z:": "/opt/x" becomes "\opt\x", then "Z:\opt\x".
  if (!text.empty() && text[0] == '\\') text.insert(0, "Z:");
  return text;
}

}  // namespace nuvik
