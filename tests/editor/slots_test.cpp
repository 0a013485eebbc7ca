// Slots: filling from the catalogue, code numbers typed in and the test
// codes; Program's decisions; writing to the simulated remote and reading
// back; the older read layout; history.

#include <gtest/gtest.h>

#include <numeric>

#include "catalogue/key_data.h"
#include "catalogue/tables.h"
#include "device/key_layout.h"
#include "editor/session_file.h"
#include "editor_fixture.h"
#include "userdata/history.h"
#include "waveform/image_builder.h"

namespace rct::editor::test {
namespace {

// What must survive a round trip through the remote: the slot fields the
// labels show and every coded key.
void ExpectSameSlot(const RemoteEditor& a, const RemoteEditor& b, int slot) {
  // The ASSERT lines below leave only this helper when they fail, not the calling test, so a
  // caller that loops over slots still goes on to the next one.
  const auto& sa = a.Remote().header.slots[static_cast<std::size_t>(slot)];
  const auto& sb = b.Remote().header.slots[static_cast<std::size_t>(slot)];
  EXPECT_EQ(sa.brand, sb.brand) << "slot " << slot;
  EXPECT_EQ(sa.model, sb.model) << "slot " << slot;
  EXPECT_EQ(b.View(slot).brandLabel, sb.brand.Str());  // the read-back labels show the slot fields
  const auto& ka = a.Remote().slotKeys[static_cast<std::size_t>(slot)];
  const auto& kb = b.Remote().slotKeys[static_cast<std::size_t>(slot)];
  // The sizes have to match before the loop, which runs to ka.size() and uses the same index in
  // kb.
  ASSERT_EQ(ka.size(), kb.size()) << "slot " << slot;
  int coded = 0;
  for (std::size_t k = 0; k < ka.size(); ++k) {
    // Compared before uncoded keys are skipped, so a position that is coded on one side only is
    // caught as well.
    ASSERT_EQ(ka[k].protocolIndex, kb[k].protocolIndex) << "slot " << slot << " key " << k;
    if (!ka[k].IsCoded()) continue;
    ++coded;
    ASSERT_EQ(ka[k].paramCount, kb[k].paramCount) << "slot " << slot << " key " << k;
    // Only the first paramCount entries count; whatever the rest of the params array holds is not
    // compared.
    for (std::size_t p = 0; p < ka[k].paramCount; ++p) {
      EXPECT_EQ(ka[k].params[p], kb[k].params[p])
          << "slot " << slot << " key " << k << " parameter " << p;
    }
  }
  // Two slots whose keys are all uncoded would pass every check above. This makes such a
  // comparison fail, so callers must pass only slots they have filled.
  EXPECT_GT(coded, 0) << "slot " << slot;
}

// Slots come from reading a remote: before that even the test code is turned down, because there
// is no slot to put it in. Reading an empty remote gives four enabled slots whose key lists have
// no entries at all, rather than uncoded ones.
TEST_F(EditorTest, NoSlotsUntilTheRemoteIsRead) {
  EXPECT_EQ(Editor().SlotsInUse(), 0);
  EXPECT_FALSE(Editor().CodeFieldChanged(0, "TEST").done);
  Identify(Editor());  // an empty remote: nothing written yet
  EXPECT_EQ(Editor().SlotsInUse(), 4);
  for (int s = 0; s < 4; ++s) {
    EXPECT_TRUE(Editor().View(s).enabled);
    EXPECT_TRUE(Editor().Remote().slotKeys[static_cast<std::size_t>(s)].empty());
  }
}

TEST_F(EditorTest, FillFromModelLabelsTheSlotAndCodesItsKeys) {
  Editor().ResetSlots(4);
  const int m = UsableModel();
  // Fatal, because m is cast to an unsigned index below and a negative value would land far
  // outside the model table.
  ASSERT_GE(m, 0);
  ASSERT_TRUE(Editor().FillFromModel(m, 1));
  const auto& tables = Context().Catalogue();
  const auto& model = tables.models[static_cast<std::size_t>(m)];
  const SlotView& view = Editor().View(1);
  EXPECT_EQ(view.brandLabel, catalogue::BrandName(tables, model.BrandIndex()));
  EXPECT_EQ(view.modelLabel, model.Name());
  EXPECT_EQ(view.codeText, std::to_string(model.CodeNumber()));
  EXPECT_EQ(view.codeColour, LabelColour::kGreen);
  const auto& slot = Editor().Remote().header.slots[1];
  EXPECT_EQ(slot.label, std::to_string(model.CodeNumber()));
  EXPECT_EQ(slot.modelIndex, m);
  // codeIndex is a position in CodeList(), not the code number itself, so it has to go through the
  // list before it can be compared with the model's number.
  EXPECT_EQ(Context().CodeList()[slot.codeIndex], model.CodeNumber());
  EXPECT_EQ(slot.origin, device::SlotOrigin::kCatalogue);
  // Every key record carries the key number of its position.
  const auto& keys = Editor().Remote().slotKeys[1];
  // A filled slot has a record for each of the 86 key positions, whether or not the model codes
  // that key.
  ASSERT_EQ(keys.size(), 86u);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    EXPECT_EQ(keys[k].keyNumber,
              device::KeyNumber(Editor().Remote().templateKeys, static_cast<int>(k)));
  }
  // The two nearest indexes outside the table: -1, and size(), which is one past the last model.
  // Both are refused with false.
  EXPECT_FALSE(Editor().FillFromModel(-1, 1));
  EXPECT_FALSE(Editor().FillFromModel(static_cast<int>(tables.models.size()), 1));
}

TEST_F(EditorTest, CodeFieldCases) {
  Editor().ResetSlots(4);
  const int code = Context().CodeList().front();
  // The label and the code field are expected without the zero, so typing "0123" for code 123 must
  // show "123". The number is matched by value, not by its text.
  const std::string typed = "0" + std::to_string(code);  // leading zero, as a user may type it
  struct Case {
    std::string text;
    std::string brandLabel;
    std::string codeText;
    LabelColour colour;
    bool keys;
  };
  const Case cases[] = {
      {typed, "Code " + std::to_string(code), std::to_string(code), LabelColour::kGreen, true},
      {"  " + std::to_string(code) + " ", "Code " + std::to_string(code), std::to_string(code),
       LabelColour::kGreen, true},
      {"99999", "????", "99999", LabelColour::kRed, false},
      {"12ab", "????", "12ab", LabelColour::kRed, false},
      {"", "", "", LabelColour::kRed, false},
  };
  for (const Case& c : cases) {
    // Refilled before each case, so that an empty key list afterwards proves the keys were removed
    // and not merely absent from the start.
    ASSERT_TRUE(Editor().FillFromCodeIndex(0, 2));  // something to replace
    const ActionResult r = Editor().CodeFieldChanged(2, c.text);
    // done is true for unknown codes as well: it says the change was carried out, not that a code
    // was found. The colour and the label tell the two apart.
    EXPECT_TRUE(r.done) << c.text;
    // Nothing here calls SelectSlot; changing a code field makes its slot the current one.
    EXPECT_EQ(Editor().CurrentSlot(), 2);
    const SlotView& view = Editor().View(2);
    EXPECT_EQ(view.brandLabel, c.brandLabel) << c.text;
    EXPECT_EQ(view.codeText, c.codeText) << c.text;
    EXPECT_EQ(view.codeColour, c.colour) << c.text;
    EXPECT_EQ(device::CountCodedKeysOfSlot(Editor().Remote(), 2) > 0, c.keys) << c.text;
    const auto& slot = Editor().Remote().header.slots[2];
    // A rejected code leaves nothing of the previous fill behind: label, code index and key
    // records all go. A leftover index would still name the old code after its keys were gone.
    if (!c.keys) {
      EXPECT_TRUE(slot.label.empty()) << c.text;
      EXPECT_EQ(slot.codeIndex, device::kNoCodeIndex) << c.text;
      EXPECT_TRUE(Editor().Remote().slotKeys[2].empty()) << c.text;
    } else {
      EXPECT_EQ(slot.label, std::to_string(code));
    }
  }
}

TEST_F(EditorTest, TestTypedIntoAnySlotFillsEverySlot) {
  Editor().ResetSlots(4);
  // Typed in lower case into the last slot; all four slots must show "TEST" in upper case, so
  // neither the case nor the chosen slot matters.
  const ActionResult r = Editor().CodeFieldChanged(3, "test");
  ASSERT_TRUE(r.done);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(Editor().View(s).brandLabel, "Code test");
    EXPECT_EQ(Editor().View(s).codeText, "TEST");
    EXPECT_EQ(Editor().Remote().header.slots[static_cast<std::size_t>(s)].label, "TEST");
    // 86 is the full key count of a slot, so the test codes leave no key uncoded, unlike a
    // catalogue fill, which is only required to code some.
    EXPECT_EQ(device::CountCodedKeysOfSlot(Editor().Remote(), s), 86);
  }
  // The test remote is programmed like any other.
  const ProgramDecision decision = Editor().Program();
  EXPECT_TRUE(decision.write);
  EXPECT_TRUE(waveform::ImageHeaderCheckHolds(decision.image, true));
}

