// Learning mode: signals the simulated remote learns put on the selected
// key, unknown signals kept as timings, the key edits, and undo and redo of
// every edit with the questions before learned keys are lost.

#include <gtest/gtest.h>

#include <functional>

#include "device/key_layout.h"
#include "editor/enabling.h"
#include "editor_fixture.h"
#include "protocol/library.h"
#include "protocol/tree.h"

namespace rct::editor::test {
namespace {

// Starts each test in learning mode on freshly reset slots. A slot holds no key records until
// something is stored in it, so tests learn a signal before they look at a key.
class LearningTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function; without this check the
    // lines below would run on an editor that was not set up.
    if (HasFatalFailure()) return;
    Editor().ResetSlots(4);
    Editor().SetMode(EditorMode::kLearning);
  }

  // Settable parameter values that fit each parameter's digits.
  std::vector<std::int64_t> ValuesFor(std::string_view name, std::int64_t seed) {
    // The name must be one the library holds, since the index and the parameters are used without
    // a further check.
    const int index = protocol::FindProtocol(Context().Library(), name);
    const auto params =
        protocol::GetTrueParams(Context().Library()[static_cast<std::size_t>(index)].tree, false);
    std::vector<std::int64_t> values;
    // Value i is (seed + 3 * i) modulo 2 to the power of the digits, capped at 16. With seed 6,
    // three 8-digit parameters get 6, 9 and 12, while a 3-digit second parameter would get 9 % 8 =
    // 1.
    for (const auto& p : *params)
      values.push_back((seed + 3 * static_cast<std::int64_t>(values.size())) %
                       (1LL << std::min<int>(p.digits, 16)));
    return values;
  }

  // Slot and index count from 0 while SelectRow counts from 1, so row 4 is index 3. The result
  // refers into the editor's remote; a test that needs the old key after an edit must copy it.
  const device::TSrcKeyInfoItem& Key(int slot, int index) {
    return Editor().Remote().slotKeys[static_cast<std::size_t>(slot)]
                                     [static_cast<std::size_t>(index)];
  }
};

// Takes each signal the whole way: through the simulated remote and the link, then into the
// editor, and compares the decoded protocol and values with those it was built from.
TEST_F(LearningTest, SignalsTheRemoteLearnsAreCoded) {
  struct Case {
    std::string protocol;
    std::int32_t carrier;
  };
  const Case cases[] = {{"PID0001", 38400}, {"PID0045", 38000}, {"PID0060", 40000}};
  int row = 1;
  for (const Case& c : cases) {
    // The seeds are 6, 7 and 8, so no two cases share their starting value.
    const std::vector<std::int64_t> values = ValuesFor(c.protocol, 5 + row);
    device::SimulatedSignal signal;
    signal.durationsTenthsUs = LearnedSignalOf(c.protocol, values, 2);
    signal.carrierHz = c.carrier;
    // A new link for each case holds just this one signal, so what arrives cannot be left over
    // from the case before.
    auto link = Link({signal});
    const auto learned = link->WaitForLearnedSignal(std::chrono::seconds(5));
    ASSERT_TRUE(learned.has_value()) << c.protocol;

    Editor().SelectRow(row);
    const ActionResult r = Editor().OnLearnedSignal(learned->durationsTenthsUs, learned->carrierHz);
    ASSERT_TRUE(r.done) << c.protocol;
    const device::TSrcKeyInfoItem& key = Key(0, row - 1);
    EXPECT_EQ(key.protocolName, c.protocol);
    ASSERT_EQ(key.paramCount, values.size()) << c.protocol;
    for (std::size_t p = 0; p < values.size(); ++p)
      EXPECT_EQ(key.params[p], values[p]) << c.protocol << " " << p;
    EXPECT_TRUE(key.IsLearned()) << c.protocol;
    // The count covers all three timing lists together, not just the first.
    EXPECT_EQ(key.learnedTimingCount, key.timingListsUs[0].size() + key.timingListsUs[1].size() +
                                          key.timingListsUs[2].size());
    // Compared with the carrier the link reported, not with c.carrier, so the check does not
    // depend on the transport keeping the exact figure.
    EXPECT_EQ(key.carrierHz, learned->carrierHz);
    const KeyRow& shown = Editor().KeyRows()[static_cast<std::size_t>(row - 1)];
    EXPECT_EQ(shown.state, kCodedText);
    EXPECT_EQ(shown.result, kSuccessText);
    EXPECT_EQ(Editor().SelectedRow(), row + 1) << "the selection moves to the next key";
    // Kept in step with the editor's own move to the next row.
    ++row;
  }
  const auto& slot = Editor().Remote().header.slots[0];
  EXPECT_EQ(slot.origin, device::SlotOrigin::kLearned);
  EXPECT_EQ(slot.brand, kUnknownBrand);
  EXPECT_EQ(Editor().View(0).brandLabel, kUnknownBrand);
  // Only three keys were learned, yet the slot has its full set of records: storing the first key
  // creates them all.
  EXPECT_EQ(Editor().Remote().slotKeys[0].size(), 86u);
  // Programming is allowed here because each learned key was also decoded; one undecoded key would
  // block it, as the next test shows.
  EXPECT_TRUE(Editor().Program().write);
}

