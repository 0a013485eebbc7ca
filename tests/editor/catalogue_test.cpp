// The catalogue panel: type filter, brand list, model grid, search, cross
// references, and the own-database view with the database actions.

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/catalogue_browser.h"
#include "editor_fixture.h"
#include "userdata/my_database.h"

namespace rct::editor::test {
namespace {

// A small catalogue: Acme (alias "Acme Corp") with three models, Zeta with one;
// two device types; cross references for code 12.
void SmallCatalogue(catalogue::TMDFYFile& t, std::string_view ignored) {
  // Drops whatever the fixture loaded, so that the indexes used below start at 0.
  t = {};
  // The order fixes the type numbers: TV is 0 and SAT is 1.
  for (const char* type : {"TV", "SAT"}) t.deviceTypes.emplace_back().name.Assign(type);
  auto brand = [&](const char* name, std::uint32_t first) {
    catalogue::BrandRec& b = t.brands.emplace_back();
    b.name.Assign(name);
    b.SetFirstModel(first);
  };
  // Brands are added out of alphabetical order, so a sorted list differs from the index order:
  // Zeta 0, Acme 1, Acme Corp 2. Acme Corp points at model 0, whose own brand index is 1, and that
  // makes it another name for Acme.
  brand("Zeta", 3);
  brand("Acme", 0);
  brand("Acme Corp", 0);
  auto model = [&](std::uint32_t b, const char* name, std::uint16_t type, std::uint16_t code) {
    catalogue::ModelRec& m = t.models.emplace_back();
    m.SetBrandIndex(b);
    m.name.Assign(name);
    m.SetDeviceType(type);
    m.SetCodeNumber(code);
  };
  // The positions must agree with the first-model numbers above: Acme's models are 0 to 2 and
  // Zeta's is 3.
  model(1, "KDL-40", 0, 12);
  model(1, "RC-1", 1, 345);
  model(1, "KDL 55", 0, 13);
  model(0, "Z1", 0, 12);
  t.codeListNames.emplace_back().name.Assign("NEC device");
  t.codeListNames.emplace_back().name.Assign("RC5 system");
  // Each entry is list, code, listed code. Code 12 appears in both lists, as 4 and as 7, while 11
  // and 345 are there to show that other codes stay out. The first element fixes the tuple type
  // for the braced ones.
  for (auto [list, code, listed] : {std::tuple{0, 11, 1}, {0, 12, 4}, {1, 12, 7}, {0, 345, 9}}) {
    catalogue::CrossRefRec& r = t.crossRefs.emplace_back();
    r.codeList = static_cast<std::uint8_t>(list);
    r.SetCodeNumber(static_cast<std::uint16_t>(code));
    r.SetListedCode(static_cast<std::uint16_t>(listed));
  }
  // Has to come last, since there is one key for each model and the keys are made from the names.
  catalogue::BuildSearchKeys(ignored, t);
}

// Keeps the row order, so comparing the result checks the sorting as well as the content.
std::vector<std::string> Names(const std::vector<BrandRow>& rows) {
  std::vector<std::string> names;
  for (const BrandRow& r : rows) names.push_back(r.name);
  return names;
}

std::vector<std::string> Models(const std::vector<ModelRow>& rows) {
  std::vector<std::string> names;
  for (const ModelRow& r : rows) names.push_back(r.model);
  return names;
}

class BrowserTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // A failed assertion in the base SetUp returns from that function alone, so without this check
    // the code below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // The context and the search keys must ignore the same characters, or a typed search would be
    // reduced differently from the model names.
    Context().SetIgnoredCharacters(" -");
    SmallCatalogue(Context().Catalogue(), " -");
    // Has to follow the new catalogue. The tests then read the type items and the brand list
    // without filling them first.
    Browser().FillTypeFilter();
  }
  CatalogueBrowser& Browser() { return Editor().Browser(); }
  // Selects by position in the list as it is currently filtered, not by brand index. An unknown
  // name fails the test but returns from this helper alone.
  void SelectBrand(std::string_view name) {
    const auto& list = Browser().BrandList();
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const BrandRow& r) { return r.name == name; });
    ASSERT_NE(it, list.end()) << name;
    Browser().SelectBrandItem(static_cast<int>(it - list.begin()));
  }
};

