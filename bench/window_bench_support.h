// Shared pieces of the window benchmarks: a private run directory for the
// bridge, a loopback sender on its own thread, resident memory, medians.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nuvik::window::bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A fresh folder that serves as run directory, drives and temp directory,
// set in this process's environment (children inherit it).
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nuvik-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    ::setenv("NUVIK_RUN_DIR", path.c_str(), 1);
    ::setenv("NUVIK_DRIVES", (path + "/drives").c_str(), 1);
    ::setenv("NUVIK", path.c_str(), 1);
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

// Resident memory of this process in bytes.
inline std::int64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "VmRSS:") {
      std::int64_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
  return 0;
}

// A loopback server on its own thread: accepts one connection, then runs
// `send` with the connected socket, then closes it.
class LoopbackSender {
 public:
  explicit LoopbackSender(std::function<void(int socket)> send) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port = ntohs(address.sin_port);
    thread_ = std::thread([this, send] {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      send(connection);
      ::close(connection);
    });
  }
  ~LoopbackSender() {
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port = 0;

 private:
  int listener_ = -1;
  std::thread thread_;
};

inline bool SendAll(int socket, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// The words to start the bridge `program` --headless with, behind the words
// of NUVIK_BENCH_WRAP (split at blanks), so that it may run under a profiler:
// NUVIK_BENCH_WRAP="perf record -g -o /tmp/bridge.data".
inline std::vector<std::string> HeadlessBridgeCommand(const std::string& program) {
  std::vector<std::string> words;
  if (const char* wrap = std::getenv("NUVIK_BENCH_WRAP")) {
    std::istringstream wrapWords(wrap);
    for (std::string word; wrapWords >> word;) words.push_back(word);
  }
  words.insert(words.end(), {program, "--headless"});
  return words;
}

// Starts `words` with its output to /dev/null and its input from `input`
// when given; its process id.
inline pid_t Spawn(const std::vector<std::string>& words, const char* input = nullptr) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input != nullptr) posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace nuvik::window::bench
