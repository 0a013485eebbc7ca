/*
 * Filters and searches the catalogue tables held by the application context and turns them into
 * plain rows. Control runs from the type filter to the brand list to the model grid to the
 * cross-references, and each step reads the selection left by the one before. Rows carry indexes
 * into the tables, so lists filled before the tables are replaced must be refilled afterwards.
 * Both catalogue sources use the same tables: one loads them from files, the other rebuilds them
 * in place from the user's own entries.
 */
#include "editor/catalogue_browser.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "catalogue/remote_index.h"

namespace rct::editor {

// Works byte by byte without the locale, so bytes outside a-z, such as accented letters, pass
// through unchanged.
std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The cast to unsigned char matters: where char is signed, bytes from 0x80 up would be negative
// and be trimmed as if they were control characters.
std::string TrimText(std::string_view text) {
  // Blanks and control characters at both ends, as the edits trim.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

namespace {

// An ID of decimal digits as a 16-bit code number; anything else is 0.
std::uint16_t IdAsCode(std::string_view id) {
  const std::string text = TrimText(id);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text: "12a" parses as 12 but stops early and gives 0. Empty
  // text fails in from_chars and gives 0 too.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

// Collects the distinct types and brands in order of first appearance, then writes the models
// brand by brand, because the browser expects each brand's models in one unbroken run. Entries of
// brands A, B, A give brands {A, B}, models in entry order 0, 2, 1, and first models 0 and 2.
// Names are compared exactly, so a difference in case makes a separate brand.
void BuildOwnDatabaseView(std::span<const userdata::TFileMyData> entries, std::string_view ignored,
                          catalogue::TMDFYFile& tables) {
  std::vector<std::string> types;
  std::vector<std::string> brands;
  for (const userdata::TFileMyData& e : entries) {
    if (std::find(types.begin(), types.end(), e.deviceType.View()) == types.end()) {
      types.emplace_back(e.deviceType.View());
    }
    if (std::find(brands.begin(), brands.end(), e.brand.View()) == brands.end()) {
      brands.emplace_back(e.brand.View());
    }
  }
  tables.deviceTypes.assign(types.size(), {});
  for (std::size_t i = 0; i < types.size(); ++i) tables.deviceTypes[i].name.Assign(types[i]);
  tables.brands.assign(brands.size(), {});
  tables.models.clear();
  for (std::size_t b = 0; b < brands.size(); ++b) {
    tables.brands[b].name.Assign(brands[b]);
    // The table size before this brand's models are appended is the index where its run starts.
    tables.brands[b].SetFirstModel(static_cast<std::uint32_t>(tables.models.size()));
    for (const userdata::TFileMyData& e : entries) {
      if (e.brand.View() != brands[b]) continue;
      catalogue::ModelRec& model = tables.models.emplace_back();
      model.SetBrandIndex(static_cast<std::uint32_t>(b));
      model.name.Assign(e.model.View());
      const auto type = std::find(types.begin(), types.end(), e.deviceType.View());
      model.SetDeviceType(type == types.end() ? 0
                                              : static_cast<std::uint16_t>(type - types.begin()));
      model.SetCodeNumber(IdAsCode(e.id.View()));
    }
  }
  // Must come last, since the keys are built from the finished tables.
  catalogue::BuildSearchKeys(ignored, tables);
}

std::vector<std::string> CatalogueBrowser::FillTypeFilter() {
  typeItems_.clear();
  // Cleared before FillBrandList, which would otherwise still filter by the old ticks.
  checkedTypes_.clear();
  for (const catalogue::DeviceTypeRec& type : Tables().deviceTypes)
    typeItems_.push_back(TrimText(type.Name()));
  FillBrandList();
  return typeItems_;
}

// Only records the tick; the brand list and the grid keep their rows until they are filled again.
void CatalogueBrowser::SetTypeChecked(std::string_view typeName, bool checked) {
  const std::string name = TrimText(typeName);
  if (checked) {
    checkedTypes_.insert(name);
  } else {
    checkedTypes_.erase(name);
  }
}

// No tick at all means no filter. Types are compared by trimmed name, not by index, so two table
// entries with the same name pass or fail together.
bool CatalogueBrowser::TypePasses(std::uint16_t typeIndex) const {
  if (checkedTypes_.empty()) return true;
  return checkedTypes_.count(TrimText(catalogue::DeviceTypeName(Tables(), typeIndex))) != 0;
}

bool CatalogueBrowser::BrandHasPassingModel(std::size_t brand) const {
  // The brand's run of models.
  const auto& tables = Tables();
  const std::uint32_t first = tables.brands[brand].FirstModel();
  if (first >= tables.models.size()) return false;
  // The run's key comes from its first model, not from `brand`, because alternative brand names
  // share one run. If brands 4 and 7 both start at model 100 and that model says brand 4, asking
  // for brand 7 still walks the run of 4.
  const std::uint32_t runKey = tables.models[first].BrandIndex();
  for (std::size_t m = first; m < tables.models.size() && tables.models[m].BrandIndex() == runKey;
       ++m) {
    if (TypePasses(tables.models[m].DeviceType())) return true;
  }
  return false;
}

const std::vector<BrandRow>& CatalogueBrowser::FillBrandList() {
  const std::string filter = UpperAscii(TrimText(brandFilter_));
  brandList_.clear();
  // The selection is a position in the old list, so it can't outlive a refill.
  selectedBrandItem_ = -1;
  const auto& brands = Tables().brands;
  for (std::size_t b = 0; b < brands.size(); ++b) {
    if (!filter.empty() && UpperAscii(brands[b].Name()).find(filter) == std::string::npos) continue;
    // Ticked device types list only the brands that have models of them.
    if (!checkedTypes_.empty() && !BrandHasPassingModel(b)) continue;
    brandList_.push_back({TrimText(brands[b].Name()), static_cast<int>(b)});
  }
  std::stable_sort(brandList_.begin(), brandList_.end(), [](const BrandRow& a, const BrandRow& b) {
    return UpperAscii(a.name) < UpperAscii(b.name);
  });
  return brandList_;
}

// A position outside the list clears the selection, which keeps the lookup in SelectedBrandIndex
// within bounds. The model grid is not refilled here.
void CatalogueBrowser::SelectBrandItem(int position) {
  selectedBrandItem_ =
      position >= 0 && position < static_cast<int>(brandList_.size()) ? position : -1;
}

int CatalogueBrowser::SelectedBrandIndex() const {
  return selectedBrandItem_ >= 0
             ? brandList_[static_cast<std::size_t>(selectedBrandItem_)].brandIndex
             : -1;
}

// Looks in the model name first, then in the search key. Outside the own database view the name is
// compared as stored, so a name with lower-case letters can be found by those letters only through
// its key. The key table may be shorter than the model table, hence the bounds check.
bool CatalogueBrowser::Match(std::string_view upperText, std::size_t modelIndex) const {
  const auto& tables = Tables();
  if (modelIndex >= tables.models.size()) return false;
  const std::string_view name = tables.models[modelIndex].Name();
  if (ownDatabaseView_) {
    if (UpperAscii(name).find(upperText) != std::string::npos) return true;
  } else if (name.find(upperText) != std::string_view::npos) {
    return true;
  }
  return modelIndex < tables.searchKeys.size() &&
         tables.searchKeys[modelIndex].Key().find(upperText) != std::string_view::npos;
}

// Lists the selected brand's run, narrowed by ticked types and search text, and selects the first
// row. Without a selected brand the grid ends up empty.
const std::vector<ModelRow>& CatalogueBrowser::FillModelGrid() {
  modelRows_.clear();
  selectedModelRow_ = -1;
  const int brand = SelectedBrandIndex();
  const auto& tables = Tables();
  if (brand < 0 || static_cast<std::size_t>(brand) >= tables.brands.size()) return modelRows_;
  const std::string text = UpperAscii(TrimText(modelSearch_));
  const std::uint32_t first = tables.brands[static_cast<std::size_t>(brand)].FirstModel();
  if (first >= tables.models.size()) return modelRows_;
  const std::uint32_t runKey = tables.models[first].BrandIndex();
  for (std::size_t m = first; m < tables.models.size(); ++m) {
    const catalogue::ModelRec& model = tables.models[m];
    if (!TypePasses(model.DeviceType())) continue;
    if (model.BrandIndex() != runKey) break;
    if (!text.empty() && !Match(text, m)) continue;
    modelRows_.push_back({catalogue::DeviceTypeName(tables, model.DeviceType()),
                          std::string(model.Name()), model.CodeNumber(), static_cast<int>(m)});
  }
  if (!modelRows_.empty()) selectedModelRow_ = 0;
  return modelRows_;
}

void CatalogueBrowser::Search() {
  const std::string text = UpperAscii(TrimText(modelSearch_));
  if (text.empty()) {
    // This clears the brand selection, so the grid filled next is empty until a brand is picked.
    FillBrandList();
    FillModelGrid();
    return;
  }
  const std::string filter = UpperAscii(TrimText(brandFilter_));
  const auto& tables = Tables();
  brandList_.clear();
  selectedBrandItem_ = -1;
  // The brands that share a first model are the alternative names of one brand.
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> byFirstModel;
  for (std::size_t b = 0; b < tables.brands.size(); ++b)
    byFirstModel[tables.brands[b].FirstModel()].push_back(b);

  // Holds the brand of the last hit, so the rest of its run is skipped. It is 64 bits wide so that
  // -1 can't equal any 32-bit brand index.
  std::int64_t last = -1;
  for (std::size_t m = 0; m < tables.models.size(); ++m) {
    const catalogue::ModelRec& model = tables.models[m];
    const std::uint32_t b = model.BrandIndex();
    if (static_cast<std::int64_t>(b) == last) continue;
    if (!Match(text, m)) continue;
    if (!TypePasses(model.DeviceType())) continue;
    if (b >= tables.brands.size()) continue;
    last = b;
    // The model's own brand goes first and counts towards the limit, so at most 31 alternative
    // names join it.
    std::vector<std::size_t> names = {b};
    for (const std::size_t other : byFirstModel[tables.brands[b].FirstModel()]) {
      if (names.size() >= kMaxBrandNamesPerHit) break;
      if (other != b) names.push_back(other);
    }
    for (const std::size_t n : names) {
      std::string name = TrimText(tables.brands[n].Name());
      // Names are shown once; a later brand with the same trimmed name is dropped and the row
      // keeps the first one's index.
      const bool held = std::any_of(brandList_.begin(), brandList_.end(),
                                    [&](const BrandRow& row) { return row.name == name; });
      if (held) continue;
      if (!filter.empty() && UpperAscii(name).find(filter) == std::string::npos) continue;
      brandList_.push_back({std::move(name), static_cast<int>(n)});
    }
  }
  std::stable_sort(brandList_.begin(), brandList_.end(), [](const BrandRow& a, const BrandRow& b) {
    return UpperAscii(a.name) < UpperAscii(b.name);
  });
  SelectBrandItem(brandList_.empty() ? -1 : 0);
  FillModelGrid();
}

// The brand filter and the ticked types stay in force; only the search text is dropped.
void CatalogueBrowser::Reset() {
  modelSearch_.clear();
  FillBrandList();
  FillModelGrid();
}

std::vector<CrossRefRow> CatalogueBrowser::CrossReferences() const {
  std::vector<CrossRefRow> rows;
  if (SelectedBrandIndex() < 0 || selectedModelRow_ < 0 ||
      selectedModelRow_ >= static_cast<int>(modelRows_.size())) {
    return rows;
  }
  const int code = modelRows_[static_cast<std::size_t>(selectedModelRow_)].codeNumber;
  rows.push_back({std::string(kSelfRow), code});
  // Rebuilding from the own database leaves the cross-references untouched, so they don't belong
  // to these models and only the model's own code is shown.
  if (ownDatabaseView_) return rows;
  const auto& tables = Tables();
  bool matched = false;
  for (const catalogue::CrossRefRec& ref : tables.crossRefs) {
    if (ref.CodeNumber() == code) {
      matched = true;
      std::string list = ref.codeList < tables.codeListNames.size()
                             ? TrimText(tables.codeListNames[ref.codeList].Name())
                             : std::string();
      rows.push_back({std::move(list), ref.ListedCode()});
    } else if (matched) {
      // Records of one code stand together, so the first different code after a match ends the
      // scan.
      break;
    }
  }
  return rows;
}

void CatalogueBrowser::ShowSystemCatalogue() {
  ownDatabaseView_ = false;
  const app::AppPaths& paths = context_.Paths();
  // The own database view overwrites the shared tables, so going back means loading them from disk
  // again.
  context_.LoadRemoteIndex(paths.Resolve("data\\remote.db"));
  context_.LoadCatalogue(paths.Resolve("data\\Catalogue.dat"));
  modelSearch_.clear();
  brandFilter_.clear();
  FillTypeFilter();
  FillModelGrid();
}

void CatalogueBrowser::ShowOwnDatabase(const std::filesystem::path& myDatabase) {
  ownDatabaseView_ = true;
  const userdata::TMyDatabase db = userdata::LoadMyDatabase(myDatabase);
  BuildOwnDatabaseView(db.entries, context_.IgnoredCharacters(), context_.Catalogue());
  // Both texts are emptied before the refill, because FillBrandList reads the brand filter.
  modelSearch_.clear();
  brandFilter_.clear();
  FillTypeFilter();
  FillModelGrid();
}

}  // namespace rct::editor
