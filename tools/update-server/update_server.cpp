/*
 * Serves a publishing folder over HTTP, announces its files in a list and stores uploads. Start
 * sets the routes, binds the HTTP server to a loopback port, opens the gate in front of it and
 * then runs httplib on a thread of its own; requests are answered on server threads and each
 * answer ends in the log. Those threads share one Impl, whose mutex covers the state that changes.
 * The manifest is read again for each list that is built and each upload, so edits count without a
 * restart. Making a key and signing the installer need no running server.
 */
#include "update_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "app/atomic_file.h"
#include "app/ini_file.h"
#include "catalogue/remote_index.h"
#include "catalogue/tables.h"
#include "connection_gate.h"
#include "online/installer.h"
#include "online/server_settings.h"
#include "online/up_list.h"

namespace rct::updateserver {
namespace {

constexpr std::size_t kSlowChunkBytes = 16 * 1024;
// 1 MiB (1048576 bytes). It is given to httplib as its payload limit and also used by Upload,
// which counts the bytes itself.
constexpr std::size_t kMaxUploadBytes = 1 << 20;
constexpr time_t kKeepAliveSeconds = 1;  // short, so that Stop() does not wait long

// Gives the modification time in UTC, such as "2024-05-01 13:45:00", or an empty string when the
// file cannot be examined. gmtime_r writes into the local `utc`, since lists are built on server
// threads and gmtime would share one buffer between them.
std::string FileTime(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  std::tm utc{};
  gmtime_r(&info.st_mtime, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

// symlink_status does not follow links, so a symbolic link is not a plain file even when it points
// to one; a link in the folder therefore hands out nothing from elsewhere. A missing file gives
// false without an exception.
bool IsPlainFile(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error));
}

// Files the server hands out but never announces as data files.
bool IsServerFile(std::string_view name) {
  // The length 11 is "message" (7) plus ".txt" (4): "message.txt" just passes, and both substr
  // calls stay within the name without overlapping.
  return app::EqualsNoCase(name, online::kUpListName) || app::EqualsNoCase(name, kManifestName) ||
         app::EqualsNoCase(name, online::kInstallerName) ||
         app::EqualsNoCase(name, online::kInstallerSignatureName) ||
         (name.size() >= 11 && app::EqualsNoCase(name.substr(0, 7), "message") &&
          app::EqualsNoCase(name.substr(name.size() - 4), ".txt"));
}

// A name a client may fetch: bare, not hidden (temporary files of atomic
// writes start with a dot), not the manifest.
bool IsServable(std::string_view name) {
  // The order matters: front() is reached only for names that IsSafeFileName has accepted.
  return online::IsSafeFileName(name) && name.front() != '.' &&
         !app::EqualsNoCase(name, kManifestName);
}

// Loads the whole index just to count its models; an index that cannot be loaded gives an empty
// string, not "0".
std::string RemoteCountOf(const std::filesystem::path& folder) {
  catalogue::TMDFYFile tables;
  if (catalogue::LoadRemoteIndex(folder / "remote.db", tables, "") != catalogue::kLoadOk) return {};
  return std::to_string(tables.models.size());
}

// `ok` tells an empty file (true) from one that could not be read (false); the text is empty in
// both cases.
std::string ReadText(const std::filesystem::path& file, bool& ok) {
  std::error_code error;
  std::optional<std::string> bytes = app::ReadFileBytes(file, error);
  ok = bytes.has_value();
  return bytes.value_or(std::string());
}

std::string ContentType(std::string_view name) {
  if (name.size() >= 4 && app::EqualsNoCase(name.substr(name.size() - 4), ".txt")) {
    return "text/plain";
  }
  return "application/octet-stream";
}

// The time has a resolution of one second, so the counter keeps uploads within the same second
// apart: the third one could become "upload-20240501-134500-3.txt".
std::string UploadFileName(unsigned counter) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  return "upload-" + std::string(stamp) + "-" + std::to_string(counter) + ".txt";
}

bool SodiumReady() {
  // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on failure,
  // hence >= 0. The static local is initialised once even if several server threads arrive
  // together.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// "Basic <base64 of user:password>" -> whether it names the expected account.
bool Authorised(const httplib::Request& request, const std::string& user,
                const std::string& password) {
  const std::string header = request.get_header_value("Authorization");
  constexpr std::string_view kScheme = "Basic ";
  if (header.size() <= kScheme.size() ||
      !app::EqualsNoCase(header.substr(0, kScheme.size()), kScheme)) {
    return false;
  }
  const std::string encoded(app::TrimBlanks(std::string_view(header).substr(kScheme.size())));
  if (!SodiumReady()) return false;
  // Decoding never makes the text longer, so the encoded size is enough: "cmN0Og==" takes 8 bytes
  // here and decodes to the 4 bytes of "rct:".
  std::string decoded(encoded.size(), '\0');
  std::size_t length = 0;
  // With a null pointer for the end position, libsodium fails unless the whole text was decoded,
  // so trailing characters lead to a refusal.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                        encoded.data(), encoded.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  decoded.resize(length);
  const std::string expected = user + ":" + password;
  // sodium_memcmp needs two buffers of equal length, so the sizes are compared first; its own
  // running time does not depend on where the bytes differ.
  return decoded.size() == expected.size() &&
         sodium_memcmp(decoded.data(), expected.data(), expected.size()) == 0;
}

}  // namespace

std::string BuildUpList(const std::filesystem::path& folder) {
  // A manifest that is missing or cannot be loaded counts as an empty one, and the defaults below
  // apply.
  const app::IniFile manifest = app::IniFile::Load(folder / kManifestName).value_or(app::IniFile());
  online::UpListSource source;
  const std::optional<std::string> count = manifest.Value("Publish", "remoteCount");
  // The index is loaded only when the manifest gives no count, which spares that work on each
  // request for the list.
  source.remoteCount = count ? *count : RemoteCountOf(folder);
  source.softId = manifest.ReadString("Publish", "softid", online::kThisSoftId);

  // Once the section exists the folder is not scanned, even if each of its entries is skipped.
  // Entries keep the manifest's order, and one that names a missing file, a link or a server file
  // is left out without an error.
  if (manifest.HasSection("Files")) {
    for (const app::IniEntry& entry : manifest.SectionEntries("Files")) {
      if (!IsServable(entry.name) || IsServerFile(entry.name) ||
          !IsPlainFile(folder / entry.name)) {
        continue;
      }
      source.files.push_back(
          {entry.name, entry.value.empty() ? FileTime(folder / entry.name) : entry.value});
    }
  } else {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = item.path().filename().string();
      if (IsServable(name) && !IsServerFile(name) && IsPlainFile(item.path())) {
        names.push_back(name);
      }
    }
    // A directory is read in no particular order; sorting makes the same folder give the same
    // text, which ServeList relies on to see whether the list has changed.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) source.files.push_back({name, FileTime(folder / name)});
  }
  return online::WriteUpList(source);
}

