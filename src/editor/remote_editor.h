#pragma once
// The remote editor: everything the main window decides about the four
// device slots, without the window. It keeps the remote being edited
// (TCurrCodeInfo), the slot labels, the key grid and the learning state, and
// turns each user action into a result the window shows.
//
//   fill a slot        from a catalogue model, a code number typed in, an own
//                      database entry, or the test codes ("TEST")
//   Identify           the bytes read from the remote rebuild the slots
//   Program            the checks before writing, the image, and what a
//                      confirmed write leaves behind (learned.dat, History.dat)
//   learning           a learned signal is identified and put on the
//                      selected key; keys are moved, cleared and named
//   files, database    IR text files, the own database, the upload checks
//
// Each part has its own file: remote_editor.cpp (window state), _slots,
// _identify, _program (Program, history and Verify), _keys (key grid,
// learning, copy and paste), _files (IR files and the own database) and
// _undo.
//
// Transfers themselves are not run here: Program returns the image to write
// (ProgramRun takes it through the write), and the caller hands the bytes it
// read to OnReadImage (RemoteLink runs the transfers).

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.h"
#include "device/current_remote.h"
#include "device/memory_layout.h"
#include "editor/catalogue_browser.h"
#include "editor/editor_types.h"
#include "editor/undo_history.h"
#include "userdata/ir_text.h"
#include "waveform/identification.h"
#include "waveform/ir_decoding.h"

namespace rct::editor {

// What the remote-information dialog gives back.
struct RemoteInfo {
  std::string deviceType;
  std::string brand;
  std::string model;
};

// The dialog's "Ok" check: message 11, 12 or 13 (caption message 10) when a
// field is missing; nothing when the information may be stored.
std::optional<Notice> CheckRemoteInfo(const RemoteInfo& info);

// The Program button's decision. When it may go ahead it holds the image
// compiled for it: that image, and no later one, is what gets written.
struct [[nodiscard]] ProgramDecision {
  bool write = false;           // `image` is to be written
  std::vector<Notice> notices;  // why not
  std::size_t imageSize = 0;    // also when the image was too large to send
  std::vector<std::uint8_t> image;
};

// The file name of the learned-codes file, the history and the own database
// under the application folder.
struct EditorFiles {
  std::filesystem::path learnedCodes;
  std::filesystem::path history;
  std::filesystem::path myDatabase;
};

class RemoteEditor {
 public:
  // `context` must have been started (data files loaded). The key layout
  // template is loaded from its data folder; the number of slots stays 0
  // until the remote has been read (OnReadImage) or slots are restored.
  explicit RemoteEditor(context::AppContext& context);

  // False when the key layout template could not be loaded; nothing else
  // works without it.
  bool TemplateLoaded() const { return templateLoaded_; }

  context::AppContext& Context() { return context_; }
  device::TCurrCodeInfo& Remote() { return remote_; }
  const device::TCurrCodeInfo& Remote() const { return remote_; }
  CatalogueBrowser& Browser() { return browser_; }
  const CatalogueBrowser& Browser() const { return browser_; }
  const EditorFiles& Files() const { return files_; }

  // ----- window state -----------------------------------------------------
  EditorMode Mode() const { return mode_; }
  void SetMode(EditorMode mode);
  int CurrentSlot() const { return currentSlot_; }
  void SelectSlot(int slot);
  int SlotsInUse() const { return std::min(remote_.SlotsInUse(), kShownSlots); }
  bool SlotExists(int slot) const { return slot >= 0 && slot < SlotsInUse(); }
  // The slot's labels and code field as drawn, with the slot's device type,
  // origin and key counts as the remote record holds them now.
  const SlotView& View(int slot) const;
  const TitleLines& Lines() const { return lines_; }
  // A slot button clicked: the slot is selected and named in the title.
  void SlotButtonClicked(int slot);
  // A code field entered or clicked: as a slot button, with the hint of message 51.
  void CodeFieldEntered(int slot);
  // Focus entered a part of the catalogue panel: the hint explains it
  // (messages 52 to 56); the title stays.
  void PanelEntered(PanelPart part);
  // After a language change the lines start afresh: the transfer's title and
  // hint while the transfer window is shown (`transferWriting` true for a
  // write, false for a read), else the current slot's name and the first hint.
  void ResetLines(std::optional<bool> transferWriting);
  std::int32_t LastChosenProtocol() const { return lastChosenProtocol_; }

  // ----- filling slots ----------------------------------------------------
  bool FillFromModel(int modelIndex, int slot);
  bool FillFromCodeIndex(int codeIndex, int slot);
  bool FillFromMyDatabase(int entryIndex, int slot);
  // Key index of a key-data key number, or -1.
  int KeyIndexOfKeyNumber(int keyNumber) const;