TEST_F(LearningTest, UnknownSignalIsLearnedAndBlocksProgram) {
  Editor().SelectRow(4);
  // Three irregular bursts no protocol of the library sends.
  const std::vector<std::int32_t> odd = {23000, -7000, 3100, -14000, 2500, -9000, 31000};
  ASSERT_TRUE(Editor().OnLearnedSignal(odd, 36000).done);
  const device::TSrcKeyInfoItem& key = Key(0, 3);
  // An index of -1 marks a key with timings but no protocol.
  EXPECT_EQ(key.protocolIndex, -1);
  EXPECT_EQ(key.learnedTimingCount, odd.size());
  std::vector<std::int32_t> us;
  // The three lists are joined because this test does not fix how an undecoded signal is split
  // among them. The editor takes tenths of a microsecond and stores whole ones, so 23000 becomes
  // 2300.
  for (const auto& list : key.timingListsUs) us.insert(us.end(), list.begin(), list.end());
  EXPECT_EQ(us.front(), 2300);
  EXPECT_EQ(Editor().KeyRows()[3].state, kLearnedText);
  EXPECT_EQ(Editor().KeyRows()[3].result, kSuccessText);
  EXPECT_EQ(Editor().SelectedRow(), 4) << "the selection stays";

  // With a coded key beside it, Program still refuses: message 59.
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 3}), 38400).done);
  const ProgramDecision decision = Editor().Program();
  EXPECT_FALSE(decision.write);
  ASSERT_EQ(decision.notices.size(), 1u);
  EXPECT_EQ(decision.notices[0].message, msg::kUnidentifiedLearnedKeys);
  EXPECT_EQ(decision.notices[0].caption, "Info");
}

// Row 0 stands for no selection. The signal is turned down before any key record is created, so
// the slot's list stays empty.
TEST_F(LearningTest, NoSelectedRowIgnoresTheSignal) {
  Editor().SelectRow(0);
  EXPECT_FALSE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 3}), 38400).done);
  EXPECT_TRUE(Editor().Remote().slotKeys[0].empty());
}

