/*
 * Lets a downloaded program run only after its detached signature checks out against the publisher
 * key text held by the launcher. Control goes from parsing the key, through reading both files
 * whole into memory, to the signature check, and only a verified result reaches the permission
 * change and the detached start. Every call into libsodium goes through one shared readiness check
 * first. The signing and hex helpers serve the side that makes keys and signatures.
 */
#include "online/installer.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "app/atomic_file.h"

namespace rct::online {
namespace {

// sodium_init() returns 0 the first time, 1 when already initialised and -1 on failure, hence the
// test for >= 0. The static runs it once, even with several threads, and a failure is remembered
// too.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Key texts come from files and settings: line breaks around them are blanks too.
std::string_view TrimSpace(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The span only views the string's memory, so the string must outlive it.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Starts `file` as a process of its own, detached from ours: an intermediate
// child starts a new session and forks the installer, then exits, so the
// installer is adopted by init and never waits as a zombie of ours. The
// intermediate child reports the installer's pid through one pipe; the
// installer reports a failed exec through another, which otherwise closes
// on exec.
bool StartDetached(const std::filesystem::path& file, pid_t* startedPid) {
  // Both pipes are close-on-exec, so the installer inherits neither. The parent must also close
  // its own write ends before reading, or its reads would never see end of file.
  int pidPipe[2];
  int execPipe[2];
  if (::pipe2(pidPipe, O_CLOEXEC) != 0) return false;
  if (::pipe2(execPipe, O_CLOEXEC) != 0) {
    ::close(pidPipe[0]);
    ::close(pidPipe[1]);
    return false;
  }
  // The path and argv are built before fork(), because allocating memory in the child is not
  // async-signal-safe.
  const std::string path = file.string();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};

  const pid_t middle = ::fork();
  if (middle == 0) {
    // Only async-signal-safe calls from here on.
    ::setsid();
    const pid_t installer = ::fork();
    if (installer == 0) {
      ::execv(path.c_str(), argv);
      // errno is saved at once, since write() may change it.
      const int error = errno;
      (void)!::write(execPipe[1], &error, sizeof error);
      ::_exit(127);
    }
    // If the second fork failed, nothing is written, and the parent reads end of file instead of a
    // pid.
    if (installer > 0) (void)!::write(pidPipe[1], &installer, sizeof installer);
    ::_exit(installer > 0 ? 0 : 1);
  }
  ::close(pidPipe[1]);
  ::close(execPipe[1]);
  bool started = false;
  pid_t installer = -1;
  if (middle > 0) {
    int status = 0;
    // Reaps the intermediate child, which exits right after its fork. Its pid message stays
    // buffered in the pipe, so reading it afterwards loses nothing.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    ssize_t got = 0;
    do {
      got = ::read(pidPipe[0], &installer, sizeof installer);
    } while (got < 0 && errno == EINTR);
    started = got == static_cast<ssize_t>(sizeof installer) && installer > 0;
    if (started) {
      int error = 0;
      do {
        // Blocks until the exec settles the matter: 0 bytes mean the write end was closed,
        // sizeof(int) bytes mean execv() failed.
        got = ::read(execPipe[0], &error, sizeof error);
      } while (got < 0 && errno == EINTR);
      started = got == 0;  // closed by a successful exec
    }
  }
  ::close(pidPipe[0]);
  ::close(execPipe[0]);
  // The caller's pid is left untouched on failure.
  if (started && startedPid != nullptr) *startedPid = installer;
  return started;
}

}  // namespace

std::string ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High nibble first: 0xA7 becomes "a7".
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

bool FromHex(std::string_view text, std::span<std::uint8_t> out) {
  text = TrimSpace(text);
  // A 32-byte key needs 64 digits; an odd number of digits can never match.
  if (text.size() != out.size() * 2) return false;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    // A bad digit stops the loop with the bytes before it already written, so `out` is meaningful
    // only when true is returned.
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

std::optional<PublicKey> ParsePublicKey(std::string_view text) {
  text = TrimSpace(text);
  PublicKey key{};
  // Hex and base64 cannot be confused: 32 bytes take 64 hex digits, but 43 base64 characters, or
  // 44 with padding.
  if (FromHex(text, key)) return key;
  if (!SodiumReady() || text.empty()) return std::nullopt;
  const std::string copy(text);
  for (const int variant :
       {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING}) {
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder reports where it stopped instead of failing on leftover
    // characters, so `end` must be compared with the end of the text. The length check refuses
    // keys shorter than 32 bytes.
    if (sodium_base642bin(key.data(), key.size(), copy.data(), copy.size(), nullptr, &length, &end,
                          variant) == 0 &&
        length == key.size() && end == copy.data() + copy.size()) {
      return key;
    }
  }
  return std::nullopt;
}

bool VerifyDetachedSignature(std::span<const std::uint8_t> message,
                             std::span<const std::uint8_t> signature, const PublicKey& key) {
  // The libsodium call takes no signature length and reads 64 bytes, so a shorter signature must
  // be turned away here.
  if (!SodiumReady() || signature.size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.data()) == 0;
}

InstallerResult InstallerLauncher::Verify(const std::filesystem::path& installer,
                                          const std::filesystem::path& signature) const {
  // The key comes first: without a usable one, neither file is read.
  const std::optional<PublicKey> key = ParsePublicKey(publisherKeyText_);
  if (!key) return InstallerResult::kNoPublisherKey;
  std::error_code error;
  const std::optional<std::string> program = app::ReadFileBytes(installer, error);
  const std::optional<std::string> sig = app::ReadFileBytes(signature, error);
  if (!program || !sig) return InstallerResult::kMissing;
  return VerifyDetachedSignature(Bytes(*program), Bytes(*sig), *key)
             ? InstallerResult::kVerified
             : InstallerResult::kBadSignature;
}

InstallerResult InstallerLauncher::VerifyAndStart(const std::filesystem::path& installer,
                                                  const std::filesystem::path& signature,
                                                  pid_t* pid) const {
  const InstallerResult verified = Verify(installer, signature);
  // Any other verdict goes back unchanged, before the file's mode is touched.
  if (verified != InstallerResult::kVerified) return verified;
  // A download is stored without execute permission; the owner gets it now.
  if (::chmod(installer.c_str(), S_IRWXU) != 0) return InstallerResult::kStartFailed;
  return StartDetached(installer, pid) ? InstallerResult::kStarted : InstallerResult::kStartFailed;
}

KeyPair NewSigningKeyPair() {
  KeyPair pair;
  if (SodiumReady()) crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
  return pair;
}

std::array<std::uint8_t, kSignatureBytes> SignDetached(
    std::span<const std::uint8_t> message, const std::array<std::uint8_t, kSecretKeyBytes>& key) {
  std::array<std::uint8_t, kSignatureBytes> signature{};
  if (SodiumReady()) {
    // The length output may be null because an Ed25519 signature always has 64 bytes.
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), key.data());
  }
  return signature;
}

}  // namespace rct::online
