#include "host/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <system_error>
#include <filesystem>

namespace nuvik {

namespace {

bool HasDrive(const std::string& text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

std::string Slashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

char DriveLetter(const std::string& text) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
}

}  // namespace

std::string DrivesFolder() {
  if (const char* drives = std::getenv("NUVIK_DRIVES"); drives && *drives) return drives;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return std::string(data) + "/nuvik/drives";
  return HomeFolder() + "/.local/share/nuvik/drives";
}

std::string NativePath(const std::string& pathText) {
  if (!HasDrive(pathText)) return Slashes(pathText);
  std::string rest = Slashes(pathText.substr(2));
  if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
  char drive = DriveLetter(pathText);
  if (drive == 'z') return rest;
  return DrivesFolder() + "/" + drive + (rest == "/" ? "" : rest);
}

void PrepareDriveFolder(const std::string& pathText) {
  if (!HasDrive(pathText) || DriveLetter(pathText) == 'z') return;
  std::error_code ignored;  // a folder that cannot be made shows in the open that follows
  std::filesystem::create_directories(DrivesFolder() + "/" + DriveLetter(pathText), ignored);
}

std::string HiddenFileBeside(const std::string& pathText, const std::string& suffix) {
  std::size_t cut = pathText.find_last_of("\\:");
  std::size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
  return pathText.substr(0, nameStart) + "." + pathText.substr(nameStart) + suffix;
}

std::string DriveText(const std::string& nativePath) {
  if (HasDrive(nativePath)) return nativePath;
  std::string text = nativePath;
  for (char& c : text)
    if (c == '/') c = '\\';
  if (!text.empty() && text[0] == '\\') text.insert(0, "Z:");
  return text;
}

}  // namespace nuvik