TEST_F(EditorTest, LearnedCodesAreReplacedOnlyWhenTheUserSaysSo) {
  Editor().ResetSlots(4);
  Editor().SelectSlot(0);
  Editor().SetMode(EditorMode::kLearning);
  // Rows are counted from 1 and key records from 0: row 1 is slotKeys[slot][0]. The slot, the
  // learning mode and the row must be set first, since the signal goes to the current row of the
  // current slot.
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {4, 9}), 38000).done);
  ASSERT_EQ(Editor().Remote().header.slots[0].origin, device::SlotOrigin::kLearned);
  const std::string code = std::to_string(Context().CodeList().front());

  // The same call has three forms. Without an answer it returns a question and changes nothing,
  // with false it keeps the learned codes, and with true it replaces them.
  ActionResult asked = Editor().CodeFieldChanged(0, code);
  ASSERT_TRUE(asked.NeedsAnswer());
  EXPECT_EQ(asked.question->message, msg::kReplaceLearnedCodes);
  EXPECT_EQ(asked.question->captionMessage, msg::kQuestionCaption);
  EXPECT_EQ(Editor().Remote().header.slots[0].origin, device::SlotOrigin::kLearned);

  const ActionResult no = Editor().CodeFieldChanged(0, code, false);
  EXPECT_FALSE(no.done);
  // Declining also empties the code field, since the typed number does not belong to the learned
  // codes that stay in the slot.
  EXPECT_EQ(Editor().View(0).codeText, "");
  EXPECT_EQ(Editor().Remote().header.slots[0].origin, device::SlotOrigin::kLearned);
  EXPECT_EQ(device::CountCodedKeysOfSlot(Editor().Remote(), 0), 1);

  EXPECT_TRUE(Editor().CodeFieldChanged(0, code, true).done);
  EXPECT_EQ(Editor().Remote().header.slots[0].origin, device::SlotOrigin::kCatalogue);
  EXPECT_EQ(Editor().View(0).codeText, code);
}

