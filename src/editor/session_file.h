#pragma once
// The remote being edited kept between runs of a scripting front end: a file
// of the learned-codes format (the header and every key record of the slots
// in use), read back whole, followed by the remote's history position when
// it has one (the 4 bytes "HPOS" and the position as int32), so that
// programming a remote restored from or added to the history does not store
// it a second time.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/current_remote.h"
#include "userdata/user_file.h"

namespace rct::editor {

// The file beside the program that holds the remote being edited.
inline constexpr std::string_view kEditedRemoteFile = "edited-remote.dat";

struct EditedRemote {
  device::TRemoteHeader header;
  std::array<device::TSrcKeyInfoItems, device::kMaxSlots> slotKeys;
  int historyPosition = -1;
};

// Reads a learned-codes file whole. Nothing when its version or size field
// is wrong or a key record runs past its end.
std::optional<EditedRemote> ParseEditedRemote(std::span<const std::uint8_t> bytes);
std::optional<EditedRemote> LoadEditedRemote(const std::filesystem::path& file);
userdata::WriteResult SaveEditedRemote(const std::filesystem::path& file,
                                       const device::TCurrCodeInfo& remote);

}  // namespace rct::editor
