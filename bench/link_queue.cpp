// The queue bridge's speed and idle cost, with the headless bridge
// (nuvik-irc --headless) as its own process and a loopback sink server of
// this program's own (a real IRC server throttles a client's lines).
//
//   throughput  10,000 entries to the sink, against nc sending the same
//               lines to the sink (timed from the sink's accept of its
//               connection to the last line's receipt). Two figures:
//               end to end: written with WriteEntry while the bridge runs,
//                 from the first WriteEntry to the last line's receipt, so
//                 it includes the writer's own cost;
//               drain: the bridge alone, taking a queue of 10,000 entries
//                 written before it started, from the sink's accept of its
//                 connection to the last line's receipt.
//               Goal: at least half of nc's lines per second (the bridge's
//               side: the drain figure).
//   latency     single entries, from WriteEntry to the sink's receipt:
//               median and 99th percentile. Goal: median under 50 ms.
//   idle        the idle bridge's CPU time (user + system) over 60 s, as a
//               share of the wall time. Goal: under 0.1%.
//
// Usage: link_queue [IDLE_SECONDS]   (60 unless given)
// Built with -DCMAKE_BUILD_TYPE=Release -DNUVIK_BENCH=ON; run as
// build/<dir>/link/link_queue 60.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/data.h"
#include "file/file.h"
#include "host/host.h"
#include "host/log.h"
#include "host/paths.h"
#include "window_bench_support.h"

extern char** environ;

namespace {

using nuvik::window::bench::BenchFolder;
using nuvik::window::bench::Clock;

constexpr int kEntries = 10000;
constexpr int kLatencySamples = 300;

// Accepts connections on 127.0.0.1 and notes when each line arrives, by
// the tag at its end (":T123").
class Sink {
 public:
  Sink() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~Sink() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    for (std::thread& reader : readers_) reader.join();
  }

  // Waits until the count-th connection came; when it was accepted.
  Clock::time_point WaitForConnection(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return static_cast<int>(accepted_.size()) >= count; });
    return accepted_[static_cast<std::size_t>(count - 1)];
  }
  // Waits until `tag` arrived; its receipt time.
  Clock::time_point WaitFor(const std::string& tag) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_.count(tag) != 0; });
    return arrived_[tag];
  }
  int port = 0;

 private:
  void Accept() {
    for (;;) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      const auto now = Clock::now();
      {
        std::lock_guard lock(mutex_);
        accepted_.push_back(now);
      }
      changed_.notify_all();
      readers_.emplace_back([this, connection] { Read(connection); });
    }
  }
  void Read(int connection) {
    std::string pending;
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      const auto now = Clock::now();
      pending.append(buffer, static_cast<std::size_t>(got));
      std::size_t start = 0;
      std::vector<std::string> tags;
      for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::size_t colon = pending.rfind(':', end);
        if (colon != std::string::npos && colon >= start)
          tags.push_back(pending.substr(colon + 1, end - colon - 1 - (pending[end - 1] == '\r')));
      }
      pending.erase(0, start);
      if (tags.empty()) continue;
      {
        std::lock_guard lock(mutex_);
        for (std::string& tag : tags) arrived_.emplace(std::move(tag), now);
      }
      changed_.notify_all();
    }
    ::close(connection);
  }

  int listener_ = -1;
  std::thread acceptor_;
  std::vector<std::thread> readers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Clock::time_point> arrived_;
  std::vector<Clock::time_point> accepted_;
};

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

std::string Line(const std::string& tag) { return "PRIVMSG #bench :" + tag; }

// user + system CPU time of a process, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t at = text.rfind(')');
  std::vector<std::string> fields;
  std::string field;
  for (std::size_t i = at + 2; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += text[i];
    }
  }
  // Fields from the state on: utime and stime are the 12th and 13th.
  const double ticks = std::stod(fields.at(11)) + std::stod(fields.at(12));
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

