// nuvik-irc: the NUVIK to IRC bridge window, or with --headless the bridge
// without one.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "host/host.h"
#include "host/trust.h"
#include "link/end_requests.h"
#include "link/event_pump.h"
#include "link/headless.h"
#include "link/session.h"
#include "link/server_address.h"
#include "window/demo.h"
#include "window/runtime_folder.h"
#include "window/window.h"

namespace {

using nuvik::window::ServerAddress;

// Printed to stdout by --help and -h, which end the run with status 0.
constexpr const char* kUsage =
    "Usage: nuvik-irc [--server [ircs://]HOST[:PORT] | --demo] [--connect] [--send-on-enter]\n"
    "                 [--headless]\n"
    "       nuvik-irc --help | --version\n"
    "\n"
    "The NUVIK to IRC bridge: one window that links the NUVIK family to an IRC server.\n"
    "\n"
    "  --server HOST[:PORT]  use this IRC server for this run (port 6667 unless given;\n"
    "                        an IPv6 address with a port is written [ADDRESS]:PORT),\n"
    "                        over TLS when the setting \"Remote TLS\" is Yes (then port\n"
    "                        6697 unless given). Otherwise the settings databank's\n"
    "                        \"Remote host\" is used, else irc.libera.chat.\n"
    "  --server ircs://HOST[:PORT]\n"
    "                        the same over TLS (port 6697 unless given); the server's\n"
    "                        certificate is verified against the system's store.\n"
    "  --server irc://HOST[:PORT]\n"
    "                        the same in plain text, even when \"Remote TLS\" is Yes.\n"
    "  --demo                start a private IRC server (ngircd) on 127.0.0.1, connect to\n"
    "                        it, register under a demo nick and join #nuvik-demo.\n"
    "  --connect             open the link at start, as the Connect button does.\n"
    "  --send-on-enter       the text box sends its text with CR LF when Enter is pressed,\n"
    "                        then clears (as the setting \"Send on Enter\" = \"Yes\" does);\n"
    "                        otherwise every change sends the box's whole text.\n"
    "  --headless            run without a window (no display needed): connect at once,\n"
    "                        reconnect after a drop, bridge the queues when the setting\n"
    "                        \"Bridge queues\" is \"Yes\"; SIGTERM or SIGINT end it.\n"
    "  --help                show this text.\n"
    "  --version             show the version.\n"
    "\n"
    "Logs (IRC.log and the shared modules' logs) are written to the run directory:\n"
    "NUVIK_RUN_DIR when set, else the program's folder when it runs from its build tree,\n"
    "else $XDG_STATE_HOME/nuvik, by default ~/.local/state/nuvik.\n";

// Filled by ParseOptions. `server` stays empty unless --server is given, and the last --server
// wins when it is given more than once.
struct Options {
  std::optional<ServerAddress> server;
  bool demo = false;
  bool connect = false;
  bool sendOnEnter = false;
  bool headless = false;
};

// Writes the message and a hint to stderr and returns 2, which ParseOptions passes back through
// `status` as the exit status.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "nuvik-irc: %s\nTry 'nuvik-irc --help'.\n", message.c_str());
  return 2;
}

std::string Environment(const char* name) { return nuvik::CurrentHost().Environment(name); }

// A window needs a display; without one the toolkit would abort with its
// own message, so say plainly what is missing and how to get one.
bool DisplayAvailable() {
  const std::string platform = Environment("QT_QPA_PLATFORM");
  const bool needsDisplay = platform.empty() || platform.starts_with("xcb") ||
                            platform.starts_with("wayland");
  return !needsDisplay || !Environment("DISPLAY").empty() ||
         !Environment("WAYLAND_DISPLAY").empty();
}

// The arguments as a shell takes them back: quoted where needed.
std::string ShellWords(int argc, char** argv) {
  std::string words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789-_=:./,@+") == std::string::npos;
    words += ' ';
    if (plain) {
      words += word;
      continue;
    }
    words += '\'';
    for (char c : word) words += c == '\'' ? std::string("'\\''") : std::string(1, c);
    words += '\'';
  }
  return words;
}

// How to send a line, for the --demo hint.
const char* SendHint(bool sendOnEnter) {
  // The text depends on the send mode in force after Load and --send-on-enter, as main passes
  // SendsOnEnter().
  return sendOnEnter
             ? "To send a line, type it into the text box at the bottom and press Enter\n"
               "(Ctrl+Enter inserts CR LF, to send several lines at once).\n"
             : "To send a line, paste it into the text box at the bottom together with its line\n"
               "end: every change of the box sends the box's whole text, so typed characters go\n"
               "out one change at a time. To type lines and send each with Enter, start with\n"
               "--send-on-enter.\n";
}