  // The code field of `slot` was changed by the user to `text`.
  ActionResult CodeFieldChanged(int slot, std::string_view text, Answer replaceLearned = {});
  // True when the slot holds keys the user learned (its origin, or a key with
  // a learned signal): replacing them asks first.
  bool SlotHoldsLearnedKeys(int slot) const;
  // A model of the model grid chosen for `slot` (double-click or popup).
  ActionResult ChooseModel(int slot, int modelIndex, Answer replaceLearned = {});

  // ----- Identify and Program ----------------------------------------------
  // Identify pressed: the title and hint lines of a read (messages 3 and 1).
  void BeginIdentify();
  // The bytes of a successful read (44 fixed bytes, then the second and third
  // address runs); `readDataOffset` as the transfer reports it.
  ActionResult OnReadImage(std::span<const std::uint8_t> data, std::int32_t readDataOffset);
  // Sets the number of slots as a successful read does, without reading
  // (for a remote that holds nothing yet).
  void ResetSlots(int slotCount);

  // Takes over a remote kept elsewhere (a front end's file between runs):
  // header and keys, labels from the slot fields; the template stays.
  void AdoptRemote(const device::TRemoteHeader& header,
                   const std::array<device::TSrcKeyInfoItems, device::kMaxSlots>& slotKeys);

  ProgramDecision Program();
  // After the remote confirmed the write of `image` (the decision's): the
  // image to verify against, learned.dat and the history. Not done (with the
  // error notices) when either file could not be written.
  ActionResult OnProgramWritten(std::span<const std::uint8_t> image);

  // The items of the "History" submenu, from the history file.
  std::vector<HistoryMenuEntry> HistoryMenu() const;
  // History entry `entry` restored; nothing happens while a transfer is shown.
  // Asks first when a slot holds learned keys.
  ActionResult RestoreHistory(int entry, bool progressVisible = false, Answer replace = {});

  // ----- learning and key edits -------------------------------------------
  const std::vector<KeyRow>& KeyRows() const { return keyRows_; }
  void FillKeyGrid();
  int SelectedRow() const { return selectedRow_; }  // from 1; 0 = none
  void SelectRow(int row);

  // A learned signal from the remote (durations in tenths of a microsecond).
  // A key that holds a code or a learned signal is replaced only when the
  // user says so (`replaceKey`), or when it is the key chosen for re-learning.
  ActionResult OnLearnedSignal(std::span<const std::int32_t> durationsTenthsUs,
                               std::int32_t carrierHz, Answer replaceKey = {});
  // What learning mode waits for: the key of the selected row of an existing
  // slot, and whether the user asked to learn it again.
  struct LearningTarget {
    bool waiting = false;
    int row = 0;          // from 1
    std::string keyName;  // the template's name of the key (or its own name)
    bool relearn = false;
  };
  LearningTarget Target() const;
  // Re-learn: the selected key takes the next learned signal without asking.
  bool RelearnSelected();
  // The row whose signal the signal view shows: the key learned last until
  // the user selects a row, else the selected row.
  int SignalViewRow() const { return signalViewRow_ > 0 ? signalViewRow_ : selectedRow_; }
  // Puts protocol `protocolIndex` with the decoded values on the selected key.
  bool AssignIdentifiedProtocol(std::int32_t protocolIndex, const protocol::TTrueParaArray& values);

  bool CanMoveUp(bool progressVisible = false) const;
  bool CanMoveDown(bool progressVisible = false) const;
  bool CanDeleteKey(bool progressVisible = false) const;
  bool MoveUp();
  bool MoveDown();
  // Delete asks first when the key holds a learned signal.
  ActionResult DeleteKey(Answer confirmed);
  bool DeleteKey() { return DeleteKey(Answer(true)).done; }

  // Copy and paste of a whole key (code, learned signal, own name), also
  // from one slot into another; the key keeps the key number of its row.
  bool CopyKey();
  bool CanPasteKey(bool progressVisible = false) const;
  const std::optional<device::TSrcKeyInfoItem>& CopiedKey() const { return copiedKey_; }
  ActionResult PasteKey(Answer replaceLearned = {});
  // A code entered by hand on the selected key: a protocol of the library by
  // name and its settable parameter values in order (missing ones 0). A
  // learned signal on the key goes (after a question).
  ActionResult SetKeyCode(std::string_view protocolName, const std::vector<std::int64_t>& values,
                          Answer replaceLearned = {});
  // The selected row can take a pasted key or a code by hand.
  bool CanEditSelectedKey() const { return KeyRowUsable(selectedRow_ - 1); }

  // ----- undo and redo ----------------------------------------------------
  bool CanUndo() const { return undo_.CanUndo(); }
  bool CanRedo() const { return undo_.CanRedo(); }
  bool Undo();
  bool Redo();
  const UndoHistory& History() const { return undo_; }
  // Takes over steps kept elsewhere (a front end's file between runs).
  void AdoptHistory(UndoHistory history) { undo_ = std::move(history); }

