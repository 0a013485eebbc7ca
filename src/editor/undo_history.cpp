/*
 * Keeps the states before and after edits on two stacks and turns them into a byte file and back.
 * Undo and Redo pop a state from one stack and push the caller's current one on the other, while
 * Recorded starts a new branch by emptying the redo side. AppendState and ParseState are mirror
 * images and must change together, along with kVersion. Reading is all or nothing: one bad length,
 * count or record rejects the whole history.
 */
#include "editor/undo_history.h"

#include <algorithm>
#include <system_error>

#include "app/atomic_file.h"
#include "app/byte_layout.h"

namespace rct::editor {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'R', 'C', 'T', 'U'};
constexpr std::uint32_t kVersion = 1;
// Magic, version and the two step counts, four bytes each.
constexpr std::size_t kFileHeader = 16;
// Far above what a hundred real states take (tens of kilobytes each).
constexpr std::uint64_t kMaxHistoryFileBytes = 64ULL << 20;

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.resize(out.size() + 4);
  app::StoreLe32(out.data() + out.size() - 4, v);
}

// Appends one state behind a length that is only known at the end: a zero holds its place and is
// overwritten last. Labels and selection are not written.
void AppendState(const EditState& state, std::vector<std::uint8_t>& out) {
  const std::size_t sizeAt = out.size();
  PutLe32(out, 0);
  device::TRemoteHeader header = state.header;
  const int slots = std::min<int>(header.slotCount, static_cast<int>(device::kMaxSlots));
  for (int s = 0; s < static_cast<int>(device::kMaxSlots); ++s) {
    const std::size_t n = s < slots ? state.slotKeys[static_cast<std::size_t>(s)].size() : 0;
    // The count is one byte in the file, so it stops at 255. The record loop below stops at the
    // same number; otherwise ParseState would read records the header does not announce.
    header.slots[static_cast<std::size_t>(s)].keyCount =
        static_cast<std::uint8_t>(std::min<std::size_t>(n, 255));
  }
  const auto h = device::SerialiseRemoteHeader(header);
  out.insert(out.end(), h.begin(), h.end());
  PutLe32(out, static_cast<std::uint32_t>(state.historyPosition));
  std::array<std::uint8_t, device::kKeyRecordSize> record{};
  for (int s = 0; s < slots; ++s) {
    const auto& keys = state.slotKeys[static_cast<std::size_t>(s)];
    for (std::size_t k = 0; k < keys.size() && k < 255; ++k) {
      device::WriteKeyRecord(keys[k], record);
      // Trailing zeros are left out: a record whose last non-zero byte has index 99 is stored with
      // n = 100, an all-zero one with n = 0.
      std::size_t n = record.size();
      while (n > 0 && record[n - 1] == 0) --n;
      out.resize(out.size() + 2);
      app::StoreLe16(out.data() + out.size() - 2, static_cast<std::uint16_t>(n));
      out.insert(out.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
  // The length leaves out its own four bytes. For a first state without keys, sizeAt is 16 and the
  // output ends at 828, which gives 808: the header's 804 and the position's 4.
  app::StoreLe32(out.data() + sizeAt, static_cast<std::uint32_t>(out.size() - sizeAt - 4));
}

// Expects the bytes of exactly one state, without the length in front. The views stay nullopt and
// the selection keeps its defaults.
std::optional<EditState> ParseState(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < device::kRemoteHeaderSize + 4) return std::nullopt;
  auto header = device::ParseRemoteHeader(bytes);
  if (!header) return std::nullopt;
  EditState state;
  state.header = *header;
  state.historyPosition =
      static_cast<std::int32_t>(app::LoadLe32(bytes.data() + device::kRemoteHeaderSize));
  std::size_t at = device::kRemoteHeaderSize + 4;
  std::array<std::uint8_t, device::kKeyRecordSize> record{};
  const int slots = std::min<int>(header->slotCount, static_cast<int>(device::kMaxSlots));
  for (int s = 0; s < slots; ++s) {
    const std::size_t count = header->slots[static_cast<std::size_t>(s)].keyCount;
    for (std::size_t k = 0; k < count; ++k) {
      // `at` never passes the end, so the unsigned subtraction cannot wrap; each check here has to
      // precede the step it covers.
      if (bytes.size() - at < 2) return std::nullopt;
      const std::size_t n = app::LoadLe16(bytes.data() + at);
      at += 2;
      if (n > record.size() || bytes.size() - at < n) return std::nullopt;
      // The buffer is reused, so a short record would otherwise keep the tail of the key before
      // it.
      record.fill(0);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, record.begin());
      at += n;
      auto key = device::ParseKeyRecord(record);
      if (!key) return std::nullopt;
      state.slotKeys[static_cast<std::size_t>(s)].push_back(std::move(*key));
    }
  }
  // Bytes left over mean that counts and records disagree.
  if (at != bytes.size()) return std::nullopt;
  return state;
}

}  // namespace

