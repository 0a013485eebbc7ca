/*
 * Sends a slot's IR text to the server in one blocking POST and sorts the answer into accepted,
 * not accepted or error.
 */
#include "online/upload.h"

#include "app/settings.h"
#include "online/http_client.h"
#include "online/server_settings.h"

namespace rct::online {

UploadResult UploadSlotCodes(const app::AppPaths& paths, std::span<const std::uint8_t> irText,
                             std::string_view user, std::string_view password,
                             const UploadOptions& options) {
  const app::Settings settings(paths);
  HttpOptions http = ClientOptions(settings);
  // The shared client options supply proxy and certificates; timeouts and account are set for this
  // upload.
  http.readTimeoutMs = options.readTimeoutMs;
  http.connectTimeoutMs = options.connectTimeoutMs;
  http.basicAuth = true;
  http.user = std::string(user);
  http.password = std::string(password);
  HttpClient client(std::move(http));
  const HttpResponse response =
      client.Post(ServerSettings::Read(settings).UploadUrl(), irText, kUploadContentType);

  UploadResult result;
  if (!response.ok()) {
    result.status = UploadStatus::kError;
    result.error = response.errorText;
  } else {
    // The body must match exactly: "ok" followed by a line break is not accepted. The error text
    // stays empty in both cases.
    result.status =
        response.BodyText() == "ok" ? UploadStatus::kAccepted : UploadStatus::kNotAccepted;
  }
  return result;
}

}  // namespace rct::online
