#pragma once
// Which actions of the main window are enabled, as one function of the
// editor's state (evaluated whenever the application is idle).

#include <array>

#include "editor/remote_editor.h"

namespace rct::editor {

// What the editor does not know itself.
struct EnablingInputs {
  bool progressVisible = false;   // the progress window is shown
  bool modelRowSelected = false;  // a row of the model grid is selected
};

struct EnabledActions {
  bool saveToIrFile = false;
  bool openFromIrFile = false;
  bool upload = false;
  bool addToMyDatabase = false;
  bool sysDatabase = false;  // "Sys Database" and "My Database"
  bool myDatabase = false;
  bool deleteRemote = false;  // model-grid popup "Delete"
  bool history = false;       // the history entries
  bool moveUp = false;
  bool moveDown = false;
  bool deleteKey = false;
  bool keyActionsShown = false;  // Move up / Move down / Delete shown (learning mode)
  bool undo = false;             // Edit menu
  bool redo = false;
  bool copyKey = false;
  bool pasteKey = false;
  bool keyCode = false;  // a key's code entered by hand
  bool relearn = false;
  bool verify = false;          // read the remote back and compare with the last write
  bool program = false;         // the Program button
  bool identify = false;        // the Identify button (no remote in catalogue mode)
  bool cataloguePanel = false;  // type filter, brand filter, brand list, model grid, search
  bool importIrFiles = false;
  bool deleteRemoteShown = false;  // the model-grid pop-up's "Delete" (own-database view)
  // The model-grid pop-up's item for each slot: an existing slot, tools mode.
  std::array<bool, kShownSlots> modelPopupSlot{};
  bool remoteNameShown = false;  // the remote's name under its picture
  bool keyGrid = false;          // the key grid takes input
  // Learned signals are listened for: learning mode, slots to put them on,
  // and no transfer (the remote's reports belong to the transfer then).
  bool listen = false;

  friend bool operator==(const EnabledActions&, const EnabledActions&) = default;
};

EnabledActions ComputeEnabledActions(const RemoteEditor& editor, const EnablingInputs& inputs);

}  // namespace rct::editor
