// The queue bridge's speed and idle cost, with the headless bridge
// (nuvik-irc --headless) as its own process and a loopback sink server of
// this program's own that answers registration (001) and PING (PONG) as a
// server does (a real IRC server throttles a client's lines). Unpaced
// ("Send interval" 0).
//
//   confirmed   10,000 entries written before the bridge starts, from the
//               sink's accept of its connection until the queue is empty
//               (every batch sent, its PONG back and its entries removed),
//               against a reference client in this program that does the
//               same with the same batches: sends a batch and its PING,
//               waits for the PONG, removes the batch's entries with the
//               same durable removal (DeleteTopEntries). Goal: at most 2x
//               the reference's time (the median of alternated rounds).
//   latency     single entries on an idle bridge, from WriteEntry to the
//               sink's receipt: median and 99th percentile. Goal: median
//               under 50 ms.
//   idle        the idle bridge's CPU time (all its threads) over 60 s, as a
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
#include <array>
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
#include "link/queue_bridge.h"
#include "bench_result.h"
#include "window_bench_support.h"

namespace {

using nuvik::bench::Require;
using nuvik::window::bench::BenchFolder;
using nuvik::window::bench::Clock;
using nuvik::window::bench::HeadlessBridgeCommand;
using nuvik::window::bench::Spawn;

constexpr int kEntries = 10000;
constexpr int kLatencySamples = 300;
constexpr int kRounds = 5;

// Accepts connections on 127.0.0.1, welcomes each client after its USER
// line, answers PING with PONG, and notes when each other line arrives, by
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
      std::string answers;
      for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = pending.substr(start, end - start - (pending[end - 1] == '\r'));
        const std::size_t colon = line.rfind(':');
        const std::string last = colon == std::string::npos ? "" : line.substr(colon + 1);
        if (line.starts_with("PING "))
          answers += ":sink PONG sink :" + last + "\r\n";
        else if (line.starts_with("USER "))
          answers += ":sink 001 bench :Welcome\r\n";
        else if (colon != std::string::npos)
          tags.push_back(last);
      }
      pending.erase(0, start);
      if (!answers.empty() && ::send(connection, answers.data(), answers.size(), MSG_NOSIGNAL) < 0)
        break;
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

// The CPU time of a process's threads, in seconds, to the nanosecond: the
// scheduler's own count (/proc/PID/task/TID/schedstat), since the tick-based
// user and system times are too coarse for an idle process.
double CpuSeconds(pid_t pid) {
  double nanoseconds = 0;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream stat(task.path() / "schedstat");
    double onCpu = 0;
    if (stat >> onCpu) nanoseconds += onCpu;
  }
  return nanoseconds / 1e9;
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// The reference client: registers with the sink, then sends the batches
// the bridge would make (whole entries up to the same size), each with a
// PING, waits for its PONG and removes the batch's entries as the bridge
// does. Its time from its connect until the queue is empty.
double ReferenceMs(int port, const std::string& queue) {
  const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const auto start = Clock::now();
  if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    std::abort();
  std::string received;
  const auto sendAndWait = [&](const std::string& bytes, const std::string& answer) {
    if (::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size()))
      std::abort();
    char buffer[4096];
    std::size_t found;
    while ((found = received.find(answer)) == std::string::npos) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) std::abort();
      received.append(buffer, static_cast<std::size_t>(got));
    }
    received.erase(0, found + answer.size());
  };
  sendAndWait("NICK ref\r\nUSER ref 0 * :ref\r\n", " 001 ");
  for (int batch = 1;; ++batch) {
    std::vector<std::string> texts;
    if (!nuvik::ReadTopEntries(queue, nuvik::link::QueueBridge::kEntriesPerRead, &texts)) std::abort();
    if (texts.empty()) break;
    std::string bytes;
    std::size_t count = 0;
    for (const std::string& text : texts) {
      if (count > 0 && bytes.size() + text.size() > nuvik::link::QueueBridge::kMaxBatchBytes) break;
      bytes += text;
      ++count;
    }
    const std::string token = "ref-" + std::to_string(batch);
    sendAndWait(bytes + "PING :" + token + "\r\n", ":" + token + "\r\n");
    Require(nuvik::DeleteTopEntries(queue, count), "the reference's removal");
  }
  const double ms = Milliseconds(Clock::now() - start);
  ::close(connection);
  return ms;
}