  // ----- verify ------------------------------------------------------------
  // Whether an image was written in this run, to compare a read-back with.
  bool CanVerify() const { return written_.has_value(); }
  // Compares what was read from the remote with the image written last and
  // the slots it was built from: done when the remote holds exactly that;
  // otherwise a notice names the first slot (and key) that differs.
  ActionResult VerifyProgrammed(std::span<const std::uint8_t> data, std::int32_t readDataOffset);
  // Stores `name` (12 characters kept) as the custom name of the key on `row`.
  bool SetCustomKeyName(int row, std::string_view name);
  // A custom-name cell being edited: its text so far. The pending text is
  // stored into the selected row's key before a slot button or a mode change
  // takes effect; EndKeyNameEdit stores it into `row` and ends the edit.
  void EditKeyName(std::string_view text) { pendingKeyName_ = std::string(text); }
  bool KeyNameEditPending() const { return pendingKeyName_.has_value(); }
  bool EndKeyNameEdit(int row);

  // ----- files and the own database ---------------------------------------
  // Stores the remote information into the current slot and its labels.
  void ApplyRemoteInfo(const RemoteInfo& info);
  // Save to IR file: own format (".txt") or the ".ir" signal format by the
  // extension of `file`. `info` nullopt: the dialog was cancelled.
  ActionResult SaveToIrFile(const std::filesystem::path& file,
                            const std::optional<RemoteInfo>& info);
  ActionResult OpenFromIrFile(const std::filesystem::path& file, userdata::IrFileFilter filter,
                              Answer replaceLearned = {});
  // The checks before an upload (messages 20 and 23); done when it may go.
  ActionResult CheckUpload() const;
  // What an upload sends: the own-format IR text of the current slot (empty
  // when the slot does not exist).
  std::string UploadText() const;
  ActionResult AddToMyDatabase(const std::optional<RemoteInfo>& info, Answer overwrite = {});
  // Delete remote of the own-database view: the model `modelIndex` of the view.
  ActionResult DeleteRemote(int modelIndex, Answer confirmed = {});

 private:
  // Keeps the state before an edit; the outermost scope of nested edits
  // records it for Undo when the edit changed the remote.
  class EditScope {
   public:
    explicit EditScope(RemoteEditor& editor);
    ~EditScope();
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

   private:
    RemoteEditor& editor_;
  };
  EditState Capture() const;
  void Restore(EditState state);
  std::string KeyLabel(int row) const;

  device::TSlotInfo& SlotInfo(int slot) {
    return remote_.header.slots[static_cast<std::size_t>(slot)];
  }
  device::TSrcKeyInfoItems& Keys(int slot) {
    return remote_.slotKeys[static_cast<std::size_t>(slot)];
  }
  SlotView& MutableView(int slot) { return views_[static_cast<std::size_t>(slot)]; }
  bool KeysFromKeyData(int codeIndex, int slot);
  void EmptySlot(int slot);
  // Brand and model labels from the slot's fields; the code number field emptied.
  void NamesFromSlot(int slot);
  void LabelsFromSlot(int slot, LabelColour colour);
  // The checks before the current slot goes to a file or the own database:
  // true when it has coded keys and `info` was given, which is then applied.
  bool BeginSlotExport(const std::optional<RemoteInfo>& info, ActionResult& result);
  void RestoreOlderLayout(const device::OlderReadHeader& older, ActionResult& result);
  void RestoreCurrentLayout(const device::ReadResult& read, ActionResult& result);
  // Every slot holds at least as many coded keys as the read header counts.
  bool HasNoUnreadKeys(const device::ImageHeader& header) const;
  void MakeOwnAfterEdit();
  bool KeyExists(int k) const;
  bool KeyRowUsable(int k) const;
  void EnsureSlotKeys();
  int KeyCount() const;
  void RebuildOwnDatabaseViewIfShown();
  void StorePendingKeyName();

  context::AppContext& context_;
  EditorFiles files_;
  device::TCurrCodeInfo remote_;
  bool templateLoaded_ = false;
  CatalogueBrowser browser_;
  waveform::SignalIdentifier identifier_;
  waveform::TIRDecoding synthesiser_;

  EditorMode mode_ = EditorMode::kTools;
  int currentSlot_ = 0;
  // The label part is kept by the actions; the rest is refreshed by View().
  mutable std::array<SlotView, kShownSlots> views_{};
  std::int32_t lastChosenProtocol_ = -1;
  TitleLines lines_;
  std::optional<std::string> pendingKeyName_;
  std::vector<KeyRow> keyRows_;
  int selectedRow_ = 0;
  int signalViewRow_ = 0;
  int relearnRow_ = 0;  // the row (of the current slot) to learn again, 0 = none
  std::optional<device::TSrcKeyInfoItem> copiedKey_;
  UndoHistory undo_;
  int editDepth_ = 0;
  std::optional<EditState> editBefore_;
  // What the last confirmed write put into the remote.
  struct Written {
    std::vector<std::uint8_t> image;
    EditState state;
  };
  std::optional<Written> written_;
};

}  // namespace rct::editor