TEST_F(EditorTest, ProgramRefusesWithoutCodedKeys) {
  // ResetSlots gives four slots without coded keys, so Program has an open remote but nothing to
  // send. It must answer with exactly one error and no write.
  Editor().ResetSlots(4);
  const ProgramDecision none = Editor().Program();
  EXPECT_FALSE(none.write);
  ASSERT_EQ(none.notices.size(), 1u);
  EXPECT_EQ(none.notices[0].message, msg::kNoCodedKey);
  EXPECT_EQ(none.notices[0].kind, NoticeKind::kError);
}

TEST_F(EditorTest, ProgramThenIdentifyGivesTheSameSlots) {
  Identify(Editor());
  const int m0 = UsableModel(0);
  const int m1 = UsableModel(1);
  // Each slot is filled in its own way, two by model, one by code number and one by learning, so a
  // single round trip covers these sources together.
  ASSERT_TRUE(Editor().ChooseModel(0, m0).done);
  ASSERT_TRUE(Editor().ChooseModel(1, m1).done);
  ASSERT_TRUE(Editor().CodeFieldChanged(2, std::to_string(Context().CodeList().back())).done);
  // Slot 3: the user's own codes, learned from another remote.
  Editor().SelectSlot(3);
  Editor().SetMode(EditorMode::kLearning);
  for (int row = 1; row <= 3; ++row) {
    Editor().SelectRow(row);
    // Each row gets its own second parameter, 21, 22 and 23, so keys that changed places on the
    // way through the remote would not compare equal.
    ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {7, 20 + row}), 38000).done);
  }
  ASSERT_EQ(device::CountCodedKeysOfSlot(Editor().Remote(), 3), 3);
  ProgramAndWrite(Editor());

  // The second editor has no slots of its own until Identify, so what is compared below comes from
  // the read-back and the files, not from the first editor's memory.
  auto second = SecondEditor();
  Identify(*second);
  for (int s = 0; s < 4; ++s) ExpectSameSlot(Editor(), *second, s);
  // learned.dat holds what the remote holds: the slot is the user's own again.
  EXPECT_EQ(second->Remote().header.slots[3].origin, device::SlotOrigin::kLearned);
  EXPECT_EQ(second->View(0).codeText, Editor().View(0).codeText);
  EXPECT_EQ(second->View(0).codeColour, LabelColour::kGreen);

  // The confirmed write left the learned codes and a history entry.
  EXPECT_TRUE(std::filesystem::exists(Editor().Files().learnedCodes));
  EXPECT_EQ(userdata::HistoryMenuItems(Editor().Files().history).size(), 1u);
}

