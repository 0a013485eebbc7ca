#pragma once
// The catalogue panel without the window: the type filter, the brand list,
// the model grid with its search, the cross-reference grid, and the switch
// between the system catalogue and the view of the own database. Results are
// plain rows; the brand index and the model index ride along.
//
// Upper-casing here changes only the letters a-z, as the search keys do.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/tables.h"
#include "context/app_context.h"
#include "userdata/my_database.h"

namespace rct::editor {

inline constexpr std::size_t kMaxBrandNamesPerHit = 32;
inline constexpr std::string_view kSelfRow = "Self";

struct BrandRow {
  std::string name;  // trimmed brand name
  int brandIndex = -1;
  friend bool operator==(const BrandRow&, const BrandRow&) = default;
};

struct ModelRow {
  std::string type;   // device-type name
  std::string model;  // model name
  int codeNumber = 0;
  int modelIndex = -1;
  friend bool operator==(const ModelRow&, const ModelRow&) = default;
};

struct CrossRefRow {
  std::string list;  // code-list name, or "Self"
  int code = 0;
  friend bool operator==(const CrossRefRow&, const CrossRefRow&) = default;
};

std::string UpperAscii(std::string_view text);
std::string TrimText(std::string_view text);

// Rebuilds device types, brands, models and search keys of `tables` from the
// own database's entries (cross-references are left as they are).
void BuildOwnDatabaseView(std::span<const userdata::TFileMyData> entries, std::string_view ignored,
                          catalogue::TMDFYFile& tables);

class CatalogueBrowser {
 public:
  explicit CatalogueBrowser(context::AppContext& context) : context_(context) {}

  const catalogue::TMDFYFile& Tables() const { return context_.Catalogue(); }

  // ----- type filter -------------------------------------------------------
  // The trimmed device-type names in table order; clears every check and
  // fills the brand list.
  std::vector<std::string> FillTypeFilter();
  const std::vector<std::string>& TypeFilterItems() const { return typeItems_; }
  void SetTypeChecked(std::string_view typeName, bool checked);
  bool TypePasses(std::uint16_t typeIndex) const;

  // ----- brand list --------------------------------------------------------
  void SetBrandFilter(std::string_view text) { brandFilter_ = text; }
  const std::string& BrandFilter() const { return brandFilter_; }
  // Fills the brand list from the brand filter (sorted alphabetically),
  // with only the brands that have models of a ticked device type when any
  // is ticked; the selection is cleared.
  const std::vector<BrandRow>& FillBrandList();
  const std::vector<BrandRow>& BrandList() const { return brandList_; }
  // Selects the brand-list item at `position` (-1: none).
  void SelectBrandItem(int position);
  int SelectedBrandIndex() const;

  // ----- models ------------------------------------------------------------
  void SetModelSearch(std::string_view text) { modelSearch_ = text; }
  const std::string& ModelSearch() const { return modelSearch_; }
  // `upperText` is the upper-cased, trimmed search text (never empty).
  bool Match(std::string_view upperText, std::size_t modelIndex) const;
  const std::vector<ModelRow>& FillModelGrid();
  const std::vector<ModelRow>& ModelRows() const { return modelRows_; }
  void SelectModelRow(int row) { selectedModelRow_ = row; }  // from 0; -1 = none
  int SelectedModelRow() const { return selectedModelRow_; }
  // Search button (or automatic search): fills the brand list from the models
  // that match, selects its first item and fills the model grid.
  void Search();
  // Reset button: empties the search text, fills the brand list and the grid.
  void Reset();
  // The cross-reference grid for the selected model row.
  std::vector<CrossRefRow> CrossReferences() const;

  // ----- catalogue source --------------------------------------------------
  bool OwnDatabaseView() const { return ownDatabaseView_; }
  // Reloads "remote.db" and "Catalogue.dat" (result codes not checked).
  void ShowSystemCatalogue();
  // Rebuilds the tables from the own database.
  void ShowOwnDatabase(const std::filesystem::path& myDatabase);

 private:
  bool BrandHasPassingModel(std::size_t brand) const;
  context::AppContext& context_;
  std::vector<std::string> typeItems_;
  std::set<std::string> checkedTypes_;
  std::string brandFilter_;
  std::string modelSearch_;
  std::vector<BrandRow> brandList_;
  int selectedBrandItem_ = -1;
  std::vector<ModelRow> modelRows_;
  int selectedModelRow_ = -1;
  bool ownDatabaseView_ = false;
};

}  // namespace rct::editor
