// "Deliver to" against a plain copy of the same bytes to a file.
//
//   bridge      the headless bridge (nuvik-irc --headless) as its own
//               process, "Deliver to" on: a loopback sink server welcomes
//               it (001) and then sends 100,000 lines of 200 bytes; the
//               time from the sink's first line until the last entry is in
//               the target's interface file.
//   reference   the same bytes from the same kind of sink, read from a
//               socket by a plain loop in this program and appended to a
//               file (what `nc HOST PORT > file` does).
//   Goal: bridge at most 5x the reference's time, the median of the ratios
//   of rounds that alternate the two.
//
// Built with -DCMAKE_BUILD_TYPE=Release -DNUVIK_BENCH=ON; run as
// build/<dir>/link/link_deliver. The bridge may run under a profiler:
// NUVIK_BENCH_WRAP="perf record -g -o /tmp/deliver.data" (words split at
// blanks; each round's bridge writes that file again, so it holds the last).
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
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

namespace {

using nuvik::window::bench::BenchFolder;
using nuvik::window::bench::Clock;
using nuvik::window::bench::HeadlessBridgeCommand;
using nuvik::window::bench::Median;
using nuvik::window::bench::Spawn;
using nuvik::window::bench::LoopbackSender;
using nuvik::window::bench::SendAll;

constexpr int kLines = 100000;
constexpr std::size_t kLineBytes = 200;  // CR LF included
constexpr int kRounds = 7;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Every line the sink sends, as one block: numbered, padded to kLineBytes.
std::string ServerLines() {
  std::string lines;
  lines.reserve(kLines * kLineBytes);
  for (int i = 0; i < kLines; ++i) {
    std::string line = ":sink PRIVMSG #bench :M" + std::to_string(i) + " ";
    line.resize(kLineBytes - 2, 'x');
    lines += line + "\r\n";
  }
  return lines;
}

// What a sink does with its one connection: waits for the client's USER
// line, welcomes it, notes the time and sends `lines`; then answers PING
// until the client leaves.
std::function<void(int)> SinkServing(const std::string& lines, Clock::time_point* started,
                                     std::atomic<bool>* sending) {
  return [&lines, started, sending](int connection) {
    std::string received;
    char buffer[4096];
    while (received.find("USER ") == std::string::npos) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string welcome = ":sink 001 bench :Welcome\r\n";
    if (!SendAll(connection, welcome.data(), welcome.size())) return;
    *started = Clock::now();
    sending->store(true);
    if (!SendAll(connection, lines.data(), lines.size())) return;
    received.clear();
    for (;;) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      received.append(buffer, static_cast<std::size_t>(got));
      std::size_t end;
      while ((end = received.find('\n')) != std::string::npos) {
        const std::string line = received.substr(0, end);
        received.erase(0, end + 1);
        if (!line.starts_with("PING ")) continue;
        const std::string pong = ":sink PONG sink " + line.substr(5) + "\n";
        if (!SendAll(connection, pong.data(), pong.size())) return;
      }
    }
  };
}

void MustSet(const std::string& databank, const std::string& key, const std::string& value) {
  if (!nuvik::Set(databank, key, value)) std::abort();
}

// Waits until every line is an entry of `target`; when its file last grew.
// The file is counted only once it has stopped growing for a moment, so the
// counting costs the bridge (almost) no time.
Clock::time_point WaitForEntries(const std::string& target) {
  const std::string path = nuvik::ResolveInterfacePath(target);
  std::int64_t length = -1;
  auto grew = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::int64_t now = nuvik::CurrentHost().Length(path).value_or(0);
    if (now != length) {
      length = now;
      grew = Clock::now();
      continue;
    }
    if (Clock::now() - grew < std::chrono::milliseconds(200)) continue;
    std::size_t count = 0;
    if (nuvik::CountWaitingEntries(target, &count) && count >= kLines) return grew;
    grew = Clock::now();  // still arriving slowly: look again later
  }
}

// The reference: connects, registers, and appends every byte that comes to
// each of `files` until all of the lines are there; when the last write
// ended.
Clock::time_point CopyToFiles(std::uint16_t port, const std::vector<std::string>& files) {
  const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    std::abort();
  const std::string hello = "NICK ref\r\nUSER ref 0 * :ref\r\n";
  if (!SendAll(connection, hello.data(), hello.size())) std::abort();
  std::vector<int> outs;
  for (const std::string& file : files) {
    outs.push_back(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600));
    if (outs.back() < 0) std::abort();
  }
  const std::size_t expected =
      std::string(":sink 001 bench :Welcome\r\n").size() + kLines * kLineBytes;
  std::size_t total = 0;
  char buffer[64 * 1024];
  while (total < expected) {
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) std::abort();
    for (const int out : outs)
      if (::write(out, buffer, static_cast<std::size_t>(got)) != got) std::abort();
    total += static_cast<std::size_t>(got);
  }
  const auto done = Clock::now();
  for (const int out : outs) ::close(out);
  ::close(connection);
  return done;
}