// Learn keys, Program, start again (the read-back), Program again, start
// again: the remote still holds the learned keys, and each start brings back
// their names and learned signals from learned.dat.
TEST_F(EditorTest, LearnedKeysSurviveProgramRestartProgram) {
  Identify(Editor());
  ASSERT_TRUE(Editor().ChooseModel(0, UsableModel()).done);
  Editor().SelectSlot(2);
  Editor().SetMode(EditorMode::kLearning);
  for (int row = 1; row <= 4; ++row) {
    Editor().SelectRow(row);
    ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {9, 30 + row}), 38000).done);
    ASSERT_TRUE(Editor().SetCustomKeyName(row, "Mine " + std::to_string(row)));
  }
  // A copy taken before programming, so the later editors are compared with the keys as learned,
  // whatever happens to the first editor's record afterwards.
  const device::TSrcKeyInfoItems learned = Editor().Remote().slotKeys[2];
  ProgramAndWrite(Editor());
  const std::vector<std::uint8_t> firstImage = Editor().Remote().image;

  // Shared by both restarts; when names the one that failed. Only keys 0 to 3 are compared in
  // detail, because rows 1 to 4 were learned, and the count of 4 below shows that no other key
  // became coded.
  auto expectLearnedSlot = [&](RemoteEditor& editor, const char* when) {
    const auto& keys = editor.Remote().slotKeys[2];
    ASSERT_EQ(keys.size(), learned.size()) << when;
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(keys[k].keyName, learned[k].keyName) << when << " key " << k;
      EXPECT_EQ(keys[k].protocolName, learned[k].protocolName) << when << " key " << k;
      EXPECT_EQ(keys[k].params, learned[k].params) << when << " key " << k;
      EXPECT_TRUE(keys[k].IsLearned()) << when << " key " << k;
      EXPECT_EQ(keys[k].timingListsUs, learned[k].timingListsUs) << when << " key " << k;
      EXPECT_EQ(keys[k].carrierHz, 38000) << when << " key " << k;
    }
    EXPECT_EQ(device::CountCodedKeysOfSlot(editor.Remote(), 2), 4) << when;
    EXPECT_EQ(editor.Remote().header.slots[2].origin, device::SlotOrigin::kLearned) << when;
    // The grid shows the current slot, so the slot is selected before the refill. Grid row 0
    // belongs to key 0, which was learned on row 1 and named "Mine 1".
    editor.SetMode(EditorMode::kLearning);
    editor.SelectSlot(2);
    editor.FillKeyGrid();
    EXPECT_EQ(editor.KeyRows()[0].customName, "Mine 1") << when;
  };

  auto second = SecondEditor();
  Identify(*second);
  expectLearnedSlot(*second, "after the first start");
  ProgramAndWrite(*second);
  // Programming the restored slots again must give the same bytes. A difference would mean that
  // the read-back lost or altered something that goes into the image.
  EXPECT_EQ(second->Remote().image, firstImage);

  // Reads what the second editor wrote, so learned.dat must have survived being saved from
  // restored keys and not just from freshly learned ones.
  auto third = SecondEditor();
  Identify(*third);
  expectLearnedSlot(*third, "after the second start");
}

