/*
 * Accepts TCP connections, limits how many run in total and per client address, and relays those
 * that send a complete request head in time to a server on the loopback interface. One acceptor
 * thread runs Accept and starts a thread for each admitted connection, which goes through Serve,
 * Relay and Finish. The mutex guards the counts, open sockets and thread handles that these
 * threads share with Stop. Stop ends the acceptor first, then shuts the client sockets down and
 * waits until no connection is left.
 */
#include "connection_gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace rct::updateserver {
namespace {

using Clock = std::chrono::steady_clock;

// The empty line that ends an HTTP request head.
constexpr std::string_view kHeadEnd = "\r\n\r\n";

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE, which would end the process. Errors are not reported to the caller.
void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void Answer(int fd, std::string_view status) {
  const std::string reply =
      "HTTP/1.1 " + std::string(status) + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  SendAll(fd, reply);
}

// The time left as a poll timeout in milliseconds. A deadline that has passed gives 0, since a
// negative timeout would make poll wait without limit.
int Remaining(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

}  // namespace

struct ConnectionGate::Impl {
  GateOptions options;
  int listenFd = -1;
  // A pipe whose read end Accept polls beside the listening socket; Stop writes a byte to it to
  // end a wait that has no timeout.
  int wake[2] = {-1, -1};
  int port = 0;
  std::thread acceptor;
  std::atomic<bool> stopping{false};

  std::mutex mutex;  // guards the rest
  std::map<std::string, int> perClient;
  std::set<int> open;  // client sockets of running connections
  std::vector<std::thread> threads;
  int total = 0;

  void Accept() {
    for (;;) {
      pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      // After an interrupted poll both revents are still the zeros set above, so the loop simply
      // starts over.
      if (stopping.load() || (fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
      if (fd < 0) continue;
      char name[INET6_ADDRSTRLEN] = {};
      if (peer.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, name, sizeof name);
      } else if (peer.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, name,
                    sizeof name);
      }
      // The address without the port, so all connections from one address share a count.
      const std::string client = name;
      // Held until the new thread's handle is stored. Finish needs the same mutex, so even a
      // connection that ends at once finds its handle in `threads`.
      std::lock_guard lock(mutex);
      // Threads of connections that ended are joined here, now and then.
      std::erase_if(threads, [](std::thread& t) { return !t.joinable(); });
      // With maxPerClient at 2, a third connection from the same address gets the 503 while two
      // are running.
      if (perClient[client] >= options.maxPerClient || total >= options.maxConnections) {
        Answer(fd, "503 Service Unavailable");
        ::close(fd);
        continue;
      }
      ++perClient[client];
      ++total;
      open.insert(fd);
      threads.emplace_back([this, fd, client] { Serve(fd, client); });
    }
  }

