/*
 * Turns SIGINT, SIGTERM and SIGHUP into event-loop calls: each handler writes one byte to a
 * non-blocking pipe, and a notifier on its read end drains the bytes and runs the callback. The
 * pipe and handlers are made on the first call only.
 */
#include "link/end_requests.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace nuvik::link {

namespace {

// A signal handler may only write a byte; the event loop reads it.
int signalPipe[2] = {-1, -1};

void WriteSignalByte(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

bool InstallHandlers() {
  // An open pipe means the handlers are already installed.
  if (signalPipe[0] >= 0) return true;
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = WriteSignalByte;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
  return true;
}

}  // namespace

void OnEndRequests(QObject* owner, std::function<void()> onEnd) {
  if (!InstallHandlers()) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [onEnd = std::move(onEnd)] {
    char byte = 0;
    // Reads until the empty non-blocking pipe fails, so several signals before a wake give one
    // onEnd.
    while (read(signalPipe[0], &byte, 1) == 1) {
    }
    onEnd();
  });
}

}  // namespace nuvik::link
