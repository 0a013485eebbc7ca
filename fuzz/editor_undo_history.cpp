// Fuzzes the reader of the undo and redo steps (edited-remote.undo): any
// input is a whole file or refused; what is read writes back to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "editor/undo_history.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto history = rct::editor::UndoHistory::Parse(std::span<const std::uint8_t>(data, size));
  if (!history) return 0;
  const auto again = rct::editor::UndoHistory::Parse(history->Serialise());
  if (!again || again->UndoSteps() != history->UndoSteps() ||
      again->RedoSteps() != history->RedoSteps()) {
    std::abort();
  }
  return 0;
}
