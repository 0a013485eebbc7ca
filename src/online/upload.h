#pragma once
// Upload of a learned remote: the IR text of a slot (the caller prepares the
// bytes) is POSTed with HTTP basic authentication to the server address +
// "/uprawData"; the server takes it when it answers exactly "ok".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/app_paths.h"

namespace rct::online {

inline constexpr int kUploadReadTimeoutMs = 4000;
inline constexpr int kMsgUploadAccepted = 24;
inline constexpr std::string_view kUploadContentType = "text/plain";

struct UploadOptions {
  int readTimeoutMs = kUploadReadTimeoutMs;
  int connectTimeoutMs = kUploadReadTimeoutMs;
};

enum class UploadStatus {
  kAccepted,     // the answer was exactly "ok"
  kNotAccepted,  // any other answer: nothing is shown
  kError,        // no connection, timeout or HTTP error status: `error` is for the user
};

struct [[nodiscard]] UploadResult {
  UploadStatus status = UploadStatus::kError;
  std::string error;
  bool accepted() const { return status == UploadStatus::kAccepted; }
};

// The server address and the proxy are read from the settings now; `user` and
// `password` are the upload account ([Server] user and password).
UploadResult UploadSlotCodes(const app::AppPaths& paths, std::span<const std::uint8_t> irText,
                             std::string_view user, std::string_view password,
                             const UploadOptions& options = {});

}  // namespace rct::online
