// Flood: a loopback server sends 20 MB in writes of 4 to 64 KB. Measured: the
// time until "IRC.log" holds every byte, against nc writing the same stream
// to a file. Goal: within 1.5x, with every arrival in the log, byte for
// byte, and every password in the stream masked there.
#include <QApplication>
#include <QProcess>
#include <QPushButton>

#include <cstdio>
#include <fstream>
#include <random>

#include "link/log_mask.h"
#include "window/received_list.h"
#include "window/window.h"
#include "window_bench_support.h"

namespace {

using namespace nuvik::window;
using namespace nuvik::window::bench;

constexpr std::size_t kTotalBytes = 20u << 20;
constexpr int kRounds = 9;

constexpr std::string_view kPassword = "hunter2";

// IRC-like lines, CR LF ended; now and then one that logs in to a service.
std::string Stream() {
  std::string stream;
  stream.reserve(kTotalBytes);
  for (int line = 0; stream.size() < kTotalBytes; ++line)
    stream += line % 1000 == 999
                  ? ":bob!b@h PRIVMSG NickServ :IDENTIFY bob " + std::string(kPassword) + "\r\n"
                  : ":irc.nuvik.test PRIVMSG #flood :line " + std::to_string(line) +
                        " of the flood, some words to make it a usual length\r\n";
  stream.resize(kTotalBytes);
  return stream;
}

std::vector<std::size_t> ChunkSizes() {
  std::mt19937 random(2024);
  std::uniform_int_distribution<std::size_t> size(4 << 10, 64 << 10);
  std::vector<std::size_t> sizes;
  for (std::size_t sent = 0; sent < kTotalBytes;) {
    sizes.push_back(std::min(size(random), kTotalBytes - sent));
    sent += sizes.back();
  }
  return sizes;
}

void SendStream(int socket, const std::string& stream, const std::vector<std::size_t>& chunks) {
  std::size_t at = 0;
  for (std::size_t chunk : chunks) {
    if (!SendAll(socket, stream.data() + at, chunk)) return;
    at += chunk;
  }
}

double NetcatToFile(const std::string& stream, const std::vector<std::size_t>& chunks,
                    const std::string& folder) {
  LoopbackSender sender([&](int socket) { SendStream(socket, stream, chunks); });
  const std::string file = folder + "/nc.out";
  QProcess netcat;
  netcat.setStandardOutputFile(QString::fromStdString(file));
  const auto start = Clock::now();
  netcat.start("nc", {"-d", "127.0.0.1", QString::number(sender.port)});
  std::error_code failure;
  while (std::filesystem::file_size(file, failure) < kTotalBytes || failure)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double elapsed = MillisecondsSince(start);
  netcat.kill();
  netcat.waitForFinished();
  return elapsed;
}

// Each arrival's record holds its bytes masked, in arrival order, and no
// password is left anywhere in the log.
bool HoldsEveryArrivalMasked(const std::string& logged, const ReceivedList& list) {
  nuvik::link::StreamMask mask;
  std::size_t at = 0;
  for (int i = 0; i < list.ListCount(); ++i) {
    const std::string record = "Recieved: [" + mask.Mask(list.Item(i)) + "]\r\n";
    at = logged.find(record, at);
    if (at == std::string::npos) return false;
    at += record.size();
  }
  return logged.find(kPassword) == std::string::npos;
}

double BridgeToLog(const std::string& stream, const std::vector<std::size_t>& chunks,
                   const std::string& folder) {
  std::filesystem::remove(folder + "/IRC.log");
  LoopbackSender sender([&](int socket) { SendStream(socket, stream, chunks); });
  Window window;
  window.SetServer({"127.0.0.1", sender.port});
  window.show();
  QCoreApplication::processEvents();
  std::size_t received = 0;
  int counted = 0;
  const auto start = Clock::now();
  window.findChild<QPushButton*>("Connect")->click();
  // Each arrival is logged inside its handler, so when the list holds every
  // byte, so does the log.
  while (received < kTotalBytes) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (; counted < window.Received().ListCount(); ++counted)
      received += window.Received().Item(counted).size();
  }
  const double elapsed = MillisecondsSince(start);
  std::string logged(std::filesystem::file_size(folder + "/IRC.log"), '\0');
  std::ifstream(folder + "/IRC.log", std::ios::binary).read(logged.data(), static_cast<std::streamsize>(logged.size()));
  if (!HoldsEveryArrivalMasked(logged, window.Received())) {
    std::fprintf(stderr, "IRC.log misses an arrival or shows a password\n");
    std::abort();
  }
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  BenchFolder folder;
  QApplication application(argc, argv);
  const std::string stream = Stream();
  const std::vector<std::size_t> chunks = ChunkSizes();
  std::vector<double> netcat, bridge;
  for (int round = 0; round < kRounds; ++round) {
    netcat.push_back(NetcatToFile(stream, chunks, folder.path));
    bridge.push_back(BridgeToLog(stream, chunks, folder.path));
  }
  const double ratio = Median(bridge) / Median(netcat);
  std::printf("window flood: %zu bytes in %zu writes of 4 to 64 KB, median of %d rounds\n",
              kTotalBytes, chunks.size(), kRounds);
  std::printf("  nc to a file        %8.1f ms\n", Median(netcat));
  std::printf("  bridge to IRC.log   %8.1f ms\n", Median(bridge));
  std::printf("  ratio bridge / nc   %8.2f   (goal: within 1.5)\n", ratio);
  return 0;
}