  // Reads the request head within the time limit, then relays.
  void Serve(int client, const std::string& address) {
    std::string head;
    // One deadline for the whole head: a client sending single bytes does not gain time with each
    // of them.
    const auto deadline = Clock::now() + options.headerTime;
    bool complete = false;
    char buffer[16384];
    while (!complete && !stopping.load()) {
      pollfd fd{client, POLLIN, 0};
      const int ready = ::poll(&fd, 1, Remaining(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        Answer(client, "408 Request Timeout");
        break;
      }
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
      // The whole head is searched each time, because the four end bytes may arrive split over two
      // reads. The size limit applies only while they have not been found.
      const std::size_t end = head.find(kHeadEnd);
      if (end == std::string::npos && head.size() > options.maxHeadBytes) {
        Answer(client, "431 Request Header Fields Too Large");
        break;
      }
      complete = end != std::string::npos;
    }
    // `head` may also hold the first bytes of the body; Relay passes them on with it. Finish runs
    // in every case, since the counts were raised before this thread started.
    if (complete) Relay(client, head);
    Finish(client, address);
  }

  void Relay(int client, const std::string& head) {
    const int backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (backend < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(options.backendPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(backend, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      Answer(client, "502 Bad Gateway");
      ::close(backend);
      return;
    }
    SendAll(backend, head);
    char buffer[65536];
    // False once the client has ended its sending side. Its answer may still be on the way, so the
    // relay goes on in the other direction.
    bool clientOpen = true;
    while (!stopping.load()) {
      pollfd fds[2] = {{client, static_cast<short>(clientOpen ? POLLIN : 0), 0},
                       {backend, POLLIN, 0}};
      const int ready =
          ::poll(fds, 2, static_cast<int>(std::min<long long>(options.idleTime.count(), 600000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;  // idle too long
      // A hangup is read as well: data may still be waiting, and recv returning 0 is what ends the
      // relay.
      if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t got = ::recv(backend, buffer, sizeof buffer, 0);
        if (got <= 0) break;  // the server closed: the answer is complete
        SendAll(client, std::string_view(buffer, static_cast<std::size_t>(got)));
      }
      if (clientOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
          // The shutdown that follows tells the server that the request has ended but leaves its
          // answer readable.
          clientOpen = false;
          ::shutdown(backend, SHUT_WR);
        } else {
          SendAll(backend, std::string_view(buffer, static_cast<std::size_t>(got)));
        }
      }
    }
    ::close(backend);
  }

  void Finish(int client, const std::string& address) {
    // Closing the socket and removing it from `open` happen under one lock. Otherwise Stop could
    // shut down a descriptor number that has since been given to another socket.
    std::lock_guard lock(mutex);
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    open.erase(client);
    if (--perClient[address] <= 0) perClient.erase(address);
    --total;
    // Detach this thread's own handle: it cannot join itself.
    const auto self = std::this_thread::get_id();
    // If Stop has already taken the handles, nothing matches here and Stop joins this thread
    // instead.
    for (std::thread& t : threads) {
      if (t.get_id() == self) t.detach();
    }
  }
};

ConnectionGate::ConnectionGate(GateOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

ConnectionGate::~ConnectionGate() {
  Stop();
}

bool ConnectionGate::Start(std::string& error) {
  Impl& impl = *impl_;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(impl.options.port);
  if (::getaddrinfo(impl.options.host.c_str(), service.c_str(), &hints, &found) != 0 ||
      found == nullptr) {
    error = "cannot resolve " + impl.options.host;
    return false;
  }
  // Tries the resolved addresses in turn and keeps the first that can be bound and listened on.
  for (addrinfo* a = found; a != nullptr && impl.listenFd < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
      impl.listenFd = fd;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (impl.listenFd < 0) {
    error = "cannot listen on " + impl.options.host + ":" + service;
    return false;
  }
  // Asks for the port really bound, which differs from the option when that is 0 and the system
  // picks one.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(impl.listenFd, reinterpret_cast<sockaddr*>(&bound), &length);
  impl.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  // The pipe must exist before the acceptor thread starts polling it. On failure the listening
  // socket stays in `impl` and Stop closes it.
  if (::pipe2(impl.wake, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  impl.acceptor = std::thread([&impl] { impl.Accept(); });
  return true;
}

void ConnectionGate::Stop() {
  Impl& impl = *impl_;
  // Only the first call does the work; later ones, such as the destructor's after an explicit
  // Stop, return at once.
  if (impl.stopping.exchange(true)) return;
  if (impl.wake[1] >= 0) (void)::write(impl.wake[1], "x", 1);
  // Joined before the sockets are shut down, so that no new connection can be added after that
  // pass.
  if (impl.acceptor.joinable()) impl.acceptor.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(impl.mutex);
    // Shutdown wakes threads waiting in poll or recv; closing is left to Finish, which owns that
    // step.
    for (const int fd : impl.open) ::shutdown(fd, SHUT_RDWR);
    // The handles are taken out and joined without the lock, because each thread needs the mutex
    // in Finish before it can end.
    threads.swap(impl.threads);
  }
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
  // Detached ones finish within one poll round after the shutdown above.
  for (;;) {
    {
      std::lock_guard lock(impl.mutex);
      if (impl.total == 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Closed last, when neither the acceptor nor a connection is running any more.
  for (int* fd : {&impl.listenFd, &impl.wake[0], &impl.wake[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

int ConnectionGate::Port() const {
  return impl_->port;
}

}  // namespace rct::updateserver
