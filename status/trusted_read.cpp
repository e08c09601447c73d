#include "status/trusted_read.h"

#include <optional>
#include <vector>

#include "data/data.h"
#include "host/host.h"
#include "host/text.h"

namespace nuvik::status_internal {

namespace {

constexpr std::uint32_t kRootId = 0;
constexpr std::uint32_t kWritableByOthers = 022;  // group and others
constexpr std::uint32_t kSticky = 01000;

// Why a folder on the way to the databank lets another user swap the file,
// or "" when it does not. `holds`: the folder that holds the databank. A
// link on the way is as safe as its owner: the folder that holds the link
// is checked as one above it, and where the link leads comes next.
std::string DistrustOfFolder(const FolderStatus& folder, bool holds, std::uint32_t user) {
  const FileStatus& status = folder.status;
  if (status.symlink) {
    if (status.owner == user || status.owner == kRootId) return "";
    return "the link [" + folder.path + "] on the way to the STATUS databank belongs to another user";
  }
  const std::string name =
      "the folder [" + folder.path + "] " + (holds ? "that holds" : "above") + " the STATUS databank";
  if (!status.directory) return "cannot check " + name;
  if (status.owner != user && status.owner != kRootId) return name + " belongs to another user";
  if ((status.mode & kWritableByOthers) == 0) return "";
  if (holds) return name + " can be written by other users";
  if ((status.mode & kSticky) == 0) return name + " can be written by other users and is not sticky";
  return "";
}

// Why the open databank file cannot be trusted, or "" when it can.
std::string DistrustOfFile(const FileStatus& opened, const FileStatus& named,
                           const std::string& name, std::uint32_t user) {
  if (opened.device != named.device || opened.inode != named.inode)
    return name + " was replaced while it was being opened";
  if (opened.owner != user) return name + " belongs to another user";
  if ((opened.mode & kWritableByOthers) != 0) return name + " can be written by other users";
  return "";
}

}  // namespace

Result ReadTrustedProperty(const std::string& databank, const std::string& key,
                           std::string* value) {
  value->clear();
  Host& host = CurrentHost();
  const std::uint32_t user = host.UserId();
  const std::string path = ResolveDatabankPath(databank);
  const std::string name = "the STATUS databank [" + path + "]";

  const std::optional<FileStatus> named = host.LinkStatus(path);
  if (!named) return Result::Refusal("cannot check " + name);
  if (named->symlink) return Result::Refusal(name + " is a symbolic link");
  // The folders first: where another user can swap the file, what the
  // file itself looks like says nothing.
  const std::vector<FolderStatus> folders = host.FoldersAbove(path);
  if (folders.empty()) return Result::Refusal("cannot check the folders above " + name);
  bool holderSeen = false;
  for (const FolderStatus& folder : folders) {
    const bool holds = !holderSeen && !folder.status.symlink;
    holderSeen = holderSeen || holds;
    if (std::string distrust = DistrustOfFolder(folder, holds, user); !distrust.empty())
      return Result::Refusal(distrust);
  }

  OpenedFile file;
  if (Result opened = file.Open(path, OpenMode::Read); !opened)
    return opened.During("cannot open " + name);
  const std::optional<FileStatus> opened = host.OpenStatus(file.Number());
  if (!opened) return Result::Refusal("cannot check " + name);
  if (std::string distrust = DistrustOfFile(*opened, *named, name, user); !distrust.empty())
    return Result::Refusal(distrust);

  // The same descriptor: the file checked is the file read.
  const std::string wanted = UpperCase(Trim(key));
  std::string line;
  while (host.ReadLine(file.Number(), &line)) {
    const std::optional<std::string> lineKey = KeyOf(line);
    if (lineKey && UpperCase(*lineKey) == wanted) {
      *value = ValueOf(line);
      break;
    }
  }
  return Result();
}

}  // namespace nuvik::status_internal