TEST_F(BrowserTest, BrandListIsSortedAndFilteredWithoutLetterCase) {
  EXPECT_EQ(Browser().TypeFilterItems(), (std::vector<std::string>{"TV", "SAT"}));
  EXPECT_EQ(Names(Browser().BrandList()), (std::vector<std::string>{"Acme", "Acme Corp", "Zeta"}));
  // The blanks around the text and its letter case are both ignored, so " corp " still finds "Acme
  // Corp".
  Browser().SetBrandFilter(" corp ");
  EXPECT_EQ(Names(Browser().FillBrandList()), (std::vector<std::string>{"Acme Corp"}));
  // The row keeps the brand's place in the catalogue, 2, although it is now the first row of the
  // list.
  EXPECT_EQ(Browser().BrandList()[0].brandIndex, 2);
}

TEST_F(BrowserTest, TypeFilterAndModelGrid) {
  SelectBrand("Acme");
  // Models come in catalogue order, unlike the sorted brands, so "RC-1" stands between the two KDL
  // models.
  EXPECT_EQ(Models(Browser().FillModelGrid()),
            (std::vector<std::string>{"KDL-40", "RC-1", "KDL 55"}));
  const ModelRow& row = Browser().ModelRows()[1];
  EXPECT_EQ(row.type, "SAT");
  EXPECT_EQ(row.codeNumber, 345);
  EXPECT_EQ(row.modelIndex, 1);
  // An alternative name lists the models of the brand it stands for.
  SelectBrand("Acme Corp");
  EXPECT_EQ(Browser().FillModelGrid().size(), 3u);
  SelectBrand("Acme");
  Browser().SetTypeChecked("SAT", true);
  EXPECT_EQ(Models(Browser().FillModelGrid()), (std::vector<std::string>{"RC-1"}));
  // With no type ticked the filter is off, so unticking the last one brings back the full grid
  // instead of emptying it.
  Browser().SetTypeChecked("SAT", false);
  EXPECT_EQ(Browser().FillModelGrid().size(), 3u);
  // An item of -1 means that no brand is selected, and the grid is then empty.
  Browser().SelectBrandItem(-1);
  EXPECT_TRUE(Browser().FillModelGrid().empty());
}

TEST_F(BrowserTest, TickedTypesShortenTheBrandList) {
  // Zeta has no SAT model: it leaves the list while SAT is ticked.
  Browser().SetTypeChecked("SAT", true);
  EXPECT_EQ(Names(Browser().FillBrandList()), (std::vector<std::string>{"Acme", "Acme Corp"}));
  // Ticked types add up: a brand stays if it has a model of either one, so Zeta returns through
  // its TV model.
  Browser().SetTypeChecked("TV", true);
  EXPECT_EQ(Names(Browser().FillBrandList()),
            (std::vector<std::string>{"Acme", "Acme Corp", "Zeta"}));
  Browser().SetTypeChecked("SAT", false);
  Browser().SetTypeChecked("TV", false);
  EXPECT_EQ(Names(Browser().FillBrandList()),
            (std::vector<std::string>{"Acme", "Acme Corp", "Zeta"}));
}

TEST_F(BrowserTest, SearchWithIgnoredCharacters) {
  // Blanks, hyphens and letter case drop out on both sides, so "kdl40" meets "KDL-40", while "KDL
  // 55" becomes a different key. The hit brings in both names of its brand.
  Browser().SetModelSearch("kdl40");
  Browser().Search();
  EXPECT_EQ(Names(Browser().BrandList()), (std::vector<std::string>{"Acme", "Acme Corp"}));
  // This is the catalogue index of Acme, not its row, which is 0. The search selects the brand and
  // fills the grid without further calls.
  EXPECT_EQ(Browser().SelectedBrandIndex(), 1);
  EXPECT_EQ(Models(Browser().ModelRows()), (std::vector<std::string>{"KDL-40"}));
  // The brand filter still applies to the names a search collects.
  Browser().SetBrandFilter("corp");
  Browser().Search();
  EXPECT_EQ(Names(Browser().BrandList()), (std::vector<std::string>{"Acme Corp"}));
  // Reset restores the brand list (subject to the filter) and the whole grid.
  Browser().SetBrandFilter("");
  // Reset empties the model search itself but leaves the brand filter as it is, so the filter is
  // cleared separately above.
  Browser().Reset();
  EXPECT_EQ(Browser().ModelSearch(), "");
  EXPECT_EQ(Browser().BrandList().size(), 3u);
  // Nothing matches: an empty brand list and grid.
  Browser().SetModelSearch("XYZ");
  Browser().Search();
  EXPECT_TRUE(Browser().BrandList().empty());
  EXPECT_TRUE(Browser().ModelRows().empty());
}

