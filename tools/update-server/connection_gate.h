#pragma once
// The front door of the reference update server: it takes the connections on
// the public address, and only a client that sends a whole request head in
// time is passed on to the HTTP server behind it (on a loopback port of its
// own), byte for byte in both directions.
//
//   - at most `maxPerClient` open connections per client address, and
//     `maxConnections` in all; more are closed at once (503);
//   - the request head (request line and header lines) must arrive within
//     `headerTime` and fit into `maxHeadBytes`, else 408 / 431 and closed:
//     a client that sends one header line a second no longer holds a server
//     thread for ever;
//   - a connection with no bytes either way for `idleTime` is closed.
//
// One request per connection: the server behind it closes each connection
// after its answer, so every request passes the head time limit.

#include <chrono>
#include <memory>
#include <string>

namespace rct::updateserver {

struct GateOptions {
  std::string host = "127.0.0.1";
  int port = 0;         // 0: any free port
  int backendPort = 0;  // the HTTP server on 127.0.0.1
  int maxPerClient = 8;
  int maxConnections = 128;
  std::chrono::milliseconds headerTime{10000};
  std::chrono::milliseconds idleTime{30000};
  std::size_t maxHeadBytes = 16 * 1024;
};

class ConnectionGate {
 public:
  explicit ConnectionGate(GateOptions options);
  ~ConnectionGate();  // Stop()
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Binds, listens and accepts on a thread of its own; false with `error`.
  bool Start(std::string& error);
  // Closes the listening socket and every connection, and waits for them.
  void Stop();
  int Port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rct::updateserver