// learned.dat from another programming than the remote holds brings nothing back.
TEST_F(EditorTest, LearnedCodesOfAnotherProgrammingAreNotMixedIn) {
  Identify(Editor());
  Editor().SetMode(EditorMode::kLearning);
  Editor().SelectSlot(1);
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {9, 40}), 38000).done);
  ASSERT_TRUE(Editor().SetCustomKeyName(1, "Stored"));
  ProgramAndWrite(Editor());
  // Programmed elsewhere since: the same slot, another code on key 1.
  Editor().SelectRow(1);
  // Row 1 already holds a learned key, and the call with true replaces it, changing the second
  // parameter from 40 to 41.
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {9, 41}), 38000, true).done);
  const ProgramDecision elsewhere = Editor().Program();
  ASSERT_TRUE(elsewhere.write);
  // The image goes straight to the link without the confirmation step that saves the learned
  // codes. The remote now holds parameter 41 while learned.dat still describes 40.
  ASSERT_GT(Link()->Write(elsewhere.image, std::chrono::seconds(20)).byteCount, 0);

  auto second = SecondEditor();
  Identify(*second);
  const device::TSrcKeyInfoItem& key = second->Remote().slotKeys[1][0];
  // The parameters are {9, 41}, so index 1 holds the value that differs. The remote's own value
  // wins, and the stored name and signal are left out because they belong to the key with 40.
  EXPECT_EQ(key.params[1], 41);
  EXPECT_TRUE(key.keyName.empty());
  EXPECT_FALSE(key.IsLearned());
  // Without matching learned codes the slot still has its keys, but it counts as text file codes
  // and no longer as learned.
  EXPECT_EQ(second->Remote().header.slots[1].origin, device::SlotOrigin::kIrTextFile);
}

// Read results assembled by hand: the 44 fixed bytes, header at 8.
std::vector<std::uint8_t> ReadResult(std::uint8_t checkBase) {
  // All header bytes are zero here, so the sum is 0 and byte 36 is simply checkBase. Any later
  // change to bytes 8 to 35 makes it stale until Seal is called.
  std::vector<std::uint8_t> d(44, 0);
  unsigned sum = 0;
  for (std::size_t i = 8; i < 36; ++i) sum += d[i];
  d[36] = static_cast<std::uint8_t>(checkBase + sum);
  return d;
}

// Call after the last change to the header. The sum is cut to one byte: 24 bytes of 0xFF plus 2,
// 2, 3 and 2 give 6129, adding 0xAA gives 6299, and the byte stored is 0x9B. Byte 36 is not part
// of the sum, so sealing twice does no harm.
void Seal(std::vector<std::uint8_t>& d, std::uint8_t checkBase) {
  unsigned sum = 0;
  for (std::size_t i = 8; i < 36; ++i) sum += d[i];
  d[36] = static_cast<std::uint8_t>(checkBase + sum);
}

TEST_F(EditorTest, OlderLayoutRestoresFromIndexes) {
  const int m = UsableModel();
  std::vector<std::uint8_t> d = ReadResult(0xAA);
  // Slot 0: catalogue model m; slot 1: code index 1; slots 2, 3: nothing.
  d[8] = static_cast<std::uint8_t>(m & 0xFF);
  // Values are stored low byte first, four bytes for each slot from byte 8. Model 300 would be
  // 0x2C, 0x01 with two zero bytes after it, which ReadResult has already set.
  d[9] = static_cast<std::uint8_t>(m >> 8);
  // Bytes 32 to 35 hold one kind byte for each slot: 0 goes with the model index of slot 0, and 2
  // with a slot that has a code index or nothing.
  d[32] = 0;
  d[33] = 2;
  d[34] = 2;
  d[35] = 2;
  for (std::size_t i = 12; i < 24; ++i) d[i] = 0xFF;  // values of slots 1..3: none
  d[26] = 1;                                          // code index of slot 1
  d[27] = 0;
  // Code indexes take two bytes each from byte 24, so these four bytes are those of slots 2 and 3,
  // and 0xFFFF stands for none.
  for (std::size_t i = 28; i < 32; ++i) d[i] = 0xFF;
  Seal(d, 0xAA);
  const ActionResult r = Editor().OnReadImage(d, 0);
  EXPECT_TRUE(r.notices.empty());
  EXPECT_EQ(Editor().Remote().header.slots[0].modelIndex, m);
  EXPECT_GT(device::CountCodedKeysOfSlot(Editor().Remote(), 0), 0);
  EXPECT_EQ(Editor().Remote().header.slots[1].codeIndex, 1);
  EXPECT_EQ(Editor().View(1).brandLabel, "Code " + std::to_string(Context().CodeList()[1]));
  EXPECT_TRUE(Editor().Remote().slotKeys[2].empty());
  EXPECT_TRUE(Editor().Remote().slotKeys[3].empty());
}

