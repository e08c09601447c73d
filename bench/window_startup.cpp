// Start-up: from starting nuvik-irc to the first line of "IRC.log", against a
// bare Qt window shown by a ten-line program (window_bare). Goal: within 1.5x.
// A second reference, the bare window with one button, shows the share of
// the toolkit's font set-up that any window with text pays.
#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

#include "window_bench_support.h"

namespace {

using namespace nuvik::window::bench;

constexpr int kRounds = 15;

// Starts `program` and waits until `file` is not empty.
double TimeUntilWritten(const QString& program, const QStringList& arguments,
                        const std::string& file) {
  std::filesystem::remove(file);
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  const auto start = Clock::now();
  process.start(program, arguments);
  std::error_code failure;
  while (std::filesystem::file_size(file, failure) == 0 || failure) {
    if (MillisecondsSince(start) > 30000) std::abort();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double elapsed = MillisecondsSince(start);
  process.terminate();
  if (!process.waitForFinished(5000)) process.kill();
  process.waitForFinished();
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  BenchFolder folder;
  QCoreApplication application(argc, argv);
  const QString marker = QString::fromStdString(folder.path + "/bare.txt");
  std::vector<double> bare, bareWithText, bridge;
  for (int round = 0; round < kRounds; ++round) {
    bare.push_back(TimeUntilWritten(NUVIK_BARE_WINDOW_PATH, {marker}, marker.toStdString()));
    bareWithText.push_back(
        TimeUntilWritten(NUVIK_BARE_WINDOW_PATH, {marker, "--text"}, marker.toStdString()));
    bridge.push_back(TimeUntilWritten(NUVIK_IRC_PATH, {}, folder.path + "/IRC.log"));
  }
  std::printf("window start-up: median of %d starts each (offscreen platform)\n", kRounds);
  std::printf("  bare Qt window shown              %8.1f ms\n", Median(bare));
  std::printf("  bare Qt window with a button      %8.1f ms\n", Median(bareWithText));
  std::printf("  nuvik-irc to its first line       %8.1f ms\n", Median(bridge));
  std::printf("  ratio bridge / bare               %8.2f   (goal: within 1.5)\n",
              Median(bridge) / Median(bare));
  std::printf("  ratio bridge / bare with a button %8.2f\n", Median(bridge) / Median(bareWithText));
  return 0;
}
