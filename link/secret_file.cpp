/*
 * Opens a secret file and checks the open descriptor, first against the trust rule and then for
 * any group or other access. Only then does it read the file whole into the caller's string,
 * refusing one longer than the limit.
 */
#include "link/secret_file.h"

#include <optional>

#include "host/host.h"
#include "host/paths.h"
#include "host/trust.h"

namespace nuvik::link {

namespace {

constexpr std::uint32_t kOpenToOthers = 077;  // group and others, any access

}  // namespace

Result ReadSecretFile(const std::string& label, const std::string& path, std::size_t maxBytes,
                      std::string* content) {
  // Cleared first, so that every refusal leaves the caller with no content.
  content->clear();
  Host& host = CurrentHost();
  const std::string named = label + " " + NativePath(path);
  OpenedFile file;
  if (Result opened = file.Open(path, OpenMode::Read); !opened) return opened.During(named);
  if (Result trusted = TrustOpenFile({label, ""}, path, file.Number()); !trusted) return trusted;
  const std::optional<FileStatus> opened = host.OpenStatus(file.Number());
  if (!opened) return Result::Refusal(named + " cannot be examined");
  if ((opened->mode & kOpenToOthers) != 0)
    return Result::Refusal(named + " can be read by others; use chmod 600 " + NativePath(path));

  std::string block;
  while (host.ReadBlock(file.Number(), &block, kFileBlockSize)) {
    *content += block;
    // The size is checked after each block, so the refusal comes at most one block past the limit,
    // and the partial secret is dropped.
    if (content->size() > maxBytes) {
      content->clear();
      return Result::Refusal(named + " is too long for what it should hold");
    }
  }
  return Result();
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

}  // namespace nuvik::link
