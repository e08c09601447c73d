// The outcome of a call that touches the machine or writes a file: done, or
// why not. A failure carries the error number the system gave (errno), or the
// text of a rule of ours that refused the call ("owned by another user"), so
// that a log line and the tool's stderr line can name the cause.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace nuvik {

// Handle every Result, or drop it by name with IgnoreBestEffort.
class [[nodiscard]] Result {
 public:
  // Done.
  Result() = default;
  // Failed with this error number (errno); 0 stands for an unknown error.
  static Result Failure(int errorNumber) {
    Result result;
    result.failed_ = true;
    result.errorNumber_ = errorNumber;
    return result;
  }
  // Refused by a rule of ours; `reason` is one clause in lower case.
  static Result Refusal(std::string reason) {
    Result result;
    result.failed_ = true;
    result.reason_ = std::move(reason);
    return result;
  }

  explicit operator bool() const { return !failed_; }
  bool Failed() const { return failed_; }
  int ErrorNumber() const { return errorNumber_; }
  // "" when done; else the refusal's text, or the error number's text in
  // lower case ("no space left on device").
  std::string Reason() const {
    if (!failed_) return "";
    if (!reason_.empty()) return reason_;
    if (errorNumber_ == 0) return "unknown error";
    std::string text = std::system_category().message(errorNumber_);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
  }
  // The same failure, its reason led by what was being done
  // ("writing C:\x.DSP.NEW: no space left on device").
  Result During(const std::string& what) const {
    if (!failed_) return *this;
    return Refusal(what + ": " + Reason()).WithError(errorNumber_);
  }

 private:
  Result WithError(int errorNumber) {
    errorNumber_ = errorNumber;
    return *this;
  }

  bool failed_ = false;
  int errorNumber_ = 0;
  std::string reason_;
};

// The named way to drop a Result on purpose: a best-effort step whose
// failure changes nothing for the caller (a leftover temp file, a lock file
// that is gone already). `why` says why the failure does not matter.
inline void IgnoreBestEffort(const Result& result, std::string_view why) {
  static_cast<void>(result);
  static_cast<void>(why);
}

}  // namespace nuvik
