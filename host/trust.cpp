#include "host/trust.h"

#include <map>
#include <optional>
#include <vector>

#include "host/host.h"
#include "host/paths.h"
#include "host/state.h"

namespace nuvik {

namespace {

constexpr std::uint32_t kRootId = 0;
constexpr std::uint32_t kGroupWrite = 020;
constexpr std::uint32_t kOthersWrite = 002;
constexpr std::uint32_t kSticky = 01000;

enum class Kind { File, Folder };

bool OwnedWell(const FileStatus& status, std::uint32_t user) {
  return status.owner == user || status.owner == kRootId;
}

std::string OwnerText(const FileStatus& status) {
  return "user " + CurrentHost().UserName(status.owner);
}

// Who besides the owner can write it, "" when nobody.
std::string WritersOf(const FileStatus& status) {
  if (status.mode & kOthersWrite) return "others";
  if (status.mode & kGroupWrite) return "group " + CurrentHost().GroupName(status.group);
  return "";
}

// Why the thing itself (`native`, file or folder) cannot be trusted; "" when it can.
std::string DistrustOfItself(const FileStatus& status, Kind kind, std::uint32_t user, std::string* fix) {
  if (!OwnedWell(status, user)) {
    *fix = kind == Kind::Folder ? "use a folder of your own" : "use a file of your own";
    return "is owned by " + OwnerText(status);
  }
  if (std::string writers = WritersOf(status); !writers.empty()) {
    *fix = kind == Kind::Folder ? "use chmod 700" : "use chmod go-w";
    return "is writable by " + writers;
  }
  return "";
}

// Why a folder on the way (`strict`: the one that holds a file) lets
// another user swap what lies below it; "" when it does not.
std::string DistrustOfFolderAbove(const FolderStatus& folder, bool strict, std::uint32_t user,
                                  std::string* fix) {
  const FileStatus& status = folder.status;
  const std::string native = NativePath(folder.path);
  if (status.symlink) {
    if (OwnedWell(status, user)) return "";
    *fix = "use a path without it";
    return "lies behind the link " + native + " of " + OwnerText(status);
  }
  if (!status.directory) {
    *fix = "check that it exists";
    return "lies in " + native + ", which cannot be examined";
  }
  if (!OwnedWell(status, user)) {
    *fix = "use a folder of your own";
    return "lies in " + native + ", which is owned by " + OwnerText(status);
  }
  const std::string writers = WritersOf(status);
  if (writers.empty() || (!strict && (status.mode & kSticky) != 0)) return "";
  *fix = "use chmod go-w " + native;
  return "lies in " + native + ", which is writable by " + writers + (strict ? "" : " and not sticky");
}

// The refusal line: label, native path, problem, fix, alternative.
Result Refused(const TrustSubject& subject, const std::string& pathText, const std::string& problem,
               const std::string& fix) {
  std::string line = subject.label + " " + NativePath(pathText) + " " + problem;
  if (!fix.empty()) line += "; " + fix;
  if (!subject.alternative.empty()) line += (fix.empty() ? "; " : " or ") + subject.alternative;
  return Result::Refusal(line);
}

// Checks the folders listed for `pathText`. For a folder, the first one that
// is not a link is the folder itself; for a file, the folder that holds it.
// `missing`, when given, tells whether a folder checked did not exist yet.
Result CheckFolders(const TrustSubject& subject, const std::string& pathText, Kind kind,
                    const std::vector<FolderStatus>& folders, bool* missing = nullptr) {
  Host& host = CurrentHost();
  const std::uint32_t user = host.UserId();
  if (folders.empty()) return Refused(subject, pathText, "cannot be examined", "");
  bool firstSeen = false;
  bool anyExists = false;
  for (const FolderStatus& folder : folders) {
    const bool exists = folder.status.directory || folder.status.symlink;
    // A folder not made yet: the host makes it private.
    if (kind == Kind::Folder && !exists && !anyExists) {
      if (missing) *missing = true;
      continue;
    }
    anyExists = true;
    const bool first = !firstSeen && !folder.status.symlink;
    firstSeen = firstSeen || first;
    std::string fix, problem;
    if (first && kind == Kind::Folder && folder.status.directory)
      problem = DistrustOfItself(folder.status, kind, user, &fix);
    else
      problem = DistrustOfFolderAbove(folder, first, user, &fix);
    if (!problem.empty()) return Refused(subject, pathText, problem, fix);
  }
  return Result();
}

// The checks on a file's name and folders, before it is opened.
Result CheckFileByName(const TrustSubject& subject, const std::string& path,
                       std::optional<FileStatus>* named) {
  Host& host = CurrentHost();
  *named = host.LinkStatus(path);
  if (!*named) return Refused(subject, path, "cannot be examined", "check that it exists");
  if ((*named)->symlink) return Refused(subject, path, "is a symbolic link", "name the file itself");
  if (!(*named)->regular) return Refused(subject, path, "is not a regular file", "");
  // The folders first: where another user can swap the file, what the file
  // itself looks like says nothing.
  return CheckFolders(subject, path, Kind::File, host.FoldersAbove(path));
}

Result CheckFileItself(const TrustSubject& subject, const std::string& path, const FileStatus& status) {
  std::string fix;
  std::string problem = DistrustOfItself(status, Kind::File, CurrentHost().UserId(), &fix);
  return problem.empty() ? Result() : Refused(subject, path, problem, fix);
}

}  // namespace

Result TrustFolder(const TrustSubject& subject, const std::string& path) {
  std::map<std::string, Result>& checked = Shared().TrustedFolders;
  const std::string key = subject.label + '\n' + path;
  if (auto known = checked.find(key); known != checked.end()) return known->second;
  std::string inside = path;
  while (!inside.empty() && inside.back() == '\\') inside.pop_back();
  // The folders above a name inside it start with the folder itself.
  bool missing = false;
  Result outcome =
      CheckFolders(subject, path, Kind::Folder, CurrentHost().FoldersAbove(inside + "\\"), &missing);
  // A folder not made yet is checked again once it is there: someone else
  // might make it first.
  if (!missing || !outcome) checked.emplace(key, outcome);
  return outcome;
}

Result TrustFile(const TrustSubject& subject, const std::string& path) {
  std::optional<FileStatus> named;
  if (Result byName = CheckFileByName(subject, path, &named); !byName) return byName;
  return CheckFileItself(subject, path, *named);
}

Result TrustOpenFile(const TrustSubject& subject, const std::string& path, int number) {
  const std::optional<FileStatus> opened = CurrentHost().OpenStatus(number);
  if (!opened) return Refused(subject, path, "cannot be examined", "");
  return TrustOpened(subject, path, *opened);
}

Result TrustOpened(const TrustSubject& subject, const std::string& path, const FileStatus& opened) {
  std::optional<FileStatus> named;
  if (Result byName = CheckFileByName(subject, path, &named); !byName) return byName;
  if (opened.device != named->device || opened.inode != named->inode)
    return Refused(subject, path, "was replaced while it was being opened", "");
  return CheckFileItself(subject, path, opened);
}

Result TrustLink(const TrustSubject& subject, const std::string& path) {
  Host& host = CurrentHost();
  const std::optional<FileStatus> link = host.LinkStatus(path);
  if (!link || !link->symlink) return Refused(subject, path, "cannot be examined", "");
  if (!OwnedWell(*link, host.UserId()))
    return Refused(subject, path, "is a link owned by " + OwnerText(*link), "use a file of your own");
  return CheckFolders(subject, path, Kind::File, host.FoldersAbove(path));
}

Result ReadTrustedFile(const TrustSubject& subject, const std::string& path, std::string* bytes) {
  bytes->clear();
  OpenedFile file;
  if (Result opened = file.Open(path, OpenMode::Read); !opened)
    return opened.During(subject.label + " " + NativePath(path));
  if (Result trusted = TrustOpenFile(subject, path, file.Number()); !trusted) return trusted;
  std::string block;
  while (CurrentHost().ReadBlock(file.Number(), &block, kFileBlockSize)) bytes->append(block);
  return Result();
}

Result TrustRunDirectory() {
  return TrustFolder({"Run directory", "set NUVIK_RUN_DIR"}, CurrentHost().RunDirectory());
}

Result TrustDriveOf(const std::string& pathText) {
  const std::string folder = DriveFolderOf(pathText);
  if (folder.empty()) return Result();
  return TrustFolder({"Drive folder", "set NUVIK_DRIVES"}, DriveText(folder));
}

}  // namespace nuvik
