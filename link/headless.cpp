#include "link/headless.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

#include "host/host.h"
#include "link/end_requests.h"
#include "link/event_pump.h"
#include "link/link.h"
#include "link/session.h"
#include "status/status.h"

namespace nuvik::link {

int RunHeadless(int argc, char** argv, const HeadlessOptions& options) {
  // The application sees the program's name only, as the window's does.
  int coreArgc = std::min(argc, 1);
  QCoreApplication application(coreArgc, argv);
  SetEventPump(PumpQtEvents);

  Session session(Session::Face::kHeadless);
  if (!session.HoldQueue()) {
    std::fprintf(stderr, "%s\n", session.RefusalLine().c_str());
    SetEventPump(nullptr);
    return 1;
  }
  // Started again by the registry, it runs as it runs now.
  RegisteredArguments() = "--headless";
  std::optional<ServerAddress> server = options.server;
  if (options.demo) {
    std::string failure;
    server = session.StartDemoServer(&failure);
    if (!server) {
      std::fprintf(stderr, "nuvik-irc: --demo: %s\n", failure.c_str());
      SetEventPump(nullptr);
      return 1;
    }
    std::printf("nuvik-irc: demo IRC server on 127.0.0.1:%u\n", static_cast<unsigned>(server->port));
    std::fflush(stdout);
  }

  const std::string settingsFile = session.Start();
  Link& link = session.BridgeLink();
  link.LogState();  // the first line of "IRC.log", as the window's
  session.Configure(settingsFile, server);
  QObject::connect(&link, &Link::Identified, [](const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
  });
  OnEndRequests(&session, [] { QCoreApplication::quit(); });
  link.ConnectRequest();

  const int result = QCoreApplication::exec();
  session.Stop();
  SetEventPump(nullptr);
  return result;
}

}  // namespace nuvik::link
