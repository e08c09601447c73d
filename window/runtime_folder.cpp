#include "window/runtime_folder.h"

#include <QDir>

#include "host/host.h"
#include "host/paths.h"

namespace nuvik::window {

namespace {

// What the toolkit itself insists on: a folder, not a link, the user's own,
// readable, writable and searchable by the user alone.
bool IsPrivateFolder(Host& host, const std::string& native) {
  const std::optional<FileStatus> status = host.LinkStatus(DriveText(native));
  return status && status->directory && !status->symlink && status->owner == host.UserId() &&
         (status->mode & 0777) == 0700;
}

// The folder and every missing one above it, each made 0700.
bool MakeFolders(Host& host, const std::string& native) {
  const std::size_t slash = native.rfind('/');
  if (slash != std::string::npos && slash > 0 && !host.LinkStatus(DriveText(native.substr(0, slash))))
    if (!MakeFolders(host, native.substr(0, slash))) return false;
  return static_cast<bool>(host.MakeFolder(DriveText(native)));
}

std::string StateRuntimeFolder(Host& host) {
  std::string state = host.Environment("XDG_STATE_HOME");
  if (state.empty() || state[0] != '/') {
    const std::string home = host.HomeFolder();
    if (home.empty() || home[0] != '/') return "";
    state = home + "/.local/state";
  }
  const std::string folder = state + "/nuvik/runtime";
  if (!MakeFolders(host, folder) || !IsPrivateFolder(host, folder)) return "";
  return folder;
}

}  // namespace

std::string ChooseRuntimeFolder(std::unique_ptr<QTemporaryDir>& madeFolder) {
  Host& host = CurrentHost();
  if (!host.Environment("XDG_RUNTIME_DIR").empty()) return "";
  if (std::string folder = StateRuntimeFolder(host); !folder.empty()) return folder;
  // A fresh name that no one else can have chosen (mkdtemp, 0700).
  auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/nuvik-runtime-XXXXXX"));
  if (!made->isValid()) return "";
  const std::string folder = made->path().toStdString();
  if (!IsPrivateFolder(host, folder)) return "";
  madeFolder = std::move(made);
  return folder;
}

}  // namespace nuvik::window
