// What a window reads to draw the slots and the key grid: the slot views
// carry the slot's device type, origin and key counts; key rows carry the
// protocol text; the history submenu as items; the remote a window opens.

#include <gtest/gtest.h>

#include <cstdlib>

#include "device/key_layout.h"
#include "editor/device_session.h"
#include "editor_fixture.h"

namespace rct::editor::test {
namespace {

TEST_F(EditorTest, SlotViewsFollowTheRemoteRecord) {
  Editor().ResetSlots(4);
  const int m = UsableModel();
  ASSERT_GE(m, 0);
  ASSERT_TRUE(Editor().FillFromModel(m, 2));
  const auto& tables = Context().Catalogue();
  const SlotView& filled = Editor().View(2);
  EXPECT_EQ(filled.deviceName, "SAT");
  EXPECT_EQ(
      filled.deviceType,
      catalogue::DeviceTypeName(tables, tables.models[static_cast<std::size_t>(m)].DeviceType()));
  EXPECT_FALSE(filled.deviceType.empty());
  EXPECT_EQ(filled.source, SlotSource::kCatalogue);
  EXPECT_EQ(filled.codedKeys, device::CountCodedKeysOfSlot(Editor().Remote(), 2));
  EXPECT_GT(filled.codedKeys, 0);
  EXPECT_EQ(filled.learnedKeys, 0);
  EXPECT_EQ(Editor().View(0).codedKeys, 0);

  // A learned signal turns slot 0 into learned codes with one learned key.
  Editor().SetMode(EditorMode::kLearning);
  Editor().SelectSlot(0);
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 3}), 38400).done);
  EXPECT_EQ(Editor().View(0).source, SlotSource::kLearned);
  EXPECT_EQ(Editor().View(0).learnedKeys, 1);
  EXPECT_EQ(SlotSourceName(Editor().View(0).source), "learned codes");
}

TEST_F(EditorTest, KeyRowsCarryTheProtocolText) {
  Editor().ResetSlots(4);
  Editor().SetMode(EditorMode::kLearning);
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 3}), 38400).done);
  const auto& key = Editor().Remote().slotKeys[0][0];
  ASSERT_TRUE(key.IsCoded());
  std::string expected = key.protocolName.Str();
  for (std::size_t p = 0; p < key.paramCount; ++p) expected += " " + std::to_string(key.params[p]);
  EXPECT_EQ(Editor().KeyRows()[0].protocol, expected);
  EXPECT_TRUE(Editor().KeyRows()[1].protocol.empty());
  // The text moves with its key and goes with a deletion.
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().MoveDown());
  EXPECT_TRUE(Editor().KeyRows()[0].protocol.empty());
  EXPECT_EQ(Editor().KeyRows()[1].protocol, expected);
  Editor().FillKeyGrid();
  EXPECT_EQ(Editor().KeyRows()[1].protocol, expected) << "a refilled grid shows the same";
  ASSERT_TRUE(Editor().DeleteKey());
  EXPECT_TRUE(Editor().KeyRows()[1].protocol.empty());
}

TEST_F(EditorTest, PanelFocusSetsTheHintLine) {
  Identify(Editor());
  const std::pair<PanelPart, int> cases[] = {{PanelPart::kBrandList, 52},
                                             {PanelPart::kModelGrid, 53},
                                             {PanelPart::kModelSearch, 54},
                                             {PanelPart::kBrandFilter, 55},
                                             {PanelPart::kTypeFilter, 56}};
  for (const auto& [part, message] : cases) {
    Editor().PanelEntered(part);
    EXPECT_EQ(Editor().Lines(), (TitleLines{kDeviceNameTitle, message}));
  }
  Editor().CodeFieldEntered(1);
  EXPECT_EQ(Editor().Lines(), (TitleLines{kDeviceNameTitle, 51}));
}

TEST_F(EditorTest, UploadTextIsTheSlotsIrText) {
  EXPECT_TRUE(Editor().UploadText().empty()) << "no slots yet";
  Editor().ResetSlots(4);
  Editor().SetMode(EditorMode::kLearning);
  Editor().SelectRow(1);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 3}), 38400).done);
  ASSERT_TRUE(Editor().CheckUpload().done);
  const std::string text = Editor().UploadText();
  EXPECT_NE(text.find("=0001 1 2 3"), std::string::npos) << text;
  // The same text a saved own-format file holds.
  const auto file = home_ / "slot.txt";
  ASSERT_TRUE(Editor().SaveToIrFile(file, RemoteInfo{"TV", "Brand", "Model"}).done);
  EXPECT_EQ(Editor().UploadText(), ::rct::test::ReadFile(file));
}

TEST_F(EditorTest, HistoryMenuListsProgrammedRemotes) {
  ASSERT_EQ(Editor().HistoryMenu().size(), 1u);
  EXPECT_EQ(Editor().HistoryMenu()[0].caption, "None");
  EXPECT_FALSE(Editor().HistoryMenu()[0].enabled);
  Identify(Editor());
  ASSERT_TRUE(Editor().ChooseModel(0, UsableModel()).done);
  ProgramAndWrite(Editor());
  const auto menu = Editor().HistoryMenu();
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_TRUE(menu[0].enabled);
  EXPECT_EQ(menu[0].tag, 0);
  EXPECT_NE(menu[0].caption, "None");
}

TEST_F(EditorTest, SimulatedRemoteAnswersWhenChosen) {
  ::setenv("RCTOOLS_DEVICE", "simulated", 1);
  RemoteDevice device = OpenRemoteDevice(Context());
  ASSERT_TRUE(device.link);
  EXPECT_TRUE(device.simulated);
  EXPECT_FALSE(device.fellBack);
  EXPECT_TRUE(device.link->Connected());
  EXPECT_TRUE(PermissionFix(*device.link).empty());
  const auto read = device.link->Read(std::chrono::seconds(20));
  EXPECT_GT(read.byteCount, 0);
  // It learns only key presses the user simulates (see key_press_test.cpp).
  EXPECT_FALSE(device.link->WaitForLearnedSignal(std::chrono::seconds(1)).has_value());

  // A remote this user may not open: not connected, and the fix is named.
  RemoteDeviceOptions refused;
  refused.simulatedAccessible = false;
  RemoteDevice locked = OpenRemoteDevice(Context(), refused);
  EXPECT_FALSE(locked.link->Connected());
  EXPECT_NE(PermissionFix(*locked.link).find("udev"), std::string::npos);
}

}  // namespace
}  // namespace rct::editor::test
