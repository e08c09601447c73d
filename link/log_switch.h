// Turns a module's log switch off for one scope and back to what it was on
// every way out, so that a module call the bridge makes on behalf of the
// queues leaves its lines to the bridge (which writes them masked).
#pragma once

namespace nuvik::link {

class LogSwitchOff {
 public:
  explicit LogSwitchOff(bool& logOn) : logOn_(logOn), was_(logOn) { logOn_ = false; }
  ~LogSwitchOff() { logOn_ = was_; }
  LogSwitchOff(const LogSwitchOff&) = delete;
  LogSwitchOff& operator=(const LogSwitchOff&) = delete;

 private:
  bool& logOn_;
  bool was_;
};

}  // namespace nuvik::link