void UndoHistory::Recorded(EditState before) {
  undo_.push_back(std::move(before));
  while (undo_.size() > kUndoSteps) undo_.pop_front();
  redo_.clear();
}

// One step leaves undo_ and one enters redo_, so the total stays the same and no trimming is
// needed here. With nothing to undo, `current` is dropped and both stacks stay as they are.
std::optional<EditState> UndoHistory::Undo(EditState current) {
  if (undo_.empty()) return std::nullopt;
  EditState back = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(std::move(current));
  return back;
}

std::optional<EditState> UndoHistory::Redo(EditState current) {
  if (redo_.empty()) return std::nullopt;
  EditState forward = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(std::move(current));
  return forward;
}

void UndoHistory::Clear() {
  undo_.clear();
  redo_.clear();
}

std::vector<std::uint8_t> UndoHistory::Serialise() const {
  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  PutLe32(out, kVersion);
  PutLe32(out, static_cast<std::uint32_t>(undo_.size()));
  PutLe32(out, static_cast<std::uint32_t>(redo_.size()));
  for (const EditState& s : undo_) AppendState(s, out);
  for (const EditState& s : redo_) AppendState(s, out);
  return out;
}

std::optional<UndoHistory> UndoHistory::Parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFileHeader || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
    return std::nullopt;
  if (app::LoadLe32(bytes.data() + 4) != kVersion) return std::nullopt;
  const std::uint32_t undoCount = app::LoadLe32(bytes.data() + 8);
  const std::uint32_t redoCount = app::LoadLe32(bytes.data() + 12);
  // Also keeps the sum in the loop below at 200 at most, far from overflowing.
  if (undoCount > kUndoSteps || redoCount > kUndoSteps) return std::nullopt;
  UndoHistory history;
  std::size_t at = kFileHeader;
  for (std::uint32_t i = 0; i < undoCount + redoCount; ++i) {
    if (bytes.size() - at < 4) return std::nullopt;
    const std::size_t n = app::LoadLe32(bytes.data() + at);
    at += 4;
    // Compares with what is left instead of adding n to `at`, so a huge length cannot overflow.
    // With 3 undo and 2 redo steps, states 0 to 2 go to undo_, and 3 and 4 to redo_.
    if (bytes.size() - at < n) return std::nullopt;
    auto state = ParseState(bytes.subspan(at, n));
    if (!state) return std::nullopt;
    at += n;
    (i < undoCount ? history.undo_ : history.redo_).push_back(std::move(*state));
  }
  if (at != bytes.size()) return std::nullopt;
  return history;
}

// A file that cannot be read and one that does not parse both give nothing; the error code is not
// passed on.
std::optional<UndoHistory> LoadUndoHistory(const std::filesystem::path& file) {
  std::error_code error;
  const auto bytes = userdata::ReadUserFile(file, kMaxHistoryFileBytes, error);
  if (!bytes) return std::nullopt;
  return UndoHistory::Parse(*bytes);
}

userdata::WriteResult SaveUndoHistory(const std::filesystem::path& file,
                                      const UndoHistory& history) {
  return {app::AtomicWriteFile(file, history.Serialise())};
}

}  // namespace rct::editor
