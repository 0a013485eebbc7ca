// RemoteEditor, Files and the own database: IR text files, own-database entries, the
// upload checks.

#include "device/key_layout.h"
#include "editor/remote_editor.h"
#include "editor/remote_editor_parts.h"
#include "userdata/ir_slot.h"
#include "userdata/my_database.h"

namespace rct::editor {

using namespace parts;

void RemoteEditor::ApplyRemoteInfo(const RemoteInfo& info) {
  // Opened before the first change so that the state before the edit can be kept for Undo; inside
  // another edit it nests and the outermost scope does the recording.
  EditScope scope(*this);
  if (!SlotExists(currentSlot_)) return;
  device::TSlotInfo& slot = SlotInfo(currentSlot_);
  slot.deviceType = info.deviceType;
  slot.brand = info.brand;
  slot.model = info.model;
  // Reads the labels back from the slot, so the view shows the text as the fields hold it.
  NamesFromSlot(currentSlot_);
}

// The order of the checks decides what the user sees: a slot that does not exist ends silently, a
// slot without coded keys gives a message even when `info` is absent, and a cancelled dialog ends
// silently. On success the information is already in the slot, so it stays there even if the
// caller's write then fails.
bool RemoteEditor::BeginSlotExport(const std::optional<RemoteInfo>& info, ActionResult& result) {
  if (!SlotExists(currentSlot_)) return false;
  if (device::CountCodedKeysOfSlot(remote_, currentSlot_) == 0) {
    result.notices.push_back(Info(msg::kNothingToSave));
    return false;
  }
  if (!info) return false;
  ApplyRemoteInfo(*info);
  return true;
}

ActionResult RemoteEditor::SaveToIrFile(const std::filesystem::path& file,
                                        const std::optional<RemoteInfo>& info) {
  ActionResult result;
  if (!BeginSlotExport(info, result)) return result;
  const int s = currentSlot_;
  userdata::WriteResult written;
  // The extension alone picks the format; both branches leave their result in `written`, so the
  // failure check below serves both.
  if (HasIrExtension(file)) {
    written = userdata::SaveIrSignalSlot(file, remote_, s, context_.Library()).write;
  } else {
    written = userdata::SaveIrText(file, userdata::WriteIrText(remote_, s, context_.Library()));
  }
  if (!written.ok()) {
    result.notices.push_back(ErrorText(written.Message(file)));
    return result;
  }
  result.done = true;
  return result;
}

ActionResult RemoteEditor::OpenFromIrFile(const std::filesystem::path& file,
                                          userdata::IrFileFilter filter, Answer replaceLearned) {
  EditScope scope(*this);
  ActionResult result;
  const int s = currentSlot_;
  if (!SlotExists(s)) return result;
  if (SlotHoldsLearnedKeys(s)) {
    // Without an answer the call ends before anything is changed; the caller puts the question and
    // repeats the call with the answer. An answer of no returns a result that is not done and has
    // no notice.
    if (!replaceLearned) return Asking(Question(msg::kReplaceLearnedCodes));
    if (!*replaceLearned) return result;
  }
  const int read = userdata::OpenIrFile(file, filter, remote_, s, identifier_);
  if (read == userdata::kIrTextLoaded) {
    // Also empties the code number field, since the keys now come from a file and not from a code
    // typed in.
    NamesFromSlot(s);
    MutableView(s).codeColour = LabelColour::kGreen;
    FillKeyGrid();
    result.done = true;
  } else if (read == kFileFormatError) {
    // A malformed file has a message of its own; other failures get a text built from the result
    // code and the file name.
    result.notices.push_back(Error(msg::kBadIrFile));
  } else {
    result.notices.push_back(ErrorText(userdata::IrFileErrorText(read, file)));
  }
  return result;
}

ActionResult RemoteEditor::CheckUpload() const {
  ActionResult result;
  const int s = currentSlot_;
  if (!SlotExists(s)) return result;
  // Counts learned keys as well as coded ones, unlike BeginSlotExport, so a slot with only learned
  // signals passes this check and goes on to the origin check.
  if (device::CountCodedOrLearnedKeysOfSlot(remote_, s) == 0) {
    result.notices.push_back(Info(msg::kNothingToSave));
  } else if (remote_.header.slots[static_cast<std::size_t>(s)].origin !=
             device::SlotOrigin::kLearned) {
    result.notices.push_back(Info(msg::kNotOwnCodes));
  } else {
    result.done = true;
  }
  return result;
}

std::string RemoteEditor::UploadText() const {
  if (!SlotExists(currentSlot_)) return {};
  return userdata::WriteIrText(remote_, currentSlot_, context_.Library());
}

ActionResult RemoteEditor::AddToMyDatabase(const std::optional<RemoteInfo>& info,
                                           Answer overwrite) {
  ActionResult result;
  if (!BeginSlotExport(info, result)) return result;
  const int s = currentSlot_;
  // Loaded afresh on each call, so the entry index found below refers to the file as it is now and
  // must be used with this `db` only.
  userdata::TMyDatabase db = userdata::LoadMyDatabase(files_.myDatabase);
  if (db.result != userdata::kMyDbLoaded) {
    result.notices.push_back(ErrorText(files_.myDatabase.string() + ": " + db.problem));
    return result;
  }
  const int existing = userdata::FindEntryForSlot(remote_, s, db.entries);
  if (existing >= 0) {
    // BeginSlotExport has already run, so the question names the model just entered. The repeated
    // call passes through it again and therefore needs `info` as well as the answer.
    if (!overwrite) return Asking(Question(msg::kOverwriteEntry, SlotInfo(s).model.Str()));
    if (!*overwrite) return result;
  }
  // A negative `existing` means no entry matches the slot; otherwise it is the index of the entry
  // the user agreed to overwrite.
  const userdata::MyDbResult saved =
      userdata::SaveSlotToMyDatabase(files_.myDatabase, db, remote_, s, existing);
  if (!saved.ok()) {
    result.notices.push_back(ErrorText(saved.Message(files_.myDatabase)));
    return result;
  }
  result.notices.push_back(Info(msg::kSavedWithId, saved.id));
  result.done = true;
  RebuildOwnDatabaseViewIfShown();
  return result;
}

ActionResult RemoteEditor::DeleteRemote(int modelIndex, Answer confirmed) {
  ActionResult result;
  const catalogue::TMDFYFile& tables = context_.Catalogue();
  // `modelIndex` counts in the tables now shown, and these list own-database models only in the
  // own-database view. In another view the same index would mean a different model.
  if (!browser_.OwnDatabaseView() || modelIndex < 0 ||
      static_cast<std::size_t>(modelIndex) >= tables.models.size()) {
    return result;
  }
  if (!confirmed) return Asking(Question(msg::kDeleteRemote));
  if (!*confirmed) return result;
  userdata::TMyDatabase db = userdata::LoadMyDatabase(files_.myDatabase);
  // A row of the view is not an entry index, so the entry is looked up by its id, the model's code
  // number as text: 1234 is searched as "1234". An id no longer in the file gives the not-found
  // message.
  const int entry = userdata::FindEntryById(
      db, std::to_string(tables.models[static_cast<std::size_t>(modelIndex)].CodeNumber()));
  if (entry < 0) {
    result.notices.push_back(Info(msg::kNotFound));
    return result;
  }
  const userdata::MyDbResult deleted = userdata::DeleteEntry(files_.myDatabase, db, entry);
  if (!deleted.ok()) {
    result.notices.push_back(ErrorText(deleted.Message(files_.myDatabase)));
    return result;
  }
  result.done = true;
  RebuildOwnDatabaseViewIfShown();
  return result;
}

// Called after a successful save or delete, because the displayed list was built from the file's
// earlier contents. In another view nothing is reloaded.
void RemoteEditor::RebuildOwnDatabaseViewIfShown() {
  if (browser_.OwnDatabaseView()) browser_.ShowOwnDatabase(files_.myDatabase);
}

}  // namespace rct::editor
