// Learning mode: signals the simulated remote learns put on the selected
// key, unknown signals kept as timings, and the key edits.

#include <gtest/gtest.h>

#include "device/key_layout.h"
#include "editor/enabling.h"
#include "editor_fixture.h"
#include "protocol/library.h"
#include "protocol/tree.h"

namespace rct::editor::test {
namespace {

class LearningTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    if (HasFatalFailure()) return;
    Editor().ResetSlots(4);
    Editor().SetMode(EditorMode::kLearning);
  }

  // Settable parameter values that fit each parameter's digits.
  std::vector<std::int64_t> ValuesFor(std::string_view name, std::int64_t seed) {
    const int index = protocol::FindProtocol(Context().Library(), name);
    const auto params =
        protocol::GetTrueParams(Context().Library()[static_cast<std::size_t>(index)].tree, false);
    std::vector<std::int64_t> values;
    for (const auto& p : *params)
      values.push_back((seed + 3 * static_cast<std::int64_t>(values.size())) %
                       (1LL << std::min<int>(p.digits, 16)));
    return values;
  }

  const device::TSrcKeyInfoItem& Key(int slot, int index) {
    return Editor().Remote().slotKeys[static_cast<std::size_t>(slot)]
                                     [static_cast<std::size_t>(index)];
  }
};

TEST_F(LearningTest, SignalsTheRemoteLearnsAreCoded) {
  struct Case {
    std::string protocol;
    std::int32_t carrier;
  };
  const Case cases[] = {{"PID0001", 38400}, {"PID0045", 38000}, {"PID0060", 40000}};
  int row = 1;
  for (const Case& c : cases) {
    const std::vector<std::int64_t> values = ValuesFor(c.protocol, 5 + row);
    device::SimulatedSignal signal;
    signal.durationsTenthsUs = LearnedSignalOf(c.protocol, values, 2);
    signal.carrierHz = c.carrier;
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
    EXPECT_EQ(key.learnedTimingCount, key.timingListsUs[0].size() + key.timingListsUs[1].size() +
                                          key.timingListsUs[2].size());
    EXPECT_EQ(key.carrierHz, learned->carrierHz);
    const KeyRow& shown = Editor().KeyRows()[static_cast<std::size_t>(row - 1)];
    EXPECT_EQ(shown.state, kCodedText);
    EXPECT_EQ(shown.result, kSuccessText);
    EXPECT_EQ(Editor().SelectedRow(), row + 1) << "the selection moves to the next key";
    ++row;
  }
  const auto& slot = Editor().Remote().header.slots[0];
  EXPECT_EQ(slot.origin, device::SlotOrigin::kLearned);
  EXPECT_EQ(slot.brand, kUnknownBrand);
  EXPECT_EQ(Editor().View(0).brandLabel, kUnknownBrand);
  EXPECT_EQ(Editor().Remote().slotKeys[0].size(), 86u);
  EXPECT_TRUE(Editor().Program().write);
}

TEST_F(LearningTest, UnknownSignalIsLearnedAndBlocksProgram) {
  Editor().SelectRow(4);
  // Three irregular bursts no protocol of the library sends.
  const std::vector<std::int32_t> odd = {23000, -7000, 3100, -14000, 2500, -9000, 31000};
  ASSERT_TRUE(Editor().OnLearnedSignal(odd, 36000).done);
  const device::TSrcKeyInfoItem& key = Key(0, 3);
  EXPECT_EQ(key.protocolIndex, -1);
  EXPECT_EQ(key.learnedTimingCount, odd.size());
  std::vector<std::int32_t> us;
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

TEST_F(LearningTest, NoSelectedRowIgnoresTheSignal) {
  Editor().SelectRow(0);
  EXPECT_FALSE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 3}), 38400).done);
  EXPECT_TRUE(Editor().Remote().slotKeys[0].empty());
}

TEST_F(LearningTest, MoveAndDeleteKeys) {
  // Keys 0 and 1 coded from learned signals.
  for (int row = 1; row <= 2; ++row) {
    Editor().SelectRow(row);
    ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 10 * row}), 38400).done);
  }
  const auto first = Key(0, 0);
  const auto second = Key(0, 1);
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
  EXPECT_EQ(Key(0, 1).keyNumber, device::KeyNumber(Editor().Remote().templateKeys, 1));
  EXPECT_EQ(Key(0, 0).params, second.params);
  EXPECT_EQ(Key(0, 0).keyNumber, device::KeyNumber(Editor().Remote().templateKeys, 0));
  EXPECT_EQ(Editor().KeyRows()[1].customName, "Power button");
  EXPECT_EQ(Editor().Remote().historyPosition, -1);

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
  Editor().EditKeyName("Last one");
  ASSERT_TRUE(Editor().EndKeyNameEdit(last));
  EXPECT_EQ(Key(1, last - 1).keyName, "Last one");
  EXPECT_FALSE(Editor().KeyNameEditPending());
  // Still being edited when another slot is chosen: stored first, on the selected row.
  Editor().SelectRow(2);
  Editor().EditKeyName("Mute it");
  Editor().SlotButtonClicked(0);
  EXPECT_FALSE(Editor().KeyNameEditPending());
  EXPECT_EQ(Key(1, 1).keyName, "Mute it");
  EXPECT_EQ(Editor().CurrentSlot(), 0);
  EXPECT_EQ(Editor().Lines(), (TitleLines{kDeviceNameTitle, 0}));
}

TEST_F(LearningTest, EditingACatalogueSlotMakesItOwn) {
  Editor().SetMode(EditorMode::kTools);
  ASSERT_TRUE(Editor().FillFromModel(UsableModel(), 0));
  Editor().SetMode(EditorMode::kLearning);
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().MoveDown());
  EXPECT_EQ(Editor().Remote().header.slots[0].origin, device::SlotOrigin::kLearned);
}

TEST_F(LearningTest, KeyGridRows) {
  const auto& rows = Editor().KeyRows();
  const int listed = device::CountListedKeys(Editor().Remote().templateKeys);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(2 * listed));
  EXPECT_EQ(rows[0].keyName, Editor().Remote().templateKeys[0].name);
  EXPECT_EQ(rows[static_cast<std::size_t>(listed)].keyName,
            ("SHIFT " + Editor().Remote().templateKeys[0].name).substr(0, 24));
  // A key coded with library entry 0 is not shown as coded in the grid.
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 3}), 38400).done);
  ASSERT_EQ(protocol::FindProtocol(Context().Library(), "PID0001"), 0);
  EXPECT_EQ(Editor().KeyRows()[0].state, kCodedText);
  Editor().FillKeyGrid();
  EXPECT_EQ(Editor().KeyRows()[0].state, kLearnedText) << "index 0: shown by its timings only";
  EXPECT_EQ(Editor().KeyRows()[0].result, "");
}

}  // namespace
}  // namespace rct::editor::test
