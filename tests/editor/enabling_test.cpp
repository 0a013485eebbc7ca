// The enabling rules of the main window's actions as one function of the
// editor's state.

#include "editor/enabling.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace rct::editor::test {
namespace {

TEST_F(EditorTest, EnablingFollowsTheEditorState) {
  // Before the remote was read: no slots.
  EnabledActions a = ComputeEnabledActions(Editor(), {});
  EXPECT_FALSE(a.program);
  EXPECT_FALSE(a.cataloguePanel);
  EXPECT_FALSE(a.addToMyDatabase);
  EXPECT_FALSE(a.sysDatabase);
  EXPECT_TRUE(a.history);

  Editor().ResetSlots(4);
  ASSERT_TRUE(Editor().FillFromModel(UsableModel(), 0));
  a = ComputeEnabledActions(Editor(), {});
  EXPECT_TRUE(a.program);
  EXPECT_TRUE(a.cataloguePanel);
  EXPECT_TRUE(a.addToMyDatabase);
  EXPECT_TRUE(a.sysDatabase && a.myDatabase);
  EXPECT_FALSE(a.saveToIrFile) << "files only in learning mode";
  EXPECT_FALSE(a.keyActionsShown);
  EXPECT_FALSE(a.deleteRemote) << "not in the own-database view";

  // A transfer on screen disables everything that waits for it.
  a = ComputeEnabledActions(Editor(), {.progressVisible = true, .modelRowSelected = true});
  EXPECT_FALSE(a.addToMyDatabase || a.sysDatabase || a.history || a.saveToIrFile || a.upload);

  Editor().SetMode(EditorMode::kLearning);
  a = ComputeEnabledActions(Editor(), {});
  EXPECT_TRUE(a.saveToIrFile && a.openFromIrFile);
  EXPECT_FALSE(a.upload) << "a catalogue slot is not the user's own";
  EXPECT_FALSE(a.sysDatabase) << "the catalogue source changes only in tools mode";
  EXPECT_TRUE(a.keyActionsShown);
  Editor().SelectRow(2);
  EXPECT_EQ(ComputeEnabledActions(Editor(), {}).moveUp, Editor().CanMoveUp());
  ASSERT_TRUE(Editor().MoveUp());  // edited: the slot becomes the user's own
  EXPECT_TRUE(ComputeEnabledActions(Editor(), {}).upload);

  Editor().SetMode(EditorMode::kCatalogue);
  a = ComputeEnabledActions(Editor(), {});
  EXPECT_FALSE(a.addToMyDatabase);
  EXPECT_FALSE(a.history);
  EXPECT_FALSE(a.moveUp || a.moveDown || a.deleteKey);

  Editor().SetMode(EditorMode::kTools);
  Editor().Browser().ShowOwnDatabase(Editor().Files().myDatabase);
  EXPECT_TRUE(ComputeEnabledActions(Editor(), {.modelRowSelected = true}).deleteRemote);
  EXPECT_FALSE(ComputeEnabledActions(Editor(), {.modelRowSelected = false}).deleteRemote);
}

// The window's rules as one table: mode x slots read x a transfer on screen.
// Two slots in use, so that the pop-up items of slots 3 and 4 stay off.
TEST_F(EditorTest, EnablingTableOfModeSlotsAndTransfer) {
  struct Row {
    EditorMode mode;
    bool slots;
    bool transfer;
    // What the window shows then.
    bool program, identify, listen, keyGrid, remoteName, popupOfUsedSlots, importIrFiles, history,
        cataloguePanel;
  };
  using enum EditorMode;
  const Row rows[] = {
      // mode     slots  transf  prog   ident  listen grid   name   popup  import hist   panel
      {kTools, false, false, false, true, false, false, false, false, true, true, false},
      {kTools, false, true, false, true, false, false, false, false, false, false, false},
      {kTools, true, false, true, true, false, true, true, true, true, true, true},
      {kTools, true, true, true, true, false, true, true, true, false, false, true},
      {kCatalogue, false, false, false, false, false, false, false, false, true, false, true},
      {kCatalogue, false, true, false, false, false, false, false, false, false, false, true},
      {kCatalogue, true, false, true, false, false, true, false, false, true, false, true},
      {kCatalogue, true, true, true, false, false, true, false, false, false, false, true},
      {kLearning, false, false, false, true, false, false, false, false, true, true, false},
      {kLearning, false, true, false, true, false, false, false, false, false, false, false},
      {kLearning, true, false, true, true, true, true, false, false, true, true, true},
      {kLearning, true, true, true, true, false, true, false, false, false, false, true},
  };
  for (const Row& row : rows) {
    Editor().ResetSlots(row.slots ? 2 : 0);
    Editor().SetMode(row.mode);
    const EnabledActions a = ComputeEnabledActions(Editor(), {.progressVisible = row.transfer});
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(row.mode) << ", slots "
                                      << row.slots << ", transfer " << row.transfer);
    EXPECT_EQ(a.program, row.program);
    EXPECT_EQ(a.identify, row.identify);
    EXPECT_EQ(a.listen, row.listen);
    EXPECT_EQ(a.keyGrid, row.keyGrid);
    EXPECT_EQ(a.remoteNameShown, row.remoteName);
    EXPECT_EQ(a.modelPopupSlot, (std::array<bool, kShownSlots>{
                                    row.popupOfUsedSlots, row.popupOfUsedSlots, false, false}));
    EXPECT_EQ(a.importIrFiles, row.importIrFiles);
    EXPECT_EQ(a.history, row.history);
    EXPECT_EQ(a.cataloguePanel, row.cataloguePanel);
  }
}

}  // namespace
}  // namespace rct::editor::test