pid_t Spawn(const std::vector<std::string>& words, const char* input = nullptr) {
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

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
  BenchFolder folder;
  Sink sink;
  const std::string run = nuvik::DriveText(folder.path);
  const std::string settings = run + "\\IRC.cfg";
  nuvik::Set(nuvik::kFileLoc, "IRC settings", settings);
  nuvik::Set(settings, "Remote host", "127.0.0.1:" + std::to_string(sink.port));
  nuvik::Set(settings, "Bridge queues", "Yes");

  pid_t bridge = Spawn({NUVIK_IRC_PATH, "--headless"});
  sink.WaitForConnection(1);
  std::string queue;
  while ((queue = nuvik::Query(nuvik::kFileLoc, "IRC interface")).empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // Latency: one entry at a time, each on an idle bridge.
  std::vector<double> latencies;
  for (int i = 0; i < kLatencySamples; ++i) {
    const std::string tag = "L" + std::to_string(i);
    const auto start = Clock::now();
    nuvik::WriteEntry(queue, Line(tag));
    latencies.push_back(Milliseconds(sink.WaitFor(tag) - start));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // End to end: the writer and the bridge at once.
  const auto bridgeStart = Clock::now();
  for (int i = 0; i < kEntries; ++i) nuvik::WriteEntry(queue, Line("T" + std::to_string(i)));
  const double written = Milliseconds(Clock::now() - bridgeStart);
  const double bridgeMs =
      Milliseconds(sink.WaitFor("T" + std::to_string(kEntries - 1)) - bridgeStart);

  // Drain: the entries wait in the queue while no bridge runs; a new bridge
  // takes them all once its link is up.
  ::kill(bridge, SIGTERM);
  ::waitpid(bridge, nullptr, 0);
  const auto backlogStart = Clock::now();
  for (int i = 0; i < kEntries; ++i) nuvik::WriteEntry(queue, Line("D" + std::to_string(i)));
  const double backlogWritten = Milliseconds(Clock::now() - backlogStart);
  // The draining bridge may run under a profiler: NUVIK_BENCH_WRAP="perf
  // record -g -o /tmp/drain.data" (words split at blanks).
  std::vector<std::string> drainCommand;
  if (const char* wrap = std::getenv("NUVIK_BENCH_WRAP")) {
    std::istringstream words(wrap);
    for (std::string word; words >> word;) drainCommand.push_back(word);
  }
  drainCommand.insert(drainCommand.end(), {NUVIK_IRC_PATH, "--headless"});
  bridge = Spawn(drainCommand);
  const auto drainStart = sink.WaitForConnection(2);
  const double drainMs =
      Milliseconds(sink.WaitFor("D" + std::to_string(kEntries - 1)) - drainStart);
  // Sent is not yet done: the last entries leave the file after their send.
  const std::string queuePath = nuvik::ResolveInterfacePath(queue);
  while (nuvik::CurrentHost().Length(queuePath).value_or(0) > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double emptyMs = Milliseconds(Clock::now() - drainStart);

  // The reference: nc sends the same lines to the sink.
  const std::string lines = folder.path + "/lines.txt";
  {
    std::ofstream out(lines, std::ios::binary);
    for (int i = 0; i < kEntries; ++i) out << Line("N" + std::to_string(i)) << "\r\n";
  }
  const auto ncSpawned = Clock::now();
  const pid_t netcat =
      Spawn({"nc", "-N", "127.0.0.1", std::to_string(sink.port)}, lines.c_str());
  const auto ncStart = sink.WaitForConnection(3);
  const auto ncEnd = sink.WaitFor("N" + std::to_string(kEntries - 1));
  const double ncMs = Milliseconds(ncEnd - ncStart);
  const double ncSpawnMs = Milliseconds(ncEnd - ncSpawned);
  ::waitpid(netcat, nullptr, 0);

  // Idle: nothing to send for a while.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpuBefore = CpuSeconds(bridge);
  const auto idleStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
  const double idleCpu = CpuSeconds(bridge) - cpuBefore;
  const double idleWall = Milliseconds(Clock::now() - idleStart) / 1000.0;

  ::kill(bridge, SIGTERM);
  ::waitpid(bridge, nullptr, 0);

  const auto rate = [](double ms) { return kEntries / (ms / 1000.0); };
  std::printf("queue to server, %d entries:\n", kEntries);
  std::printf("  end to end  %8.1f ms  %9.0f lines/s  (WriteEntry calls alone: %.1f ms)\n",
              bridgeMs, rate(bridgeMs), written);
  std::printf("  drain       %8.1f ms  %9.0f lines/s  (queue empty after %.1f ms; writing the "
              "backlog took %.1f ms)\n",
              drainMs, rate(drainMs), emptyMs, backlogWritten);
  std::printf("  nc          %8.1f ms  %9.0f lines/s  (%.1f ms from its start)\n", ncMs,
              rate(ncMs), ncSpawnMs);
  std::printf("  throughput ratio end to end/nc: %.3f\n", rate(bridgeMs) / rate(ncMs));
  std::printf("  throughput ratio drain/nc:      %.3f  (goal: at least 0.5)\n",
              rate(drainMs) / rate(ncMs));
  std::printf("latency WriteEntry -> sink, %d single entries:\n", kLatencySamples);
  std::printf("  median %.2f ms, 99th percentile %.2f ms  (goal: median under 50 ms)\n",
              Percentile(latencies, 0.5), Percentile(latencies, 0.99));
  std::printf("idle bridge over %.0f s: CPU %.3f s = %.4f%% of the wall time  (goal: under 0.1%%)\n",
              idleWall, idleCpu, 100.0 * idleCpu / idleWall);
  return 0;
}
