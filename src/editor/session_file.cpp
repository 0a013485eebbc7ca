#include "editor/session_file.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "app/atomic_file.h"
#include "userdata/learned_codes.h"

namespace rct::editor {

namespace {

constexpr std::array<std::uint8_t, 4> kPositionTag = {'H', 'P', 'O', 'S'};
constexpr std::size_t kPositionBytes = kPositionTag.size() + 4;
constexpr std::uint64_t kMaxFileBytes = userdata::kLearnedCodesHeaderSize +
                                        device::kMaxSlots * 255 * device::kKeyRecordSize +
                                        kPositionBytes;

}  // namespace

std::optional<EditedRemote> ParseEditedRemote(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < userdata::kLearnedCodesHeaderSize) return std::nullopt;
  if (app::LoadLe32(bytes.data()) != static_cast<std::uint32_t>(userdata::kLearnedCodesVersion))
    return std::nullopt;
  const std::uint32_t size = app::LoadLe32(bytes.data() + 4);
  int historyPosition = -1;
  if (size + kPositionBytes == bytes.size() &&
      std::equal(kPositionTag.begin(), kPositionTag.end(), bytes.begin() + size)) {
    historyPosition = userdata::LoadI32(bytes.data() + size + kPositionTag.size());
    bytes = bytes.first(size);
  }
  if (size != bytes.size()) return std::nullopt;
  auto header = device::ParseRemoteHeader(bytes.subspan(8));
  if (!header) return std::nullopt;
  EditedRemote remote;
  remote.header = *header;
  remote.historyPosition = historyPosition;
  std::size_t at = userdata::kLearnedCodesHeaderSize;
  const int slots = std::min<int>(header->slotCount, static_cast<int>(device::kMaxSlots));
  for (int s = 0; s < slots; ++s) {
    const std::size_t count = header->slots[static_cast<std::size_t>(s)].keyCount;
    for (std::size_t k = 0; k < count; ++k) {
      auto key = device::ParseKeyRecord(bytes.subspan(at));
      if (!key) return std::nullopt;
      remote.slotKeys[static_cast<std::size_t>(s)].push_back(std::move(*key));
      at += device::kKeyRecordSize;
    }
  }
  if (at != bytes.size()) return std::nullopt;
  return remote;
}

std::optional<EditedRemote> LoadEditedRemote(const std::filesystem::path& file) {
  std::error_code error;
  const auto bytes = userdata::ReadUserFile(file, kMaxFileBytes, error);
  if (!bytes) return std::nullopt;
  return ParseEditedRemote(*bytes);
}

userdata::WriteResult SaveEditedRemote(const std::filesystem::path& file,
                                       const device::TCurrCodeInfo& remote) {
  auto bytes = userdata::BuildLearnedCodes(remote);
  if (!bytes) return {std::make_error_code(std::errc::invalid_argument)};
  if (remote.historyPosition >= 0) {
    bytes->insert(bytes->end(), kPositionTag.begin(), kPositionTag.end());
    bytes->resize(bytes->size() + 4);
    app::StoreLe32(bytes->data() + bytes->size() - 4,
                   static_cast<std::uint32_t>(remote.historyPosition));
  }
  return {app::AtomicWriteFile(file, *bytes)};
}

}  // namespace rct::editor