TEST_F(BrowserTest, ASearchHitListsAtMost32Names) {
  auto& t = Context().Catalogue();
  // With Acme and Acme Corp, 42 names now stand for one brand, more than the limit. The search
  // keys need no rebuilding, because they belong to models and no model is added.
  for (int i = 0; i < 40; ++i) {
    catalogue::BrandRec& b = t.brands.emplace_back();
    b.name.Assign("Alias " + std::to_string(100 + i));
    b.SetFirstModel(0);
  }
  Browser().SetModelSearch("RC1");
  Browser().Search();
  const auto& list = Browser().BrandList();
  EXPECT_EQ(list.size(), kMaxBrandNamesPerHit);
  // The names are cut at the limit, but the brand's main name has to be among those kept.
  EXPECT_TRUE(
      std::any_of(list.begin(), list.end(), [](const BrandRow& r) { return r.name == "Acme"; }));
}

TEST_F(BrowserTest, CrossReferences) {
  SelectBrand("Acme");
  Browser().FillModelGrid();
  Browser().SelectModelRow(0);  // code 12
  const std::vector<CrossRefRow> refs = Browser().CrossReferences();
  // The model's own code comes first as "Self", followed by the entries for code 12 in the order
  // of the code lists.
  EXPECT_EQ(refs, (std::vector<CrossRefRow>{{"Self", 12}, {"NEC device", 4}, {"RC5 system", 7}}));
  Browser().SelectModelRow(2);  // code 13: none
  EXPECT_EQ(Browser().CrossReferences(), (std::vector<CrossRefRow>{{"Self", 13}}));
}

// The own database: add, overwrite, view, delete.
TEST_F(EditorTest, OwnDatabaseActions) {
  Editor().ResetSlots(4);
  const RemoteInfo info{"TV", "Mybrand", "Living room"};
  // Nothing coded: message 20.
  EXPECT_TRUE(Editor().AddToMyDatabase(info).HasMessage(msg::kNothingToSave));

  ASSERT_TRUE(Editor().FillFromModel(UsableModel(), 0));
  // An empty optional stands for a cancelled dialog. Nothing is stored, so the next save still
  // receives the ID 1.
  EXPECT_FALSE(Editor().AddToMyDatabase(std::nullopt).done) << "the dialog was cancelled";
  ActionResult added = Editor().AddToMyDatabase(info);
  ASSERT_TRUE(added.done);
  ASSERT_EQ(added.notices.size(), 1u);
  EXPECT_EQ(added.notices[0].message, msg::kSavedWithId);
  EXPECT_EQ(added.notices[0].argument, "1");
  EXPECT_EQ(Editor().View(0).brandLabel, "Mybrand");

  // The same slot again: message 26 asks first, naming the model.
  const ActionResult asked = Editor().AddToMyDatabase(info);
  ASSERT_TRUE(asked.NeedsAnswer());
  EXPECT_EQ(asked.question->message, msg::kOverwriteEntry);
  EXPECT_EQ(asked.question->argument, "Living room");
  // The last argument is the answer to the question. Leaving it out returns the question, false
  // ends the action undone, and true carries it out.
  EXPECT_FALSE(Editor().AddToMyDatabase(info, false).done);
  added = Editor().AddToMyDatabase(info, true);
  ASSERT_TRUE(added.done);
  // Overwriting keeps the ID, and the file, loaded afresh below, still holds a single entry.
  EXPECT_EQ(added.notices[0].argument, "1");
  EXPECT_EQ(userdata::LoadMyDatabase(Editor().Files().myDatabase).entries.size(), 1u);

  // The own-database view lists it; the cross-reference grid shows only "Self".
  CatalogueBrowser& browser = Editor().Browser();
  browser.ShowOwnDatabase(Editor().Files().myDatabase);
  ASSERT_EQ(Names(browser.BrandList()), (std::vector<std::string>{"Mybrand"}));
  browser.SelectBrandItem(0);
  ASSERT_EQ(Models(browser.FillModelGrid()), (std::vector<std::string>{"Living room"}));
  // In this view the code number is the entry's ID in the own database.
  EXPECT_EQ(browser.ModelRows()[0].codeNumber, 1);
  EXPECT_EQ(browser.CrossReferences(), (std::vector<CrossRefRow>{{"Self", 1}}));
  browser.SetModelSearch("living");
  browser.Search();
  EXPECT_EQ(browser.ModelRows().size(), 1u);

  // Typing the entry's ID into a code field fills the slot from the database (blue).
  ASSERT_TRUE(Editor().CodeFieldChanged(2, "1").done);
  EXPECT_EQ(Editor().View(2).codeColour, LabelColour::kBlue);
  EXPECT_EQ(Editor().Remote().header.slots[2].origin, device::SlotOrigin::kMyDatabase);
  // The keys went from slot 0 to the database file and back into slot 2, so equality shows that
  // nothing was lost on the way.
  EXPECT_EQ(Editor().Remote().slotKeys[2], Editor().Remote().slotKeys[0]);

  // Delete remote asks message 57 first.
  const int model = browser.ModelRows()[0].modelIndex;
  const ActionResult del = Editor().DeleteRemote(model);
  ASSERT_TRUE(del.NeedsAnswer());
  EXPECT_EQ(del.question->message, msg::kDeleteRemote);
  ASSERT_TRUE(Editor().DeleteRemote(model, true).done);
  // Loading the file again shows that the deletion reached the disk. The browser's list has to
  // follow without being filled again.
  EXPECT_TRUE(userdata::LoadMyDatabase(Editor().Files().myDatabase).entries.empty());
  EXPECT_TRUE(browser.BrandList().empty());

  // Back to the system catalogue.
  browser.ShowSystemCatalogue();
  EXPECT_FALSE(browser.OwnDatabaseView());
  // After the change of view each model must still have its search key, or a search would match
  // keys with the wrong models.
  EXPECT_EQ(Context().Catalogue().models.size(), Context().Catalogue().searchKeys.size());
  EXPECT_GT(browser.BrandList().size(), 1u);
}

