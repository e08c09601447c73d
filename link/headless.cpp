#include "link/headless.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

#include "host/host.h"
#include "link/bridge.h"
#include "link/end_requests.h"
#include "link/event_pump.h"
#include "link/link.h"
#include "link/link_settings.h"
#include "link/loopback_irc_server.h"
#include "link/reconnect.h"
#include "link/winsock.h"

namespace nuvik::link {

int RunHeadless(int argc, char** argv, const HeadlessOptions& options) {
  // The application sees the program's name only, as the window's does.
  int coreArgc = std::min(argc, 1);
  QCoreApplication application(coreArgc, argv);
  SetEventPump(PumpQtEvents);

  LoopbackIrcServer demoServer;
  std::optional<ServerAddress> server = options.server;
  if (options.demo) {
    std::string failure;
    if (!demoServer.Start(&failure)) {
      std::fprintf(stderr, "nuvik-irc: --demo: %s\n", failure.c_str());
      SetEventPump(nullptr);
      return 1;
    }
    server = ServerAddress{"127.0.0.1", demoServer.Port()};
    std::printf("nuvik-irc: demo IRC server on 127.0.0.1:%u\n",
                static_cast<unsigned>(demoServer.Port()));
    std::fflush(stdout);
  }

  const std::string settingsFile = StartBridge();
  Link link;
  link.LogState();  // the first line of "IRC.log", as the window's
  link.Configure(ReadLinkSettings(settingsFile, server));
  Reconnector reconnector(link);
  OnEndRequests(&link, [] { QCoreApplication::quit(); });
  link.ConnectRequest();

  const int result = QCoreApplication::exec();
  StopBridge();
  link.LogState();
  // The program ends now: an open connection ends with it, unlogged.
  link.Socket().blockSignals(true);
  SetEventPump(nullptr);
  return result;
}

}  // namespace nuvik::link
