/*
 * Reads one property from the status databank through a descriptor that TrustOpenFile has first
 * checked, so the trust check and the read cover one and the same file.
 */
#include "status/trusted_read.h"

#include "data/data.h"
#include "host/host.h"
#include "host/text.h"
#include "host/trust.h"

namespace nuvik::status_internal {

Result ReadTrustedProperty(const std::string& databank, const std::string& key,
                           std::string* value) {
  // Cleared before any return, so every failure and a key that is not found leave the caller an
  // empty value.
  value->clear();
  Host& host = CurrentHost();
  const std::string path = ResolveDatabankPath(databank);
  const TrustSubject subject{"STATUS databank", ""};

  OpenedFile file;
  if (Result opened = file.Open(path, OpenMode::Read); !opened)
    return opened.During("cannot open the STATUS databank [" + path + "]");
  // A refusal is passed back as it came, before any line is read.
  if (Result trusted = TrustOpenFile(subject, path, file.Number()); !trusted) return trusted;

  // The same descriptor: the file checked is the file read.
  const std::string wanted = UpperCase(Trim(key));
  std::string line;
  // The scan stops at the first match, so a later line with the same key is ignored. Reaching the
  // end without a match still succeeds.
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