TEST_F(LearningTest, MoveAndDeleteKeys) {
  // Keys 0 and 1 coded from learned signals.
  for (int row = 1; row <= 2; ++row) {
    Editor().SelectRow(row);
    // The last value is 10 for row 1 and 20 for row 2, which lets the checks below tell which key
    // moved where.
    ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 10 * row}), 38400).done);
  }
  // Both are copies, since the moves below rewrite the records that Key refers to.
  const auto first = Key(0, 0);
  const auto second = Key(0, 1);
  // The 22 characters given are stored as their first 12, in the key record as well as in the
  // grid.
  ASSERT_TRUE(Editor().SetCustomKeyName(1, "Power button of the TV"));
  EXPECT_EQ(Key(0, 0).keyName, "Power button");
  EXPECT_EQ(Editor().KeyRows()[0].customName, "Power button");

  Editor().SelectRow(1);
  EXPECT_FALSE(Editor().CanMoveUp());
  EXPECT_FALSE(Editor().MoveUp()) << "row 1 cannot move up";
  ASSERT_TRUE(Editor().CanMoveDown());
  ASSERT_TRUE(Editor().MoveDown());
  EXPECT_EQ(Editor().SelectedRow(), 2);
  // The moved key keeps its codes and takes the key number of its new place.
  EXPECT_EQ(Key(0, 1).params, first.params);
  EXPECT_EQ(Key(0, 1).keyName, "Power button");
  // The key number belongs to the place and not to the key, so it is worked out from the template
  // again after a move, while codes and name travel along.
  EXPECT_EQ(Key(0, 1).keyNumber, device::KeyNumber(Editor().Remote().templateKeys, 1));
  EXPECT_EQ(Key(0, 0).params, second.params);
  EXPECT_EQ(Key(0, 0).keyNumber, device::KeyNumber(Editor().Remote().templateKeys, 0));
  EXPECT_EQ(Editor().KeyRows()[1].customName, "Power button");
  EXPECT_EQ(Editor().Remote().historyPosition, -1);

  // The selection followed the key down to row 2, so moving up from there restores the first
  // order.
  ASSERT_TRUE(Editor().MoveUp());
  EXPECT_EQ(Key(0, 0).params, first.params);

  const int last = static_cast<int>(Editor().Remote().slotKeys[0].size());
  Editor().SelectRow(last);
  EXPECT_FALSE(Editor().MoveDown()) << "the last key cannot move down";
  EXPECT_TRUE(Editor().CanMoveUp());

  // Delete: only for a coded or learned key.
  Editor().SelectRow(5);
  EXPECT_FALSE(Editor().CanDeleteKey());
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().DeleteKey());
  EXPECT_FALSE(Key(0, 0).IsCoded());
  EXPECT_FALSE(Key(0, 0).IsLearned());
  EXPECT_TRUE(Editor().KeyRows()[0].state.empty());
  EXPECT_FALSE(Editor().CanDeleteKey());

  // The key actions stay visible on an empty row and only delete is disabled; while progress is
  // shown, moving is disabled too.
  const EnabledActions shown = ComputeEnabledActions(Editor(), {});
  EXPECT_TRUE(shown.keyActionsShown);
  EXPECT_FALSE(shown.deleteKey);
  EXPECT_FALSE(ComputeEnabledActions(Editor(), {.progressVisible = true}).moveDown);
}

TEST_F(LearningTest, PendingKeyNameIsStoredBeforeASlotChange) {
  // Editing the name on the last row stores it into the last key record.
  Editor().SelectSlot(1);
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 3}), 38400).done);
  const int last = static_cast<int>(Editor().KeyRows().size());
  Editor().SelectRow(last);
  // This only begins an edit; the name reaches the key record when the edit ends or, as below,
  // when the slot changes.
  Editor().EditKeyName("Last one");
  ASSERT_TRUE(Editor().EndKeyNameEdit(last));
  EXPECT_EQ(Key(1, last - 1).keyName, "Last one");
  EXPECT_FALSE(Editor().KeyNameEditPending());
  // Still being edited when another slot is chosen: stored first, on the selected row.
  Editor().SelectRow(2);
  Editor().EditKeyName("Mute it");
  // The pending name has to be stored while slot 1 is still current. If the slot changed first,
  // the text would be lost or land on a key of slot 0.
  Editor().SlotButtonClicked(0);
  EXPECT_FALSE(Editor().KeyNameEditPending());
  EXPECT_EQ(Key(1, 1).keyName, "Mute it");
  EXPECT_EQ(Editor().CurrentSlot(), 0);
  EXPECT_EQ(Editor().Lines(), (TitleLines{kDeviceNameTitle, 0}));
}

// Even a move that alters no code is enough: the slot's key order no longer matches the model it
// was filled from, so its origin becomes learned.
TEST_F(LearningTest, EditingACatalogueSlotMakesItOwn) {
  Editor().SetMode(EditorMode::kTools);
  ASSERT_TRUE(Editor().FillFromModel(UsableModel(), 0));
  Editor().SetMode(EditorMode::kLearning);
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().MoveDown());
  EXPECT_EQ(Editor().Remote().header.slots[0].origin, device::SlotOrigin::kLearned);
}

