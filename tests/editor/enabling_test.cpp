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

}  // namespace
}  // namespace rct::editor::test