void WaitUntilEmpty(const std::string& queue) {
  const std::string path = nuvik::ResolveInterfacePath(queue);
  while (nuvik::CurrentHost().Length(path).value_or(0) > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
  BenchFolder folder;
  Sink sink;
  const std::string run = nuvik::DriveText(folder.path);
  const std::string settings = run + "\\IRC.cfg";
  const std::string queue = run + "\\IRC.interface.POF";
  for (const auto& [databank, key, value] : std::vector<std::array<std::string, 3>>{
           {nuvik::kFileLoc, "IRC settings", settings},
           {nuvik::kFileLoc, "IRC interface", queue},
           {settings, "Remote host", "127.0.0.1:" + std::to_string(sink.port)},
           {settings, "Bridge queues", "Yes"},
           {settings, "Register lines", "NICK bench\\nUSER bench 0 * :bench"},
           {settings, "Send interval", "0"}})
    Require(nuvik::Set(databank, key, value), "writing the bridge's settings");

  // Confirmed: a backlog written before the bridge starts, taken until the
  // queue is empty; against the reference on a queue of its own with the
  // same entries. Rounds alternate the two, since the disk's syncs that both
  // wait for swing in speed; the figure is the median of the rounds' ratios.
  // The last round's bridge stays for the latency and idle parts.
  // The bridge may run under a profiler: NUVIK_BENCH_WRAP="perf record -g
  // -o /tmp/drain.data" (words split at blanks).
  const std::string referenceQueue = run + "\\Reference.interface.POF";
  std::vector<double> confirmed, sent, references, ratios;
  int connections = 0;
  pid_t bridge = -1;
  for (int round = 0; round < kRounds; ++round) {
    const std::string tag = "D" + std::to_string(round) + ".";
    if (bridge > 0) {
      ::kill(bridge, SIGTERM);
      ::waitpid(bridge, nullptr, 0);
    }
    for (int i = 0; i < kEntries; ++i)
      Require(nuvik::WriteEntry(queue, Line(tag + std::to_string(i))), "WriteEntry");
    bridge = Spawn(HeadlessBridgeCommand(NUVIK_IRC_PATH));
    const auto drainStart = sink.WaitForConnection(++connections);
    sent.push_back(Milliseconds(sink.WaitFor(tag + std::to_string(kEntries - 1)) - drainStart));
    WaitUntilEmpty(queue);
    confirmed.push_back(Milliseconds(Clock::now() - drainStart));

    for (int i = 0; i < kEntries; ++i)
      Require(nuvik::WriteEntry(referenceQueue, Line(tag + std::to_string(i))), "WriteEntry");
    ++connections;
    references.push_back(ReferenceMs(sink.port, referenceQueue));
    ratios.push_back(confirmed.back() / references.back());
  }

  // Latency: one entry at a time, each on an idle bridge.
  std::vector<double> latencies;
  for (int i = 0; i < kLatencySamples; ++i) {
    const std::string tag = "L" + std::to_string(i);
    const auto start = Clock::now();
    Require(nuvik::WriteEntry(queue, Line(tag)), "WriteEntry");
    latencies.push_back(Milliseconds(sink.WaitFor(tag) - start));
    WaitUntilEmpty(queue);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // Idle: nothing to send for a while.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpuBefore = CpuSeconds(bridge);
  const auto idleStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
  const double idleCpu = CpuSeconds(bridge) - cpuBefore;
  const double idleWall = Milliseconds(Clock::now() - idleStart) / 1000.0;

  ::kill(bridge, SIGTERM);
  ::waitpid(bridge, nullptr, 0);

  std::printf("queue to server, %d entries, unpaced, each batch confirmed by its PONG, median of %d rounds:\n",
              kEntries, kRounds);
  std::printf("  bridge     %8.1f ms until the queue is empty (last line at the sink after %.1f ms)\n",
              Percentile(confirmed, 0.5), Percentile(sent, 0.5));
  std::printf("  reference  %8.1f ms (same batches, PING/PONG and removal, in this program)\n",
              Percentile(references, 0.5));
  std::printf("  time ratio bridge/reference: %.3f (rounds %.2f..%.2f; goal: at most 2)\n",
              Percentile(ratios, 0.5), Percentile(ratios, 0.0), Percentile(ratios, 1.0));
  std::printf("latency WriteEntry -> sink, %d single entries:\n", kLatencySamples);
  std::printf("  median %.2f ms, 99th percentile %.2f ms  (goal: median under 50 ms)\n",
              Percentile(latencies, 0.5), Percentile(latencies, 0.99));
  std::printf("idle bridge over %.0f s: CPU %.4f s = %.4f%% of the wall time  (goal: under 0.1%%)\n",
              idleWall, idleCpu, 100.0 * idleCpu / idleWall);
  return 0;
}
