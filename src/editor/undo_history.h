#pragma once
// Undo and redo of the remote being edited. Every edit of the remote (a slot
// filled or emptied, a key learned, moved, deleted, named, pasted or coded by
// hand, a file opened, a history entry restored, a read-back) keeps the state
// before it; Undo goes back one edit and Redo forward again, until a new
// edit drops what could be redone. At most kUndoSteps edits are kept.
//
// A scripting front end keeps the steps between its runs in a file beside
// the remote being edited ("edited-remote.undo"), little-endian:
//
//   0  "RCTU"   4  u32 version 1   8  u32 undo steps U   12  u32 redo steps R
//   16 U + R states, oldest undo step first, then the redo steps, the next
//      one to redo last; each state:
//        u32 byte count of the rest of the state
//        804    the remote header (per-slot key counts = key array lengths)
//        i32    history position
//        for each slot in use, each key record as u16 n and the record's
//        first n bytes (the rest of its 12583 bytes are zero)

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "device/current_remote.h"
#include "editor/editor_types.h"
#include "userdata/user_file.h"

namespace rct::editor {

inline constexpr std::size_t kUndoSteps = 100;
inline constexpr std::string_view kUndoFile = "edited-remote.undo";

// One state of the remote being edited, with what the window showed of it.
struct EditState {
  device::TRemoteHeader header;
  std::array<device::TSrcKeyInfoItems, device::kMaxSlots> slotKeys;
  std::int32_t historyPosition = -1;
  // The slot labels; nullopt for a state read from a file, whose labels are
  // made from the slot fields again.
  std::optional<std::array<SlotView, kShownSlots>> views;
  int currentSlot = 0;
  int selectedRow = 0;

  // The remote itself is the same (labels and selection aside).
  bool SameRemote(const EditState& other) const {
    return header == other.header && slotKeys == other.slotKeys &&
           historyPosition == other.historyPosition;
  }
};

class UndoHistory {
 public:
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  std::size_t UndoSteps() const { return undo_.size(); }
  std::size_t RedoSteps() const { return redo_.size(); }

  // An edit changed the remote from `before`: it can be undone, and nothing
  // can be redone any more. The oldest step goes beyond kUndoSteps.
  void Recorded(EditState before);
  // The state to go back to, with `current` kept for Redo; nothing when
  // there is nothing to undo.
  std::optional<EditState> Undo(EditState current);
  std::optional<EditState> Redo(EditState current);
  void Clear();

  // The file form above; nothing from bytes that are not a whole such file.
  std::vector<std::uint8_t> Serialise() const;
  static std::optional<UndoHistory> Parse(std::span<const std::uint8_t> bytes);

 private:
  std::deque<EditState> undo_;  // oldest first
  std::deque<EditState> redo_;  // next to redo last
};

std::optional<UndoHistory> LoadUndoHistory(const std::filesystem::path& file);
userdata::WriteResult SaveUndoHistory(const std::filesystem::path& file,
                                      const UndoHistory& history);

}  // namespace rct::editor
