#!/usr/bin/env bash
# The databank benchmarks, all in one run: Query and Set against a raw read
# and a raw durable rewrite of the same file (measured inside data_bench),
# against QSettings in INI format doing the same read and write (a small Qt
# program built here, when Qt 6 Core is installed), and four processes
# rewriting one databank at once. Prints the figures as ratios.
#
#   bench/data_bench.sh              (BUILD=build/bench by default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/bench}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVIK_BENCH=ON >/dev/null
cmake --build "$BUILD" -j2 --target data_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$BUILD/bench/data_bench" --benchmark_min_time=0.5 --benchmark_out="$work/data.json" \
  --benchmark_out_format=json >/dev/null 2>"$work/context.txt" || { cat "$work/context.txt" >&2; exit 1; }

# The QSettings reference: a new QSettings object per operation, as a
# program that reads or writes one setting does.
if pkg-config --exists Qt6Core; then
  cat >"$work/qsettings_reference.cpp" <<'CPP'
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <cstdio>

static double MicrosecondsPer(const std::function<void(int)>& op) {
  QElapsedTimer timer;
  timer.start();
  int n = 0;
  while (timer.nsecsElapsed() < 500000000LL) op(n++);
  return timer.nsecsElapsed() / 1000.0 / n;
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString path = QString::fromLocal8Bit(argv[1]);
  for (int lines : {10, 100, 1000}) {
    QFile::remove(path);
    {
      QSettings settings(path, QSettings::IniFormat);
      for (int i = 1; i <= lines; ++i)
        settings.setValue(QString("key%1").arg(i), QString("value %1").arg(i));
    }
    const QString last = QString("key%1").arg(lines);
    const QString middle = QString("key%1").arg(lines / 2 + 1);
    const double read = MicrosecondsPer([&](int) {
      QSettings settings(path, QSettings::IniFormat);
      if (settings.value(last).toString().isEmpty()) std::abort();
    });
    // Values of one length that change each time, so every sync writes.
    const double write = MicrosecondsPer([&](int n) {
      QSettings settings(path, QSettings::IniFormat);
      settings.setValue(middle, n % 2 ? "value A" : "value B");
      settings.sync();
    });
    std::printf("%d %f %f\n", lines, read, write);
  }
  return 0;
}
CPP
  g++ -std=c++17 -O2 -fPIC "$work/qsettings_reference.cpp" -o "$work/qsettings_reference" \
    $(pkg-config --cflags --libs Qt6Core)
  "$work/qsettings_reference" "$work/reference.ini" >"$work/qsettings.txt"
else
  echo "Qt 6 Core not found: no QSettings reference" >&2
  : >"$work/qsettings.txt"
fi

python3 - "$work/data.json" "$work/qsettings.txt" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
qt = {}
for line in open(sys.argv[2]):
    lines, read, write = line.split()
    qt[int(lines)] = (float(read), float(write))
def ratio(a, b):
    return "%6.2f" % (a / b) if b else "   n/a"
print("lines log | Query us  raw read  Query/raw  Query/QSettings  absent/raw | Set us  durable raw  Set/raw  Set/QSettings")
for log in (0, 1):
    for lines in (10, 100, 1000):
        q = runs["BM_Query/lines:%d/log:%d/absent:0" % (lines, log)]
        a = runs["BM_Query/lines:%d/log:%d/absent:1" % (lines, log)]
        s = runs["BM_Set/lines:%d/log:%d" % (lines, log)]
        qr, qw = qt.get(lines, (0, 0))
        print("%5d %3d | %8.2f %9.2f %10s %16s %11s | %6.1f %18.1f %8s %14s" % (
            lines, log, q["query_us"], q["raw_read_us"], ratio(q["query_us"], q["raw_read_us"]),
            ratio(q["query_us"], qr), ratio(a["query_us"], a["raw_read_us"]), s["set_us"], s["durable_raw_us"],
            ratio(s["set_us"], s["durable_raw_us"]), ratio(s["set_us"], qw)))
if qt:
    print("QSettings us per read / write: " +
          ", ".join("%d lines %.1f / %.1f" % (n, r, w) for n, (r, w) in sorted(qt.items())))
PY

echo
"$BUILD/bench/data_bench" --processes 4 1000
