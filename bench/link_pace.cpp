// The bridging link's pace, measured: lines typed into a bridging link (the
// same paced way out as register lines and queue batches) reach a loopback
// sink at the rate the settings give. Reports the burst that arrived at
// once and the rate after it, as a ratio to one line per "Send interval".
// Goal: the ratio within 5% of 1.
//
// Usage: link_pace [INTERVAL_MS [LINES]]   (200 and 100 unless given)
// Built with -DNUVIK_BENCH=ON; run as build/<dir>/link/link_pace.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_world.h"
#include "link/bridge.h"
#include "link/link.h"
#include "link/link_settings.h"

int main(int argc, char** argv) {
  const int intervalMs = argc > 1 ? std::atoi(argv[1]) : 200;
  const int lines = argc > 2 ? std::atoi(argv[2]) : 100;
  constexpr int kBurst = 5;
  if (intervalMs <= 0 || lines <= kBurst + 2) {
    std::fprintf(stderr, "usage: link_pace [INTERVAL_MS>0 [LINES>%d]]\n", kBurst + 2);
    return 2;
  }
  nuvik::bench::BenchWorld world;
  QCoreApplication application(argc, argv);
  (void)nuvik::link::StartBridge();  // the settings databank is not read here

  QTcpServer sink;
  if (!sink.listen(QHostAddress::LocalHost, 0)) return 1;
  QElapsedTimer clock;
  std::vector<qint64> arrivals;  // ms on `clock`, one per line
  QByteArray pending;
  QObject::connect(&sink, &QTcpServer::newConnection, [&] {
    QTcpSocket* peer = sink.nextPendingConnection();
    QObject::connect(peer, &QTcpSocket::readyRead, [&, peer] {
      pending += peer->readAll();
      for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
        arrivals.push_back(clock.elapsed());
    });
  });

  nuvik::link::LinkSettings settings;
  settings.server = {"127.0.0.1", sink.serverPort(), false};
  settings.deliverTo = "Bench";  // bridging, so every line goes through the pace
  settings.sendBurst = kBurst;
  settings.sendIntervalMs = intervalMs;
  settings.idlePingSeconds = 0;
  nuvik::link::Link link;
  link.Configure(settings);
  link.ConnectRequest();
  if (!QTest::qWaitFor([&] { return link.Connected(); }, 10000)) return 1;

  clock.start();
  for (int i = 0; i < lines; ++i) link.SendTyped("PRIVMSG #bench :" + std::to_string(i) + "\r\n");
  const int budgetMs = (lines - kBurst + 10) * intervalMs + 10000;
  if (!QTest::qWaitFor([&] { return static_cast<int>(arrivals.size()) >= lines; }, budgetMs)) {
    std::fprintf(stderr, "only %zu of %d lines arrived\n", arrivals.size(), lines);
    return 1;
  }
  int atOnce = 0;
  while (atOnce < lines && arrivals[atOnce] - arrivals[0] < intervalMs / 2) ++atOnce;
  // From the first paced line to the last: one interval per line between.
  const double pacedMs = static_cast<double>(arrivals[lines - 1] - arrivals[atOnce]);
  const double perLineMs = pacedMs / (lines - 1 - atOnce);
  std::printf("pace: burst %d (setting %d), %.1f ms per line after it (setting %d ms), "
              "ratio of rate to setting %.3f\n",
              atOnce, kBurst, perLineMs, intervalMs, intervalMs / perLineMs);
  return 0;
}