TEST_F(LearningTest, KeyGridRows) {
  // Each listed key has two rows, first all the plain ones and then all the SHIFT ones. With 43
  // listed keys there would be 86 rows, and the SHIFT row of the first key would be at index 43.
  // Names are cut to 24 characters including the prefix.
  const auto& rows = Editor().KeyRows();
  const int listed = device::CountListedKeys(Editor().Remote().templateKeys);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(2 * listed));
  EXPECT_EQ(rows[0].keyName, Editor().Remote().templateKeys[0].name);
  EXPECT_EQ(rows[static_cast<std::size_t>(listed)].keyName,
            ("SHIFT " + Editor().Remote().templateKeys[0].name).substr(0, 24));
  // A key coded with library entry 0 is not shown as coded in the grid.
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 3}), 38400).done);
  // The case depends on this protocol being entry 0, so a reordered library fails here instead of
  // making the later checks misleading.
  ASSERT_EQ(protocol::FindProtocol(Context().Library(), "PID0001"), 0);
  EXPECT_EQ(Editor().KeyRows()[0].state, kCodedText);
  // Learning sets the row's state directly, while this rebuilds the rows from the stored keys,
  // which is why the same key changes from coded to learned and loses its result text.
  Editor().FillKeyGrid();
  EXPECT_EQ(Editor().KeyRows()[0].state, kLearnedText) << "index 0: shown by its timings only";
  EXPECT_EQ(Editor().KeyRows()[0].result, "");
}

}  // namespace
}  // namespace rct::editor::test

namespace rct::editor::test {
namespace {

using RemoteKeys = std::array<device::TSrcKeyInfoItems, device::kMaxSlots>;

class EditHistoryTest : public LearningTest {
 protected:
  // Returns copies of the header and of the keys of all slots, so a state saved earlier stays as
  // it was and a stray change in another slot is noticed too.
  std::pair<device::TRemoteHeader, RemoteKeys> State() {
    return {Editor().Remote().header, Editor().Remote().slotKeys};
  }
  // Learns protocol PID0001 with `command` onto `row` of the current slot.
  void LearnOn(int row, std::int64_t command) {
    Editor().SelectRow(row);
    // The answer true is given in advance, so learning over an already learned key goes through
    // without a question.
    ASSERT_TRUE(
        Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {7, command}), 38000, true).done);
  }
};

// Every kind of edit goes back with Undo and forward again with Redo, in order.
TEST_F(EditHistoryTest, EveryEditIsUndoneAndRedone) {
  // There is always one state more than there are steps: states[i] is the remote before step i and
  // states[i + 1] the remote after it.
  std::vector<std::pair<device::TRemoteHeader, RemoteKeys>> states{State()};
  std::vector<std::string> steps;
  // The edit has already run when its result is passed in, so State() here is the state after it.
  // A step that changed nothing is rejected, because its undo check would prove nothing.
  auto step = [&](const std::string& what, bool done) {
    ASSERT_TRUE(done) << what;
    states.push_back(State());
    steps.push_back(what);
    ASSERT_NE(states[states.size() - 2], states.back()) << what << " changed nothing";
  };
  step("code typed", Editor().CodeFieldChanged(0, std::to_string(Context().CodeList()[1])).done);
  // Selecting a slot or a row is not recorded as a step, and the undo count below confirms that it
  // adds none.
  Editor().SelectSlot(1);
  LearnOn(1, 20);
  // LearnOn returns nothing to hand to step, so its state and name are added by hand.
  states.push_back(State());
  steps.push_back("learned");
  step("named", Editor().SetCustomKeyName(1, "Mine"));
  Editor().SelectRow(1);
  step("moved", Editor().MoveDown());
  // Copying leaves the remote unchanged and so is no undo step either.
  ASSERT_TRUE(Editor().CopyKey());  // row 2 now
  Editor().SelectRow(5);
  step("pasted", Editor().PasteKey().done);
  step("coded by hand", Editor().SetKeyCode("PID0001", {4, 9}, true).done);
  Editor().SelectRow(2);
  step("deleted", Editor().DeleteKey(true).done);

  // Undoing steps[i - 1] must give states[i - 1]: with seven steps, the first undo leads from
  // states[7] back to states[6].
  for (std::size_t i = steps.size(); i > 0; --i) {
    ASSERT_TRUE(Editor().CanUndo()) << steps[i - 1];
    ASSERT_TRUE(Editor().Undo()) << steps[i - 1];
    EXPECT_EQ(State(), states[i - 1]) << "undo of " << steps[i - 1];
  }
  EXPECT_FALSE(Editor().Undo());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ASSERT_TRUE(Editor().Redo()) << steps[i];
    EXPECT_EQ(State(), states[i + 1]) << "redo of " << steps[i];
  }
  EXPECT_FALSE(Editor().Redo());
  EXPECT_EQ(Editor().KeyRows()[4].protocol, "PID0001 4 9 0") << "the key grid follows";

  // A new edit after an undo drops what could be redone.
  ASSERT_TRUE(Editor().Undo());
  EXPECT_TRUE(ComputeEnabledActions(Editor(), {}).redo);
  ASSERT_TRUE(Editor().SetCustomKeyName(3, "Other"));
  EXPECT_FALSE(Editor().CanRedo());
}