TEST_F(EditorTest, OlderLayoutRestoresLearnedSlotsFromTheLearnedCodes) {
  // Slots 2 and 3 hold the user's learned codes, kept in learned.dat.
  Editor().ResetSlots(4);
  Editor().SetMode(EditorMode::kLearning);
  for (int s = 2; s < 4; ++s) {
    Editor().SelectSlot(s);
    Editor().SelectRow(1);
    ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {3, 4, 5 + s}), 38400).done);
  }
  // Nothing is sent to a remote here; reporting a finished write is enough to save the learned
  // codes that the second editor picks up.
  ASSERT_TRUE(Editor().OnProgramWritten({}).done);
  const auto kept2 = Editor().Remote().slotKeys[2][0];

  auto second = SecondEditor();
  std::vector<std::uint8_t> d = ReadResult(0xAA);
  for (std::size_t i = 8; i < 32; ++i) d[i] = 0xFF;  // no model, no entry, no code index
  d[32] = 2;
  d[33] = 2;
  d[34] = 3;  // loaded from a file
  d[35] = 2;
  Seal(d, 0xAA);
  EXPECT_TRUE(second->OnReadImage(d, 0).notices.empty());
  // Slots 0 and 3 have the same header values, with kind 2 and no index. Only the saved learned
  // codes tell them apart: slot 0 has none and stays empty, slot 3 has a key and comes back as
  // "Learned".
  EXPECT_TRUE(second->Remote().slotKeys[0].empty());
  EXPECT_EQ(second->View(2).brandLabel, "LoadFile");
  EXPECT_EQ(second->View(3).brandLabel, "Learned");
  EXPECT_EQ(second->Remote().header.slots[3].brand, "Learned");
  EXPECT_EQ(second->Remote().header.slots[3].origin, device::SlotOrigin::kLearned);
  EXPECT_EQ(second->Remote().slotKeys[2][0].protocolIndex, kept2.protocolIndex);
  EXPECT_EQ(second->Remote().slotKeys[2][0].params, kept2.params);
}

TEST_F(EditorTest, ReadHeadersThatDoNotCheckOrClaimTooManySlots) {
  // Neither check holds: every slot stays empty.
  std::vector<std::uint8_t> d = ReadResult(0x12);
  EXPECT_TRUE(Editor().OnReadImage(d, 0).notices.empty());
  EXPECT_EQ(Editor().SlotsInUse(), 4);
  // Current layout claiming 5 slots: message 60 over the progress window.
  d = ReadResult(0xAB);
  // The slot count is byte 19 of the header, which starts at 8. Sealing afterwards moves the check
  // byte from 0xAB to 0xB0; without that the header would fail its check and the count would not
  // be the reason for the notice.
  d[8 + 19] = 5;
  Seal(d, 0xAB);
  const ActionResult r = Editor().OnReadImage(d, 0);
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0].message, msg::kDamagedRead);
  EXPECT_TRUE(r.notices[0].overProgressWindow);
  // A short result holds no header.
  EXPECT_TRUE(Editor().OnReadImage(std::vector<std::uint8_t>(20, 0xAB), 0).done);
  EXPECT_EQ(Editor().SlotsInUse(), 4);
}