// One run of the bridge in the run folder `folder`: the time from the sink's
// first line until the last entry is in the target.
double BridgeMilliseconds(const std::string& folder, const std::string& lines) {
  // Each run starts from no files but the settings, so that every one
  // writes the same bytes.
  for (const char* written : {"Target.interface.POF", "IRC.log", "CFP_use.log"})
    std::filesystem::remove(folder + "/" + written);
  const std::string run = nuvik::DriveText(folder);
  const std::string settings = run + "\\IRC.cfg";
  const std::string target = run + "\\Target.interface.POF";

  Clock::time_point start;
  std::atomic<bool> sending{false};
  const auto sink = std::make_unique<LoopbackSender>(SinkServing(lines, &start, &sending));
  MustSet(nuvik::kFileLoc, "IRC settings", settings);
  MustSet(nuvik::kFileLoc, "IRC interface", run + "\\IRC.interface.POF");
  MustSet(nuvik::kFileLoc, "Target interface", target);
  MustSet(settings, "Remote host", "127.0.0.1:" + std::to_string(sink->port));
  MustSet(settings, "Bridge queues", "Yes");
  MustSet(settings, "Deliver to", "Target");
  MustSet(settings, "Register lines", "NICK bench\\nUSER bench 0 * :bench");

  ::sync();  // the runs before leave no writing-back to this one
  const pid_t bridge = Spawn(HeadlessBridgeCommand(NUVIK_IRC_PATH));
  while (!sending.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double milliseconds = Milliseconds(WaitForEntries(target) - start);
  ::kill(bridge, SIGTERM);
  ::waitpid(bridge, nullptr, 0);
  return milliseconds;
}

// One run of the reference, appending to each of `files`.
double ReferenceMilliseconds(const std::string& lines, const std::vector<std::string>& files) {
  ::sync();
  Clock::time_point start;
  std::atomic<bool> sending{false};
  LoopbackSender sink(SinkServing(lines, &start, &sending));
  return Milliseconds(CopyToFiles(sink.port, files) - start);
}

}  // namespace

int main() {
  BenchFolder folder;
  const std::string lines = ServerLines();
  const std::string copy = folder.path + "/reference";

  // Rounds alternate the bridge and the references, so that a change of the
  // machine's load falls on all of them: each round's ratio compares runs
  // made one right after the other, and the median of the rounds' ratios is
  // the figure. The reference runs once into one file and once into three
  // (the bridge writes the target, "IRC.log" and "CFP_use.log").
  std::vector<double> bridge, oneFile, threeFiles, ratios;
  for (int round = 0; round < kRounds; ++round) {
    bridge.push_back(BridgeMilliseconds(folder.path, lines));
    oneFile.push_back(ReferenceMilliseconds(lines, {copy + "1"}));
    threeFiles.push_back(ReferenceMilliseconds(lines, {copy + "1", copy + "2", copy + "3"}));
    ratios.push_back(bridge.back() / oneFile.back());
  }
  const auto spread = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::ostringstream text;
    text.precision(1);
    text << std::fixed << values.front() << ".." << values.back();
    return text.str();
  };

  std::printf("server to \"Deliver to\", %d lines of %zu bytes over loopback, median of %d rounds:\n",
              kLines, kLineBytes, kRounds);
  std::printf("  bridge     %8.1f ms (%s) until the last entry is in the target's interface file\n",
              Median(bridge), spread(bridge).c_str());
  std::printf("  reference  %8.1f ms (%s) same bytes read from a socket and appended to a file\n",
              Median(oneFile), spread(oneFile).c_str());
  std::printf("  reference  %8.1f ms (%s) the same, appended to three files\n", Median(threeFiles),
              spread(threeFiles).c_str());
  std::printf("  time ratio bridge/reference: %.2f (rounds %s; goal: at most 5); against three files: %.2f\n",
              Median(ratios), spread(ratios).c_str(), Median(bridge) / Median(threeFiles));
  return 0;
}