TEST_F(EditorTest, IrFileSaveAndOpen) {
  Editor().ResetSlots(4);
  Editor().SetMode(EditorMode::kLearning);
  EXPECT_TRUE(Editor()
                  .SaveToIrFile(home_ / "x.txt", RemoteInfo{"TV", "B", "M"})
                  .HasMessage(msg::kNothingToSave));
  ASSERT_TRUE(Editor().FillFromModel(UsableModel(), 0));
  for (const char* name : {"slot.txt", "slot.ir"}) {
    const auto file = home_ / name;
    ASSERT_TRUE(Editor().SaveToIrFile(file, RemoteInfo{"TV", "Brand", "Model"}).done) << name;
    // Opening takes no slot number and fills the selected slot, so slot 1 is chosen to keep the
    // saved original in slot 0 for comparison.
    Editor().SelectSlot(1);
    const ActionResult opened = Editor().OpenFromIrFile(file, userdata::IrFileFilter::kOwnFormat);
    ASSERT_TRUE(opened.done) << name << " "
                             << (opened.notices.empty() ? "" : opened.notices[0].text);
    EXPECT_EQ(Editor().View(1).codeColour, LabelColour::kGreen);
    const auto& a = Editor().Remote().slotKeys[0];
    const auto& b = Editor().Remote().slotKeys[1];
    // Must stop the test on failure, because the loop indexes both lists by the size of the first.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].protocolIndex, b[k].protocolIndex) << name << " key " << k;
      // Parameters are compared for coded keys alone; for the others it is enough that the
      // protocol index agrees.
      if (a[k].IsCoded()) {
        EXPECT_EQ(a[k].params, b[k].params) << name << " key " << k;
      }
    }
    // Saving also works on the selected slot, so the second file name has to start from slot 0
    // again and not from the copy just loaded.
    Editor().SelectSlot(0);
  }
  Editor().SelectSlot(1);
  const ActionResult missing =
      Editor().OpenFromIrFile(home_ / "none.txt", userdata::IrFileFilter::kOwnFormat);
  EXPECT_FALSE(missing.done);
  ASSERT_EQ(missing.notices.size(), 1u);
  EXPECT_EQ(missing.notices[0].text, "File error code:2 - cannot open: no such file");
  // The name ends in .txt and exists, yet it cannot be opened as a file. It gets the same error
  // code as a missing file but a text of its own.
  std::filesystem::create_directory(home_ / "folder.txt");
  const ActionResult folder =
      Editor().OpenFromIrFile(home_ / "folder.txt", userdata::IrFileFilter::kOwnFormat);
  ASSERT_EQ(folder.notices.size(), 1u);
  EXPECT_EQ(folder.notices[0].text, "File error code:2 - cannot open: it is a folder");
  // Upload wants the user's own codes.
  EXPECT_TRUE(Editor().CheckUpload().HasMessage(msg::kNotOwnCodes));
}

}  // namespace
}  // namespace rct::editor::test
