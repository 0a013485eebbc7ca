// RemoteEditor, Undo and redo: the state before an edit, kept and restored.

#include <algorithm>
#include <utility>

#include "editor/remote_editor.h"

namespace rct::editor {

RemoteEditor::EditScope::EditScope(RemoteEditor& editor) : editor_(editor) {
  if (editor_.editDepth_++ == 0) editor_.editBefore_ = editor_.Capture();
}

RemoteEditor::EditScope::~EditScope() {
  if (--editor_.editDepth_ != 0 || !editor_.editBefore_) return;
  EditState before = std::move(*editor_.editBefore_);
  editor_.editBefore_.reset();
  // A remote without slots (before the first read) is no state to go back to.
  if (before.header.slotCount == 0 || before.SameRemote(editor_.Capture())) return;
  editor_.undo_.Recorded(std::move(before));
}

EditState RemoteEditor::Capture() const {
  EditState state;
  state.header = remote_.header;
  state.slotKeys = remote_.slotKeys;
  state.historyPosition = remote_.historyPosition;
  state.views = views_;
  state.currentSlot = currentSlot_;
  state.selectedRow = selectedRow_;
  return state;
}

void RemoteEditor::Restore(EditState state) {
  remote_.header = std::move(state.header);
  remote_.slotKeys = std::move(state.slotKeys);
  remote_.historyPosition = state.historyPosition;
  if (state.views) {
    views_ = *state.views;
  } else {
    for (int i = 0; i < kShownSlots; ++i) {
      LabelsFromSlot(i, LabelColour::kGreen);
      MutableView(i).enabled = i < SlotsInUse();
    }
  }
  currentSlot_ = std::clamp(state.currentSlot, 0, kShownSlots - 1);
  pendingKeyName_.reset();
  signalViewRow_ = 0;
  relearnRow_ = 0;
  keyRows_.clear();
  selectedRow_ = state.selectedRow;
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
}

bool RemoteEditor::Undo() {
  auto back = undo_.Undo(Capture());
  if (!back) return false;
  Restore(std::move(*back));
  return true;
}

bool RemoteEditor::Redo() {
  auto forward = undo_.Redo(Capture());
  if (!forward) return false;
  Restore(std::move(*forward));
  return true;
}

}  // namespace rct::editor
