#pragma once
// Starting a downloaded installer, only after it proved to come from the
// publisher: "setup.exe" is accompanied by "setup.exe.sig", a detached
// Ed25519 signature (64 bytes, as libsodium's crypto_sign_detached makes it)
// over the installer's bytes, checked against the publisher's public key from
// the settings ([Server] publisherKey). Without a key nothing is started.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rct::online {

inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSecretKeyBytes = 64;
inline constexpr std::size_t kSignatureBytes = 64;

using PublicKey = std::array<std::uint8_t, kPublicKeyBytes>;

// A public key written as 64 hexadecimal digits or as base64 (with or without
// padding); blanks around it are ignored. std::nullopt for anything else.
std::optional<PublicKey> ParsePublicKey(std::string_view text);

bool VerifyDetachedSignature(std::span<const std::uint8_t> message,
                             std::span<const std::uint8_t> signature, const PublicKey& key);

enum class InstallerResult {
  kStarted,
  kVerified,        // Verify() alone: the signature is good
  kNoPublisherKey,  // the settings hold no usable key: program updates are refused
  kMissing,         // the installer or its signature cannot be read
  kBadSignature,    // the signature does not verify: nothing runs
  kStartFailed,     // verified, but the process could not be started
};

class InstallerLauncher {
 public:
  explicit InstallerLauncher(std::string publisherKeyText)
      : publisherKeyText_(std::move(publisherKeyText)) {}

  // Reads the installer and its signature, verifies, and only then starts the
  // installer as a process of its own (made executable, detached from this
  // one, which may exit at once). `pid` receives the installer's process id.
  InstallerResult VerifyAndStart(const std::filesystem::path& installer,
                                 const std::filesystem::path& signature,
                                 pid_t* pid = nullptr) const;

  // The verification step alone: kVerified, or why not.
  InstallerResult Verify(const std::filesystem::path& installer,
                         const std::filesystem::path& signature) const;

 private:
  std::string publisherKeyText_;
};

// Signing, for the publisher's side (the update server's --sign): a new key
// pair, and the detached signature of a message with a secret key.
struct KeyPair {
  std::array<std::uint8_t, kPublicKeyBytes> publicKey{};
  std::array<std::uint8_t, kSecretKeyBytes> secretKey{};
};
KeyPair NewSigningKeyPair();
std::array<std::uint8_t, kSignatureBytes> SignDetached(
    std::span<const std::uint8_t> message, const std::array<std::uint8_t, kSecretKeyBytes>& key);
std::string ToHex(std::span<const std::uint8_t> bytes);
// Exactly 2 * out.size() hexadecimal digits (blanks around allowed) -> out.
bool FromHex(std::string_view text, std::span<std::uint8_t> out);

}  // namespace rct::online
