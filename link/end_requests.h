// Requests to end (SIGINT from Ctrl+C, SIGTERM from kill or the service
// manager, SIGHUP when the session ends) turned into an event of the event
// loop, so that the program ends the way it ends by itself: "IRC"
// unregistered, the last log line written, a demo server stopped.
#pragma once

#include <QObject>

#include <functional>

namespace nuvik::link {

// Installs the signal handlers (once per process) and runs `onEnd` from
// the event loop at each request, for as long as `owner` lives.
void OnEndRequests(QObject* owner, std::function<void()> onEnd);

}  // namespace nuvik::link
