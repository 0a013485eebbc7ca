/*
 * Works out which main-window actions are enabled or shown from the editor's state and two window
 * facts, changing neither. Shared conditions (no progress window, slots in use, mode, current
 * slot) are read once and combined for each action. Moving, deleting, pasting, undo, redo and
 * verify also ask the editor's own predicates.
 */
#include "editor/enabling.h"

#include <algorithm>

#include "device/key_layout.h"

namespace rct::editor {

EnabledActions ComputeEnabledActions(const RemoteEditor& editor, const EnablingInputs& inputs) {
  EnabledActions a;
  const bool idle = !inputs.progressVisible;
  const bool slots = editor.SlotsInUse() > 0;
  const EditorMode mode = editor.Mode();
  const int slot = editor.CurrentSlot();
  const bool learning = mode == EditorMode::kLearning;

  a.saveToIrFile = learning && slots && idle;
  a.openFromIrFile = a.saveToIrFile;
  // SlotExists comes before the header access, so a slot number that names no slot never indexes
  // the slots array.
  a.upload = learning && slots && idle && editor.SlotExists(slot) &&
             editor.Remote().header.slots[static_cast<std::size_t>(slot)].origin ==
                 device::SlotOrigin::kLearned;
  a.addToMyDatabase = editor.SlotExists(slot) && mode != EditorMode::kCatalogue &&
                      device::CountCodedKeysOfSlot(editor.Remote(), slot) > 0 && idle;
  a.sysDatabase = mode == EditorMode::kTools && slots && idle;
  a.myDatabase = a.sysDatabase;
  a.deleteRemote = editor.Browser().OwnDatabaseView() && inputs.modelRowSelected && idle;
  a.history = idle && mode != EditorMode::kCatalogue;
  a.keyActionsShown = learning;
  a.moveUp = editor.CanMoveUp(inputs.progressVisible);
  a.moveDown = editor.CanMoveDown(inputs.progressVisible);
  a.deleteKey = editor.CanDeleteKey(inputs.progressVisible);
  a.undo = idle && editor.CanUndo();
  a.redo = idle && editor.CanRedo();
  const int k = editor.SelectedRow() - 1;
  // The reference is bound before the slot is checked, so -1 is raised to 0 here; cast directly it
  // would become a huge index. The keys are looked at only after SlotExists agrees.
  const auto& keys = editor.Remote().slotKeys[static_cast<std::size_t>(std::max(slot, 0))];
  // Grid rows run one ahead of key indices: row 1 is key 0, while row 0 gives k = -1 and leaves
  // copyKey false.
  if (learning && editor.SlotExists(slot) && k >= 0 && static_cast<std::size_t>(k) < keys.size()) {
    const device::TSrcKeyInfoItem& key = keys[static_cast<std::size_t>(k)];
    a.copyKey = idle && (key.IsCoded() || key.IsLearned());
  }
  const bool keyShown = learning && editor.CanEditSelectedKey();
  a.pasteKey = learning && editor.CanPasteKey(inputs.progressVisible);
  a.keyCode = keyShown && idle;
  a.relearn = keyShown && idle;
  a.verify = idle && slots && mode != EditorMode::kCatalogue && editor.CanVerify();
  a.program = slots;
  a.identify = mode != EditorMode::kCatalogue;
  a.cataloguePanel = mode == EditorMode::kCatalogue || slots;
  a.importIrFiles = idle;
  a.deleteRemoteShown = editor.Browser().OwnDatabaseView();
  for (int s = 0; s < kShownSlots; ++s)
    a.modelPopupSlot[static_cast<std::size_t>(s)] =
        editor.SlotExists(s) && mode == EditorMode::kTools;
  a.remoteNameShown = slots && mode == EditorMode::kTools;
  a.keyGrid = slots;
  a.listen = learning && slots && idle;
  return a;
}

}  // namespace rct::editor