// The program's options (the toolkit's own are taken from the environment
// only); nullopt after a usage error, reported with its status in `status`.
std::optional<Options> ParseOptions(int argc, char** argv, int* status) {
  // A single pass over the arguments: the three plain flags and --headless may repeat, --server
  // takes the next argument or the text after "=", and anything else is a usage error. --help and
  // --version never reach here, since main handles them first.
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    std::string serverText;
    // `flag` points at the bool that a plain flag sets, or is nullptr for every other word.
    bool* flag = word == "--demo"            ? &options.demo
                 : word == "--connect"       ? &options.connect
                 : word == "--send-on-enter" ? &options.sendOnEnter
                                             : nullptr;
    if (flag != nullptr) {
      *flag = true;
      continue;
    }
    if (word == "--headless") {
      options.headless = true;
      continue;
    }
    if (word == "--server") {
      // A --server as the last argument has no value to take.
      if (i + 1 >= argc) {
        *status = UsageError("--server needs [ircs://]HOST[:PORT]");
        return std::nullopt;
      }
      // The pre-increment consumes the value, so the loop does not read it again as an option.
      serverText = argv[++i];
    } else if (word.starts_with("--server=")) {
      // 9 is the length of "--server=".
      serverText = word.substr(9);
    } else {
      *status = UsageError("unknown argument \"" + word + "\"");
      return std::nullopt;
    }
    // Both forms of --server share this parse, and its failure names the text given.
    options.server = nuvik::window::ParseServerAddress(serverText);
    if (!options.server) {
      *status = UsageError("\"" + serverText + "\" is not [ircs://]HOST[:PORT] (port 1 to 65535)");
      return std::nullopt;
    }
  }
  // The clashes are checked after the loop, so the order of the options on the command line does
  // not matter.
  if (options.demo && options.server) {
    *status = UsageError("--demo and --server exclude each other");
    return std::nullopt;
  }
  if (options.headless && options.sendOnEnter) {
    *status = UsageError("--send-on-enter needs the window; --headless has none");
    return std::nullopt;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // --help, -h and --version are looked for before anything is parsed, so they win even beside an
  // invalid argument: "nuvik-irc --bogus --help" prints the usage and returns 0.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help" || word == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("nuvik-irc %s\n", NUVIK_VERSION);
      return 0;
    }
  }
  int status = 0;
  const std::optional<Options> options = ParseOptions(argc, argv, &status);
  if (!options) return status;
  // Only a window needs the display. The message repeats the arguments in shell quoting, so the
  // hint is a command that can be run as it stands.
  if (!options->headless && !DisplayAvailable()) {
    std::fprintf(stderr,
                 "nuvik-irc: no display to show the window on (DISPLAY is not set); run it in a "
                 "desktop session, or without one as: xvfb-run -a nuvik-irc%s\n",
                 ShellWords(argc, argv).c_str());
    return 1;
  }
  nuvik::Host& host = nuvik::CurrentHost();
  // The run directory is prepared and then checked by TrustRunDirectory before either mode starts,
  // so a --headless run also ends with status 1 when it is not usable.
  if (nuvik::Result ready = host.PrepareRunDirectory(); !ready) {
    std::fprintf(stderr, "nuvik-irc: no run directory %s for the logs and settings: %s\n",
                 host.RunDirectory().c_str(), ready.Reason().c_str());
    return 1;
  }
  if (nuvik::Result trusted = nuvik::TrustRunDirectory(); !trusted) {
    std::fprintf(stderr, "nuvik-irc: %s\n", trusted.Reason().c_str());
    return 1;
  }
  // A --headless run returns here, before any QApplication or window is made.
  if (options->headless)
    return nuvik::link::RunHeadless(argc, argv, {options->server, options->demo});

  // Without XDG_RUNTIME_DIR the toolkit warns and uses a shared name.
  std::unique_ptr<QTemporaryDir> madeRuntimeFolder;
  // `madeRuntimeFolder` lives until main returns. When the result is empty, XDG_RUNTIME_DIR is
  // left as it is; when it is not, the variable is set before the QApplication reads it.
  if (const std::string runtime = nuvik::window::ChooseRuntimeFolder(madeRuntimeFolder);
      !runtime.empty())
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));

  // The toolkit sees the program's name only: its options come from the
  // environment (QT_QPA_PLATFORM...), so no argument means two things.
  int toolkitArgc = 1;
  QApplication application(toolkitArgc, argv);

  // The event pump is set only once the QApplication exists, and it is cleared again after exec,
  // before the application is destroyed.
  nuvik::SetEventPump(nuvik::window::PumpQtEvents);

  nuvik::window::Window window;
  std::optional<ServerAddress> server = options->server;
  if (options->demo) {
    std::string failure;
    // The demo server is started before Load, so Load configures the session with its address. A
    // failure ends the run with status 1 and the reason on stderr.
    server = window.BridgeSession().StartDemoServer(&failure);
    if (!server) {
      std::fprintf(stderr, "nuvik-irc: --demo: %s\n", failure.c_str());
      return 1;
    }
  }

  window.Load(server);
  // Applied after Load, since Load sets the send mode from the "Send on Enter" setting and would
  // otherwise overwrite the option.
  if (options->sendOnEnter) window.SetSendOnEnter(true);
  if (options->demo) {
    // The process id seeds the nick, so two demo runs at the same time get different nicks unless
    // their ids end in the same four digits.
    const std::string nick = nuvik::window::DemoNick(host.ProcessId());
    // The registration lines are kept by the window and sent once the link reports it is
    // connected.
    window.ConnectNow(nuvik::window::DemoRegistration(nick));
    std::printf(
        "nuvik-irc: demo IRC server on 127.0.0.1:%u. The bridge connects, registers as %s and\n"
        "joins %s by itself; the server's welcome appears in the list.\n%s",
        static_cast<unsigned>(server->port), nick.c_str(), nuvik::window::kDemoChannel,
        SendHint(window.SendsOnEnter()));
    // Flushed so that the hint appears at once, even when stdout is a pipe, before the event loop
    // runs.
    std::fflush(stdout);
  } else if (options->connect) {
    // With no first lines, only the connect itself happens.
    window.ConnectNow();
  }
  // A request to end (Ctrl+C, the session ending, kill) closes the window
  // as the user would: the unload runs and a --demo server is stopped,
  // instead of the process vanishing with "IRC" still registered as running.
  nuvik::link::OnEndRequests(&window, [&window] {
    // close() runs closeEvent, and through it OnUnload, which stops the session. quit() then ends
    // exec().
    window.close();
    QApplication::quit();
  });
  const int result = QApplication::exec();
  // The pump is cleared before the window and the application are destroyed at the end of main.
  nuvik::SetEventPump(nullptr);
  return result;
}
