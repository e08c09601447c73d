// Memory: resident memory after 100,000 arrivals of 200 bytes, beyond the
// idle connected window's own. Goal: under 1.5x the bytes received.
#include <QApplication>
#include <QPushButton>

#include <atomic>
#include <cstdio>

#include "window/received_list.h"
#include "window/window.h"
#include "link/winsock.h"
#include "window_bench_support.h"

namespace {

using namespace nuvik::window;
using namespace nuvik::window::bench;

constexpr int kArrivals = 100000;
constexpr std::size_t kArrivalBytes = 200;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  BenchFolder folder;
  QApplication application(argc, argv);

  // The main thread sets taken to the list count and the sender thread reads it to pace its
  // writes; go holds the sender back until the idle figure is taken.
  std::atomic<int> taken{0};
  std::atomic<bool> go{false};
  // 198 'x' bytes plus CR LF make each arrival one line of exactly 200 bytes.
  std::string piece(kArrivalBytes - 2, 'x');
  piece += "\r\n";
  // One write per arrival: the next goes out once the window took the last.
  LoopbackSender sender([&](int socket) {
    while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < kArrivals; ++i) {
      if (!SendAll(socket, piece.data(), piece.size())) return;
      while (taken.load() <= i) std::this_thread::yield();
    }
  });

  Window window;
  window.SetServer({"127.0.0.1", sender.port});
  window.show();
  window.findChild<QPushButton*>("Connect")->click();
  // Waiting for the connection first puts the connected socket's own memory into the idle baseline
  // rather than into the growth.
  while (window.Socket().State() != Winsock::kConnected)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // A few more passes let pending events settle before VmRSS is read.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const std::int64_t idle = ResidentBytes();

  go = true;
  const auto start = Clock::now();
  while (taken.load() < kArrivals) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The sender is released for write i+1 only once this count passes i.
    taken = window.Received().ListCount();
  }
  const double elapsed = MillisecondsSince(start);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const std::int64_t after = ResidentBytes();

  // 100,000 × 200 gives 20,000,000 bytes received.
  const double received = static_cast<double>(kArrivals) * kArrivalBytes;
  std::printf("window memory: %d arrivals of %zu bytes (%d list items) in %.0f ms\n", kArrivals,
              kArrivalBytes, window.Received().ListCount(), elapsed);
  std::printf("  idle window          %8.1f MB resident\n", idle / 1048576.0);
  std::printf("  after the arrivals   %8.1f MB resident\n", after / 1048576.0);
  // Growth of 30,000,000 bytes over 20,000,000 received prints 1.50, the goal's edge.
  std::printf("  growth / received    %8.2f   (goal: under 1.5)\n", (after - idle) / received);
  return 0;
}
