// rctools-cli catalogue: finds a code number without knowing one, through
// the editor's catalogue browser, as the catalogue panel does.
//
//   catalogue types                              the device types
//   catalogue brands [--type T] [--filter F] [--search TEXT]
//                                                brands (of models matching TEXT)
//   catalogue models [--brand B] [--type T] [--search TEXT] [--all]
//                                                models: code, type, brand, model
//   catalogue xref <code>                        the code's numbers in other code lists
//
// Read-only: takes no guard and writes nothing.

#include <iomanip>
#include <memory>
#include <ostream>
#include <set>

#include "app/app_paths.h"
#include "catalogue_rows.h"
#include "cli.h"
#include "context/app_context.h"
#include "device_options.h"
#include "editor/remote_editor.h"
#include "writer_guard.h"

namespace rct::cli {

namespace ed = rct::editor;

std::vector<ListedModel> SearchModels(ed::CatalogueBrowser& browser, std::string_view text) {
  browser.SetModelSearch(text);
  if (ed::TrimText(text).empty()) {
    browser.FillBrandList();
  } else {
    browser.Search();
  }
  std::vector<ListedModel> models;
  std::set<int> seen;
  for (int b = 0; b < static_cast<int>(browser.BrandList().size()); ++b) {
    browser.SelectBrandItem(b);
    const std::string& brand = browser.BrandList()[static_cast<std::size_t>(b)].name;
    for (const ed::ModelRow& row : browser.FillModelGrid()) {
      if (seen.insert(row.modelIndex).second) models.push_back({brand, row});
    }
  }
  return models;
}

void PrintModels(const std::vector<ListedModel>& models, std::size_t limit, std::ostream& out) {
  std::size_t shown = 0;
  for (const ListedModel& m : models) {
    if (shown == limit) break;
    out << std::setw(6) << m.row.codeNumber << "  " << std::left << std::setw(10) << m.row.type
        << " " << std::setw(16) << m.brand << " " << m.row.model << std::right << "\n";
    ++shown;
  }
  if (models.size() > shown)
    out << "... and " << models.size() - shown << " more (narrow the search, or --all)\n";
}

namespace {

constexpr char kCatalogueUsage[] =
    "usage: rctools-cli catalogue types\n"
    "       rctools-cli catalogue brands [--type T] [--filter F] [--search TEXT]\n"
    "       rctools-cli catalogue models [--brand B] [--type T] [--search TEXT] [--all]\n"
    "       rctools-cli catalogue xref <code>\n";

// The data files loaded and an editor over them (its browser, with the
// ignored characters of the settings), read-only.
struct Catalogue {
  explicit Catalogue(std::string& why) : context(app::AppPaths::FromEnvironment()) {
    const app::StartupResult started = context.Start(CommandStartup(false));
    if (!started.ok) {
      why = started.text;
      return;
    }
    editor = std::make_unique<ed::RemoteEditor>(context);
  }
  context::AppContext context;
  std::unique_ptr<ed::RemoteEditor> editor;
};

// --type T: only models of that device type; false (with the types) when
// the catalogue has none of that name.
bool ApplyType(Args& args, ed::CatalogueBrowser& browser, Io& io) {
  const std::vector<std::string> types = browser.FillTypeFilter();
  std::string type;
  if (!TakeOption(args, "--type", type)) return true;
  for (const std::string& t : types) {
    if (ed::UpperAscii(t) == ed::UpperAscii(ed::TrimText(type))) {
      browser.SetTypeChecked(t, true);
      return true;
    }
  }
  io.err << "rctools-cli: no device type \"" << type << "\"; the types are:";
  for (const std::string& t : types) io.err << " " << t;
  io.err << "\n";
  return false;
}

int Types(ed::CatalogueBrowser& browser, Io& io) {
  for (const std::string& type : browser.FillTypeFilter()) io.out << type << "\n";
  return 0;
}

int Brands(Args& args, ed::CatalogueBrowser& browser, Io& io) {
  if (!ApplyType(args, browser, io)) return 1;
  std::string filter;
  std::string search;
  TakeOption(args, "--filter", filter);
  TakeOption(args, "--search", search);
  if (!args.empty()) {
    io.err << kCatalogueUsage;
    return 2;
  }
  browser.SetBrandFilter(filter);
  browser.SetModelSearch(search);
  if (ed::TrimText(search).empty()) {
    browser.FillBrandList();
  } else {
    browser.Search();
  }
  for (const ed::BrandRow& row : browser.BrandList()) io.out << row.name << "\n";
  return browser.BrandList().empty() ? 1 : 0;
}

int Models(Args& args, ed::CatalogueBrowser& browser, Io& io) {
  if (!ApplyType(args, browser, io)) return 1;
  std::string brand;
  std::string search;
  const bool all = HasFlag(args, "--all");
  const bool oneBrand = TakeOption(args, "--brand", brand);
  TakeOption(args, "--search", search);
  if (!args.empty() || (!oneBrand && ed::TrimText(search).empty())) {
    io.err << kCatalogueUsage << "(models wants --brand, --search or both)\n";
    return 2;
  }
  std::vector<ListedModel> models = SearchModels(browser, search);
  if (oneBrand) {
    // The brand by its name as listed, in any letter case; its alternative
    // names list the same models.
    const std::string wanted = ed::UpperAscii(ed::TrimText(brand));
    models.clear();
    for (int b = 0; b < static_cast<int>(browser.BrandList().size()); ++b) {
      if (ed::UpperAscii(browser.BrandList()[static_cast<std::size_t>(b)].name) != wanted) continue;
      browser.SelectBrandItem(b);
      for (const ed::ModelRow& row : browser.FillModelGrid())
        models.push_back({browser.BrandList()[static_cast<std::size_t>(b)].name, row});
    }
  }
  if (models.empty()) {
    io.err << "rctools-cli: no model matches\n";
    return 1;
  }
  PrintModels(models, all ? models.size() : kModelsPerPage, io.out);
  return 0;
}

int CrossReferences(Args& args, ed::CatalogueBrowser& browser, Io& io) {
  int code = 0;
  if (args.size() != 1 || !ParseInt(args[0], code)) {
    io.err << kCatalogueUsage;
    return 2;
  }
  browser.FillTypeFilter();
  // The first model of that code number, selected as a click on its row does.
  const auto& tables = browser.Tables();
  for (std::size_t m = 0; m < tables.models.size(); ++m) {
    if (static_cast<int>(tables.models[m].CodeNumber()) != code) continue;
    const int brandIndex = static_cast<int>(tables.models[m].BrandIndex());
    for (int b = 0; b < static_cast<int>(browser.BrandList().size()); ++b) {
      if (browser.BrandList()[static_cast<std::size_t>(b)].brandIndex != brandIndex) continue;
      browser.SelectBrandItem(b);
      const auto& rows = browser.FillModelGrid();
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].modelIndex != static_cast<int>(m)) continue;
        browser.SelectModelRow(static_cast<int>(r));
        for (const ed::CrossRefRow& ref : browser.CrossReferences())
          io.out << std::left << std::setw(24) << ref.list << std::right << ref.code << "\n";
        return 0;
      }
    }
  }
  io.err << "rctools-cli: no model of the catalogue has code number " << code << "\n";
  return 1;
}

}  // namespace

int RunCatalogue(const Args& argsIn, Io& io) {
  if (argsIn.empty()) {
    io.err << kCatalogueUsage;
    return 2;
  }
  Args args(argsIn.begin() + 1, argsIn.end());
  const std::string& verb = argsIn[0];
  if (verb != "types" && verb != "brands" && verb != "models" && verb != "xref") {
    io.err << kCatalogueUsage;
    return 2;
  }
  std::string why;
  Catalogue catalogue(why);
  if (!catalogue.editor) {
    io.err << "rctools-cli: " << why << "\n";
    return 1;
  }
  ed::CatalogueBrowser& browser = catalogue.editor->Browser();
  if (verb == "types") return args.empty() ? Types(browser, io) : (io.err << kCatalogueUsage, 2);
  if (verb == "brands") return Brands(args, browser, io);
  if (verb == "models") return Models(args, browser, io);
  return CrossReferences(args, browser, io);
}

}  // namespace rct::cli
