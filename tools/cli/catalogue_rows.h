#pragma once
// The catalogue's model rows as the command line lists them, found through
// the editor's catalogue browser (its type filter, brand filter, search keys
// with the ignored characters, and alternative brand names).

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "editor/catalogue_browser.h"

namespace rct::cli {

// A page of models: what a list shows before it says how many more there are.
inline constexpr std::size_t kModelsPerPage = 20;

struct ListedModel {
  std::string brand;
  editor::ModelRow row;
};

// Every model the browser's search finds for `text` with the filters as they
// are set, each model once (alternative brand names list the same models; a
// model shows under the first of them). All models of the listed brands when
// `text` is empty.
std::vector<ListedModel> SearchModels(editor::CatalogueBrowser& browser, std::string_view text);

// One line per model ("code  type  brand  model"), at most `limit`, then how
// many were left out.
void PrintModels(const std::vector<ListedModel>& models, std::size_t limit, std::ostream& out);

}  // namespace rct::cli
