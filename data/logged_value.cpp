/*
 * Picks what the databank log shows of a value: a mask for password keys, a per-line mask for
 * "Register lines", and the value itself otherwise.
 */
#include "data/logged_value.h"

#include "host/text.h"
#include "link/log_mask.h"

namespace nuvik {

std::string LoggedValue(const std::string& key, const std::string& value) {
  const std::string name = UpperCase(Trim(key));
  if (name.ends_with("PASSWORD")) return std::string(link::kSecretMask);
  if (name != "REGISTER LINES") return value;
  // Each line masked alone, its separator kept as it was.
  const std::string_view text = value;
  std::string logged;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    // A real LF is a one-byte separator, and the two characters backslash and n form a two-byte
    // one. "PASS x\nNICK y" is masked as two pieces, with "\n" kept between them.
    const std::size_t separator = text[i] == '\n' ? 1 : text.substr(i, 2) == "\\n" ? 2 : 0;
    if (separator == 0) {
      ++i;
      continue;
    }
    logged += link::MaskSecrets(text.substr(start, i - start));
    logged += text.substr(i, separator);
    i += separator;
    start = i;
  }
  // The text after the last separator, or the whole value when there is none, is masked too.
  logged += link::MaskSecrets(text.substr(start));
  return logged;
}

}  // namespace nuvik