TEST_F(EditHistoryTest, AHundredStepsAreKept) {
  LearnOn(1, 20);
  // With the learned key this makes 121 edits, of which the newest 100 are kept. Undoing those
  // from "n119" ends at "n19"; the older 21 can no longer be undone.
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(Editor().SetCustomKeyName(1, "n" + std::to_string(i)));
  EXPECT_EQ(Editor().History().UndoSteps(), kUndoSteps);
  for (std::size_t i = 0; i < kUndoSteps; ++i) ASSERT_TRUE(Editor().Undo()) << i;
  EXPECT_FALSE(Editor().Undo());
  EXPECT_EQ(Key(0, 0).keyName, "n19");

  // The steps survive the file a front end keeps them in.
  const auto restored = UndoHistory::Parse(Editor().History().Serialise());
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->RedoSteps(), kUndoSteps);
  auto second = SecondEditor();
  // The steps apply to a particular remote, so the second editor takes over the header and keys as
  // they stand at "n19"; its first redo then gives "n20".
  second->AdoptRemote(Editor().Remote().header, Editor().Remote().slotKeys);
  second->AdoptHistory(*restored);
  ASSERT_TRUE(second->Redo());
  EXPECT_EQ(second->Remote().slotKeys[0][0].keyName, "n20");
  // Damaged step files are refused whole.
  std::vector<std::uint8_t> bytes = Editor().History().Serialise();
  // A single missing byte is enough for the whole file to be refused.
  bytes.pop_back();
  EXPECT_FALSE(UndoHistory::Parse(bytes).has_value());
}

// Edits that would throw away learned keys ask first; No keeps everything.
TEST_F(EditHistoryTest, EditsThatLoseLearnedKeysAskFirst) {
  LearnOn(1, 20);                                   // slot TV: a learned key on row 1
  ASSERT_TRUE(Editor().OnProgramWritten({}).done);  // a history entry to restore
  const auto before = State();
  // Each edit takes the answer as its argument: nullopt means not asked yet, false is No and true
  // is Yes.
  struct Case {
    const char* what;
    std::function<ActionResult(Answer)> edit;
  };
  const Case cases[] = {
      {"code typed into the slot",
       [&](Answer a) { return Editor().CodeFieldChanged(0, "99999", a); }},
      {"code field emptied", [&](Answer a) { return Editor().CodeFieldChanged(0, "", a); }},
      {"learning over the key",
       [&](Answer a) {
         // Selected inside the edit because it runs twice and must meet the learned key on row 1
         // both times.
         Editor().SelectRow(1);
         return Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {7, 21}), 38000, a);
       }},
      {"key deleted",
       [&](Answer a) {
         Editor().SelectRow(1);
         return Editor().DeleteKey(a);
       }},
      {"history restored", [&](Answer a) { return Editor().RestoreHistory(0, false, a); }},
  };
  // Neither the unanswered call nor the No may change anything, which is what lets all cases share
  // the one saved state.
  for (const Case& c : cases) {
    const ActionResult asked = c.edit(std::nullopt);
    ASSERT_TRUE(asked.NeedsAnswer()) << c.what;
    EXPECT_EQ(asked.question->kind, NoticeKind::kQuestion) << c.what;
    EXPECT_EQ(asked.question->captionMessage, msg::kQuestionCaption) << c.what;
    EXPECT_EQ(State(), before) << c.what;
    EXPECT_FALSE(c.edit(false).done) << c.what;
    EXPECT_EQ(State(), before) << c.what << ": No keeps the learned key";
  }
  const ActionResult replace = Editor().CodeFieldChanged(0, "", std::nullopt);
  EXPECT_EQ(replace.question->message, msg::kReplaceLearnedCodes);
  Editor().SelectRow(1);
  // Row 1 still holds value 20, so this new signal asks; the question names the row and the key.
  const ActionResult relearn = Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {7, 21}), 38000);
  EXPECT_EQ(relearn.question->textKey, text::kReplaceKeyKey);
  EXPECT_EQ(relearn.question->argument, "1 (" + Editor().KeyRows()[0].keyName + ")");

  // Re-learn: the chosen key takes the next signal without a question.
  ASSERT_TRUE(Editor().RelearnSelected());
  EXPECT_TRUE(Editor().Target().relearn);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {7, 21}), 38000).done);
  EXPECT_EQ(Key(0, 0).params[1], 21);
  EXPECT_EQ(Editor().SignalViewRow(), 1) << "the view shows the key just learned";
  EXPECT_EQ(Editor().Target().row, 2) << "learning waits for the next key";
  // Re-learn holds for one signal only and is used up by it.
  EXPECT_FALSE(Editor().Target().relearn);
}