// What the request handlers share. `options` is set before the server starts and only read
// afterwards, so it needs no lock.
struct UpdateServer::Impl {
  ServerOptions options;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Atomic because Stop() sets it on the caller's thread while slow transfers read it on server
  // threads.
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;  // guards log, listText, uploadCounter, logger
  std::vector<std::string> log;
  std::string listText;
  unsigned uploadCounter = 0;
  std::function<void(const std::string&)> logger;
  std::unique_ptr<ConnectionGate> gate;

  void Log(const httplib::Request& request, const httplib::Response& response) {
    const std::string line =
        request.method + " " + request.path + " " + std::to_string(response.status);
    std::function<void(const std::string&)> sink;
    {
      std::lock_guard lock(mutex);
      log.push_back(line);
      // The logger is copied and called after the lock is released: the mutex is not recursive, so
      // a logger that calls RequestLog() or SetLogger() would otherwise deadlock, and a slow one
      // would hold up other requests.
      sink = logger;
    }
    if (sink) sink(line);
  }

  void ServeList(httplib::Response& response) {
    std::string text;
    if (options.writeList) {
      text = BuildUpList(options.folder);
      std::lock_guard lock(mutex);
      // The folder is read before the lock is taken, and the copy is written only when the text
      // differs from the last one, so repeated requests for an unchanged folder cause no writes. A
      // failed copy does not affect the answer, which is sent from memory.
      if (text != listText) {
        // A copy beside the files shows what is being announced.
        (void)app::AtomicWriteFile(options.folder / online::kUpListName, text);
        listText = text;
      }
    } else {
      bool ok = false;
      text = ReadText(options.folder / online::kUpListName, ok);
      if (!ok) {
        response.status = 404;
        return;
      }
    }
    response.set_content(text, "text/plain");
  }

