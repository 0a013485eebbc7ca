// The upload of a learned remote.

#include "online/upload.h"

#include <gtest/gtest.h>

#include "online/server_settings.h"
#include "online_fixture.h"

namespace rct::online {
namespace {

using test::AppHome;
using test::Publisher;

constexpr std::string_view kIrText = "[Remote]\r\nName=Test\r\n";

// Settings are read anew on each call, so a Set between two calls takes effect. The server address
// is not an argument; it reaches the upload through the home's paths. Timeouts of one second keep
// a failing case short.
UploadResult Upload(const AppHome& home) {
  const ServerSettings server = ServerSettings::Read(home.Settings());
  UploadOptions options;
  options.readTimeoutMs = 1000;
  options.connectTimeoutMs = 1000;
  return UploadSlotCodes(
      home.Paths(),
      std::span(reinterpret_cast<const std::uint8_t*>(kIrText.data()), kIrText.size()),
      server.uploadUser, server.uploadPassword, options);
}

// Works before anything was uploaded: if the folder cannot be opened, the error overload yields an
// end iterator and the result is empty. Directory order is unspecified, so compare contents only
// where one file is expected.
std::vector<std::string> Uploads(const Publisher& publisher) {
  std::vector<std::string> bodies;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(publisher.Folder() / "uploads", error)) {
    bodies.push_back(rct::test::ReadFile(entry.path()));
  }
  return bodies;
}

TEST(UploadSlotCodes, TheDefaultAccountIsAcceptedWhereTheServerAllowsIt) {
  Publisher publisher;
  publisher.Put("publish.ini", "[Upload]\r\nallowEmptyPassword=1\r\n");
  // No user or password is set here, so the account sent is the one the settings give by default.
  AppHome home;
  home.PointAt(publisher.Address());
  const UploadResult result = Upload(home);
  EXPECT_EQ(result.status, UploadStatus::kAccepted) << result.error;
  // Checks both that exactly one file was stored and that its bytes are unchanged.
  EXPECT_EQ(Uploads(publisher), std::vector<std::string>{std::string(kIrText)});
}

TEST(UploadSlotCodes, AWrongPasswordIsAnHttpError) {
  Publisher publisher;
  publisher.Put("publish.ini", "[Upload]\r\nuser=rct\r\npassword=s3cret\r\n");
  AppHome home;
  home.PointAt(publisher.Address());
  home.Set("Server", "password", "guess");
  const UploadResult wrong = Upload(home);
  EXPECT_EQ(wrong.status, UploadStatus::kError);
  EXPECT_NE(wrong.error.find("401"), std::string::npos) << wrong.error;
  EXPECT_TRUE(Uploads(publisher).empty());

  home.Set("Server", "password", "s3cret");
  EXPECT_TRUE(Upload(home).accepted());
}

TEST(UploadSlotCodes, OnlyALowerCaseOkIsAcceptance) {
  // Each answer is a successful HTTP reply, so only the body decides.
  for (const std::string answer : {"OK", "ok\n", " ok", ""}) {
    test::LocalServer server;
    server.Http().Post("/uprawData", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(answer, "text/plain");
    });
    server.Start();
    AppHome home;
    home.PointAt(server.Address());
    EXPECT_EQ(Upload(home).status, UploadStatus::kNotAccepted) << answer;
  }
  // With no server at all the outcome is kError with a text, not kNotAccepted.
  AppHome home;
  home.PointAt(test::UnusedAddress());
  const UploadResult unreachable = Upload(home);
  EXPECT_EQ(unreachable.status, UploadStatus::kError);
  EXPECT_FALSE(unreachable.error.empty());
}

}  // namespace
}  // namespace rct::online
