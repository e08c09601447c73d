#include "link/secret_file.h"

#include <cerrno>
#include <optional>

#include "host/host.h"
#include "host/paths.h"
#include "host/trust.h"

namespace nuvik::link {

namespace {

constexpr std::uint32_t kRootId = 0;
constexpr std::uint32_t kOpenToOthers = 077;  // group and others, any access

}  // namespace

Result ReadSecretFile(const std::string& path, std::size_t maxBytes, std::string* content) {
  content->clear();
  Host& host = CurrentHost();
  const std::string name = "[" + path + "]";
  const std::optional<FileStatus> named = host.LinkStatus(path);
  if (!named) return Result::Failure(ENOENT).During("cannot read " + name);
  if (named->symlink) return Result::Refusal(name + " is a symbolic link; name the file itself");

  OpenedFile file;
  if (Result opened = file.Open(path, OpenMode::Read); !opened)
    return opened.During("cannot read " + name);
  const std::optional<FileStatus> opened = host.OpenStatus(file.Number());
  if (!opened) return Result::Refusal("cannot check " + name);
  if (opened->device != named->device || opened->inode != named->inode)
    return Result::Refusal(name + " was replaced while it was being opened");
  const std::uint32_t user = host.UserId();
  if (opened->owner != user && opened->owner != kRootId)
    return Result::Refusal(name + " belongs to another user");
  if ((opened->mode & kOpenToOthers) != 0)
    return Result::Refusal(name + " can be read by other users; chmod 600 " + NativePath(path));
  // And the folders on the way: another user who can swap the file picks
  // the password (or the key) the bridge presents.
  if (Result trusted = TrustOpenFile({"Secret file", ""}, path, file.Number()); !trusted) return trusted;

  std::string block;
  while (host.ReadBlock(file.Number(), &block, kFileBlockSize)) {
    *content += block;
    if (content->size() > maxBytes) {
      content->clear();
      return Result::Refusal(name + " is too long for what it should hold");
    }
  }
  return Result();
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

}  // namespace nuvik::link