  void ServeFile(const std::string& name, httplib::Response& response) {
    bool ok = false;
    if (IsServable(name) && IsPlainFile(options.folder / name)) {
      // The bytes are held by a shared pointer because the slow path sends them after this method
      // has returned; the provider's copy of the pointer keeps them alive until httplib drops it.
      auto bytes = std::make_shared<std::string>(ReadText(options.folder / name, ok));
      if (ok) {
        if (options.slowChunkMs <= 0) {
          response.set_content(*bytes, ContentType(name));
          return;
        }
        response.set_content_provider(
            bytes->size(), ContentType(name),
            [this, bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
              // The pause is slept in steps of 5 ms so that Stop() is noticed soon; it is rounded
              // up to such a step, so 12 ms becomes three sleeps or 15 ms. Returning false breaks
              // off the transfer.
              for (int waited = 0; waited < options.slowChunkMs; waited += 5) {
                if (stopping.load()) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              // `length` is what remains to be sent, and httplib calls again with a higher offset
              // until nothing is left: 40 KiB go out as 16, 16 and 8 KiB, with a pause before
              // each.
              const std::size_t chunk = std::min(length, kSlowChunkBytes);
              return sink.write(bytes->data() + offset, chunk);
            });
        return;
      }
    }
    response.status = 404;
  }

  void Upload(const httplib::Request& request, httplib::Response& response,
              const httplib::ContentReader& reader) {
    const app::IniFile manifest =
        app::IniFile::Load(options.folder / kManifestName).value_or(app::IniFile());
    const std::string user = manifest.ReadString("Upload", "user", online::kDefaultUploadUser);
    const std::string password = manifest.ReadString("Upload", "password", "");
    // The account is checked before any of the body is read.
    const bool open = password.empty() && !manifest.ReadBool("Upload", "allowEmptyPassword", false);
    if (open || !Authorised(request, user, password)) {
      response.status = open ? 403 : 401;
      if (!open) response.set_header("WWW-Authenticate", "Basic realm=\"rctools upload\"");
      // The body has not been read, so the connection cannot be used again: its remaining bytes
      // would be taken for the next request.
      response.set_header("Connection", "close");
      return;
    }
    // Read piece by piece and never beyond the limit, however it is sent
    // (the length of a chunked body is not known in advance).
    std::string body;
    bool tooLarge = false;
    const bool read = reader([&body, &tooLarge](const char* data, std::size_t length) {
      // Checked before appending, so `body` never grows beyond the limit; exactly 1048576 bytes
      // are accepted, one more is not. Returning false makes the reader stop and report failure.
      if (body.size() + length > kMaxUploadBytes) {
        tooLarge = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    // A body announced beyond the limit is refused before it is read.
    tooLarge =
        tooLarge || request.get_header_value<std::uint64_t>("Content-Length") > kMaxUploadBytes;
    // The reader can also fail without the receiver having set `tooLarge`; the announced length
    // then decides between 413 for a body over the limit and 400 for one that broke off.
    if (tooLarge || !read) {
      response.status = tooLarge ? 413 : 400;
      response.set_header("Connection", "close");
      return;
    }
    const std::filesystem::path folder =
        options.uploadFolder.empty() ? options.folder / kUploadFolderName : options.uploadFolder;
    std::error_code error;
    // Run for each upload, so the folder may be removed while the server runs; one that already
    // exists is no error.
    std::filesystem::create_directories(folder, error);
    unsigned counter = 0;
    {
      // Only the counter is taken under the lock; the file is written outside it, so that a slow
      // disk does not block the log or the list.
      std::lock_guard lock(mutex);
      counter = ++uploadCounter;
    }
    // The result is an error code, so a true value means that the write failed.
    if (app::AtomicWriteFile(folder / UploadFileName(counter), body)) {
      response.status = 500;
      return;
    }
    response.set_content("ok", "text/plain");
  }
};

UpdateServer::UpdateServer(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

UpdateServer::~UpdateServer() {
  Stop();
}

bool UpdateServer::Start(std::string& error) {
  Impl& impl = *impl_;
  impl.server.set_keep_alive_timeout(kKeepAliveSeconds);
  impl.server.set_payload_max_length(kMaxUploadBytes);
  const std::string prefix(online::kUpdatePath);
  // The pattern also matches slashes and other unwanted names; the check in ServeFile turns those
  // into 404. Only the exact spelling of the list name goes to ServeList, and any other casing is
  // treated as an ordinary file name.
  impl.server.Get(prefix + "(.+)",
                  [&impl](const httplib::Request& request, httplib::Response& response) {
                    const std::string name = request.matches[1];
                    if (name == online::kUpListName) {
                      impl.ServeList(response);
                    } else {
                      impl.ServeFile(name, response);
                    }
                  });
  impl.server.Post(
      std::string(online::kUploadPath),
      [&impl](const httplib::Request& request, httplib::Response& response,
              const httplib::ContentReader& reader) { impl.Upload(request, response, reader); });
  // One request per connection: each one passes the gate's head time limit.
  impl.server.set_keep_alive_max_count(1);
  impl.server.set_logger(
      [&impl](const httplib::Request& request, const httplib::Response& response) {
        impl.Log(request, response);
      });

  // The HTTP server listens on loopback only; clients reach it through the gate.
  const int backendPort = impl.server.bind_to_any_port("127.0.0.1");
  if (backendPort <= 0) {
    error = "cannot listen on 127.0.0.1";
    return false;
  }
  GateOptions gate;
  gate.host = impl.options.host;
  gate.port = impl.options.port;
  gate.backendPort = backendPort;
  gate.maxPerClient = impl.options.maxConnectionsPerClient;
  gate.headerTime = impl.options.headerTimeLimit;
  impl.gate = std::make_unique<ConnectionGate>(gate);
  if (!impl.gate->Start(error)) {
    impl.port = -1;
    return false;
  }
  // Taken from the gate, not from the options, where 0 may stand for any free port.
  impl.port = impl.gate->Port();
  // Writes the first copy of the list at once; remembering its text lets ServeList skip the write
  // until the folder changes.
  if (impl.options.writeList) {
    std::lock_guard lock(impl.mutex);
    impl.listText = BuildUpList(impl.options.folder);
    (void)app::AtomicWriteFile(impl.options.folder / online::kUpListName, impl.listText);
  }
  // `impl` refers to the heap object behind impl_, which must outlive this thread; the destructor
  // sees to that by calling Stop(), which joins it.
  impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
  return true;
}

void UpdateServer::Stop() {
  // The flag goes first so that slow transfers give up; then the gate closes the client
  // connections, and only after the HTTP server has been told to stop is its thread joined, as the
  // join would wait for ever otherwise.
  impl_->stopping.store(true);
  if (impl_->gate) impl_->gate->Stop();
  impl_->server.stop();
  // The test covers a server that never started and a second call, such as the destructor's after
  // an explicit Stop().
  if (impl_->thread.joinable()) impl_->thread.join();
}

int UpdateServer::Port() const {
  // 0 before Start, and -1 after the gate failed to open.
  return impl_->port;
}

std::string UpdateServer::Address() const {
  return "http://" + impl_->options.host + ":" + std::to_string(impl_->port);
}

std::vector<std::string> UpdateServer::RequestLog() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::size_t UpdateServer::Served(std::string_view path) const {
  // Must have exactly the form that Log builds, since whole lines are compared; a GET answered
  // with 404 or a path in other casing is not counted.
  const std::string wanted = "GET " + std::string(path) + " 200";
  std::lock_guard lock(impl_->mutex);
  return static_cast<std::size_t>(std::count(impl_->log.begin(), impl_->log.end(), wanted));
}

void UpdateServer::SetLogger(std::function<void(const std::string&)> logger) {
  std::lock_guard lock(impl_->mutex);
  impl_->logger = std::move(logger);
}

std::string WriteNewKey(const std::filesystem::path& file, std::string& error) {
  online::KeyPair pair = online::NewSigningKeyPair();
  const std::string secret = online::ToHex(pair.secretKey) + "\n";
  sodium_memzero(pair.secretKey.data(), pair.secretKey.size());
  // Created for the owner alone, and never over an existing key.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = file.string() + ": " + std::strerror(errno);
    return {};
  }
  // A short write counts as a failure too, and close is checked because some file systems report a
  // write error only there. The public key is returned only after both succeeded, so the caller
  // can take an empty result as the sign of an error.
  const bool written =
      ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    error = file.string() + ": cannot be written";
    return {};
  }
  return online::ToHex(pair.publicKey);
}

bool SignInstaller(const std::filesystem::path& folder, const std::filesystem::path& keyFile,
                   std::string& error) {
  bool ok = false;
  const std::string keyText = ReadText(keyFile, ok);
  std::array<std::uint8_t, online::kSecretKeyBytes> key{};
  // Tests both steps at once: an unreadable file and one with the wrong content give the same
  // message, which names the expected number of digits, two for each key byte.
  if (!ok || !online::FromHex(keyText, key)) {
    error = keyFile.string() + ": not a secret key (" +
            std::to_string(2 * online::kSecretKeyBytes) + " hexadecimal digits)";
    return false;
  }
  const std::filesystem::path installer = folder / online::kInstallerName;
  const std::string program = ReadText(installer, ok);
  if (!ok) {
    error = installer.string() + ": cannot be read";
    return false;
  }
  // The signature covers the bytes read just above; whenever setup.exe is replaced it has to be
  // signed again, or the .sig beside it no longer matches.
  const auto signature = online::SignDetached(
      std::span(reinterpret_cast<const std::uint8_t*>(program.data()), program.size()), key);
  // The key is wiped as soon as the signature exists, before the write that may still fail and
  // return early.
  sodium_memzero(key.data(), key.size());
  if (const std::error_code written =
          app::AtomicWriteFile(folder / online::kInstallerSignatureName, signature)) {
    error = (folder / online::kInstallerSignatureName).string() + ": " + written.message();
    return false;
  }
  return true;
}

}  // namespace rct::updateserver
