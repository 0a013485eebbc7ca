// rctools-update-server: serves a publishing folder as the update server of
// rctools (see README.md beside this file).
//
//   rctools-update-server <folder> [--port p] [--host h] [--sign key-file]
//                         [--no-list] [--slow ms]
//   rctools-update-server --new-key <key-file>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/ini_file.h"
#include "update_server.h"

namespace {

constexpr char kUsage[] =
    "usage: rctools-update-server <folder> [--port p] [--host h] [--sign key-file] [--no-list]\n"
    "                             [--slow ms]\n"
    "       rctools-update-server --new-key <key-file>\n"
    "\n"
    "  --port p        port to listen on (default 8080; 0 picks a free one)\n"
    "  --host h        address to listen on (default 127.0.0.1)\n"
    "  --sign f        sign <folder>/setup.exe with the secret key in f first\n"
    "  --no-list       serve the folder's own up.txt instead of making one\n"
    "  --slow ms       pause before each 16 KiB of a file (try slow lines)\n"
    "  --new-key f     make a publisher key pair: the secret key goes to f,\n"
    "                  the public key is printed for [Server] publisherKey\n";

// Returns false and leaves `port` as it was when the text is no decimal number or lies outside 0
// to 65535: "65536" and "-1" are refused, while "0" passes and asks for a free port.
bool ParsePort(std::string_view text, int& port) {
  const std::optional<std::int32_t> value = rct::app::ParseDecimal(text);
  if (!value || *value < 0 || *value > 65535) return false;
  port = *value;
  return true;
}

}  // namespace

// The exit status tells a script what went wrong: 2 for a mistake on the command line, 1 for a
// step that failed (key, folder, signature, listening), 0 for help, a written key or a server
// ended by a signal.
int main(int argc, char** argv) {
  using namespace rct::updateserver;
  std::vector<std::string> args(argv + 1, argv + argc);
  ServerOptions options;
  std::string signKey;
  std::string newKey;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that needs a value but stands last fails this test in its own branch, falls
    // through to the '-' branch and ends with the usage text. When there is a next argument it is
    // taken whatever it looks like: "--host --no-list" sets the host to "--no-list".
    const bool hasValue = i + 1 < args.size();
    if (arg == "--port" && hasValue) {
      if (!ParsePort(args[++i], options.port)) {
        std::cerr << "rctools-update-server: bad port '" << args[i] << "'\n";
        return 2;
      }
    } else if (arg == "--host" && hasValue) {
      options.host = args[++i];
    } else if (arg == "--sign" && hasValue) {
      signKey = args[++i];
    } else if (arg == "--new-key" && hasValue) {
      newKey = args[++i];
    } else if (arg == "--slow" && hasValue) {
      const std::optional<std::int32_t> ms = rct::app::ParseDecimal(args[++i]);
      if (!ms || *ms < 0) {
        std::cerr << "rctools-update-server: bad --slow value\n";
        return 2;
      }
      options.slowChunkMs = *ms;
    } else if (arg == "--no-list") {
      options.writeList = false;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << kUsage;
      return 2;
    } else {
      positional.push_back(arg);
    }
  }

  // Making a key comes before the check for a folder, so it needs none; a folder or --sign given
  // along with it has no effect.
  if (!newKey.empty()) {
    std::string error;
    const std::string publicKey = WriteNewKey(newKey, error);
    if (publicKey.empty()) {
      std::cerr << "rctools-update-server: " << error << "\n";
      return 1;
    }
    std::cout << "secret key written to " << newKey << "; keep it private.\n"
              << "Put this line into [Server] of the program's config.ini:\n"
              << "publisherKey=" << publicKey << "\n";
    return 0;
  }

  if (positional.size() != 1) {
    std::cerr << kUsage;
    return 2;
  }
  options.folder = positional[0];
  std::error_code folderError;
  // The overload with an error code does not throw, so a missing or unreadable path ends in the
  // same message as a path to a file.
  if (!std::filesystem::is_directory(options.folder, folderError)) {
    std::cerr << "rctools-update-server: " << options.folder.string() << " is not a folder\n";
    return 1;
  }
  // Signing is done before the server starts, so no client is served until the new signature is in
  // place, and a failure ends the program without opening a port.
  if (!signKey.empty()) {
    std::string error;
    if (!SignInstaller(options.folder, signKey, error)) {
      std::cerr << "rctools-update-server: " << error << "\n";
      return 1;
    }
    std::cout << "signed setup.exe (setup.exe.sig)\n";
  }

  // The signals that end the server are taken by sigwait below; block them
  // before any thread starts so that every thread inherits the mask.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGINT);
  sigaddset(&endSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

  UpdateServer server(options);
  // Set before Start so that the first request is already printed; std::endl flushes each line,
  // which keeps the log current when the output goes to a pipe or a file.
  server.SetLogger([](const std::string& line) { std::cout << line << std::endl; });
  std::string error;
  if (!server.Start(error)) {
    std::cerr << "rctools-update-server: " << error << "\n";
    return 1;
  }
  // Printed after Start because only then is the port known: with --port 0 this line shows the one
  // that was picked.
  std::cout << "serving " << options.folder.string() << " at " << server.Address()
            << "/Vantrix/V1/ (uploads: " << server.Address() << "/uprawData)" << std::endl;
  int signal = 0;
  // The blocked signals stay pending until they are taken here, so no signal handler runs and
  // Stop() is called as ordinary code that may lock and join threads.
  sigwait(&endSignals, &signal);
  server.Stop();
  return 0;
}