TEST_F(EditorTest, HistoryRestoreBringsBackTheProgrammedSlots) {
  Editor().ResetSlots(4);
  ASSERT_TRUE(Editor().FillFromModel(UsableModel(), 0));
  ProgramAndWrite(Editor());
  const auto programmed = Editor().Remote().slotKeys[0];
  EXPECT_EQ(Editor().Remote().historyPosition, 0);

  // Emptying the slot first makes the restore visible, and shows that the refused calls below
  // leave the slot as it is.
  ASSERT_TRUE(Editor().CodeFieldChanged(0, "").done);
  EXPECT_TRUE(Editor().Remote().slotKeys[0].empty());
  EXPECT_FALSE(Editor().RestoreHistory(0, /*progressVisible=*/true).done);
  EXPECT_FALSE(Editor().RestoreHistory(-1).done);
  EXPECT_FALSE(Editor().RestoreHistory(1).done);  // no such entry
  EXPECT_TRUE(Editor().Remote().slotKeys[0].empty());

  ASSERT_TRUE(Editor().RestoreHistory(0).done);
  EXPECT_EQ(Editor().Remote().historyPosition, 0);
  EXPECT_EQ(Editor().Remote().slotKeys[0], programmed);
  EXPECT_EQ(Editor().View(0).codeText, Editor().Remote().header.slots[0].label.Str());
  EXPECT_EQ(Editor().View(0).codeColour, LabelColour::kGreen);
}

TEST_F(EditorTest, AProgrammedRemoteWhoseFilesCannotBeWrittenIsNotDone) {
  // learned.dat or History.dat in the way (a folder of that name): the
  // remote is programmed, but what it holds is not kept, and that is said.
  for (const bool learnedBlocked : {true, false}) {
    SCOPED_TRACE(learnedBlocked ? "learned.dat" : "History.dat");
    const auto& files = Editor().Files();
    // Both paths are cleared on each pass, since the pass before may have written the file that
    // was not blocked, and a leftover would be in the way of the new folder.
    std::filesystem::remove_all(files.learnedCodes);
    std::filesystem::remove_all(files.history);
    std::filesystem::create_directories(learnedBlocked ? files.learnedCodes : files.history);
    Editor().ResetSlots(4);
    ASSERT_TRUE(Editor().FillFromModel(UsableModel(), 0));
    const ActionResult r = Editor().OnProgramWritten({});
    // One file that cannot be saved is enough to make the result not done, even if the other one
    // was written, and the error has to be the first notice.
    EXPECT_FALSE(r.done);
    ASSERT_FALSE(r.notices.empty());
    EXPECT_EQ(r.notices.front().kind, NoticeKind::kError);
    std::filesystem::remove_all(learnedBlocked ? files.learnedCodes : files.history);
  }
}

TEST_F(EditorTest, EditedRemoteFileKeepsTheWholeRemote) {
  Editor().ResetSlots(4);
  ASSERT_TRUE(Editor().FillFromModel(UsableModel(), 0));
  Editor().SetMode(EditorMode::kLearning);
  Editor().SelectSlot(1);
  Editor().SelectRow(2);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2}), 38000).done);
  const auto file = home_ / "edited.dat";
  ASSERT_TRUE(SaveEditedRemote(file, Editor().Remote()).ok());
  const auto back = LoadEditedRemote(file);
  ASSERT_TRUE(back.has_value());
  auto second = SecondEditor();
  // Only the header and the keys are handed over; the second editor has to rebuild its slot views
  // from them, which the brand label below checks.
  second->AdoptRemote(back->header, back->slotKeys);
  EXPECT_EQ(second->SlotsInUse(), 4);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(second->Remote().slotKeys[static_cast<std::size_t>(s)],
              Editor().Remote().slotKeys[static_cast<std::size_t>(s)]);
  }
  EXPECT_EQ(second->View(0).brandLabel, Editor().View(0).brandLabel);
  // This remote was never programmed, so it has no place in the history, and -1 has to survive
  // saving and loading too.
  EXPECT_EQ(back->historyPosition, -1);
  // The history position is kept too, so that programming the same remote
  // again in a later run adds no second history entry.
  Editor().Remote().historyPosition = 3;
  ASSERT_TRUE(SaveEditedRemote(file, Editor().Remote()).ok());
  const auto positioned = LoadEditedRemote(file);
  ASSERT_TRUE(positioned.has_value());
  EXPECT_EQ(positioned->historyPosition, 3);
  EXPECT_EQ(positioned->slotKeys, back->slotKeys);
  // A damaged file is refused.
  std::string bytes = ::rct::test::ReadFile(file);
  // One missing byte at the end is enough for the loader to return nothing, rather than a remote
  // with its last part cut off.
  bytes.resize(bytes.size() - 1);
  ::rct::test::WriteFile(file, bytes);
  EXPECT_FALSE(LoadEditedRemote(file).has_value());
}

}  // namespace
}  // namespace rct::editor::test