TEST_F(EditHistoryTest, KeysCopiedBetweenSlotsAndCodedByHand) {
  LearnOn(3, 33);
  ASSERT_TRUE(Editor().SetCustomKeyName(3, "Play"));
  Editor().SelectRow(3);
  ASSERT_TRUE(Editor().CopyKey());
  Editor().SelectSlot(2);
  Editor().SelectRow(7);
  EXPECT_TRUE(ComputeEnabledActions(Editor(), {}).pasteKey);
  ASSERT_TRUE(Editor().PasteKey().done);
  // The record at row 7 must carry the name, codes and timings of the key copied from row 3 of
  // slot 0, but the key number of its own place.
  const device::TSrcKeyInfoItem& pasted = Key(2, 6);
  EXPECT_EQ(pasted.keyName, "Play");
  EXPECT_EQ(pasted.params, Key(0, 2).params);
  EXPECT_EQ(pasted.timingListsUs, Key(0, 2).timingListsUs);
  EXPECT_EQ(pasted.keyNumber, device::KeyNumber(Editor().Remote().templateKeys, 6));
  EXPECT_EQ(Editor().Remote().header.slots[2].origin, device::SlotOrigin::kLearned);

  // By hand: protocol and values; values out of range and unknown protocols say why.
  Editor().SelectRow(8);
  // Row 8 is empty, so no question comes up. The name is matched without regard to case, and the
  // missing third value becomes 0.
  ASSERT_TRUE(Editor().SetKeyCode("pid0001", {4, 200}).done);
  EXPECT_EQ(Key(2, 7).protocolName, "PID0001");
  EXPECT_EQ(Key(2, 7).paramCount, 3);
  EXPECT_EQ(Key(2, 7).params[1], 200);
  EXPECT_EQ(Editor().KeyRows()[7].protocol, "PID0001 4 200 0");
  const ActionResult tooLarge = Editor().SetKeyCode("PID0001", {4, 256});
  EXPECT_FALSE(tooLarge.done);
  ASSERT_EQ(tooLarge.notices.size(), 1u);
  EXPECT_NE(tooLarge.notices[0].text.find("0 to 255"), std::string::npos);
  EXPECT_FALSE(Editor().SetKeyCode("PID9999", {}).done);
  // Neither refused call above touched the key: it still holds the 200 set before, not 256.
  EXPECT_EQ(Key(2, 7).params[1], 200);
  // Over a learned key it asks; the learned signal of the old code goes.
  Editor().SelectRow(7);
  EXPECT_TRUE(Editor().SetKeyCode("PID0001", {1, 1}).NeedsAnswer());
  ASSERT_TRUE(Editor().SetKeyCode("PID0001", {1, 1}, true).done);
  EXPECT_FALSE(Key(2, 6).IsLearned());
}

}  // namespace
}  // namespace rct::editor::test
