// The catalogue panel over a synthetic catalogue of 100 000 models: the model
// search that runs on every keystroke, and filling the model grid for a brand
// of 5 000 models.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "context/app_context.h"
#include "editor/catalogue_browser.h"

namespace {

using rct::editor::CatalogueBrowser;

// Fills one catalogue in memory on first use and shares it between both benchmarks, each of which
// puts its own CatalogueBrowser on top. The browsers are created and their type filter filled
// before timing starts. One loop then changes the search text and searches again, and the other
// refills the grid for a brand selected beforehand.
constexpr int kModels = 100'000;
constexpr int kBigBrandModels = 5'000;
constexpr int kBrands = 1'000;

// Brand 0 owns 5 000 models; the other 95 000 are spread over 999 brands.
rct::context::AppContext& Context() {
  // Held by pointer and not deleted, so the reference stays valid until the process ends.
  static rct::context::AppContext* context = [] {
    auto* c =
        new rct::context::AppContext(rct::app::AppPaths(std::filesystem::temp_directory_path()));
    auto& t = c->Catalogue();
    for (const char* type : {"TV", "VCR", "DVD", "SAT", "Audio"})
      t.deviceTypes.emplace_back().name.Assign(type);
    std::mt19937 rng(42);
    const char* prefixes[] = {"KDL", "RM-", "TX ", "UE", "LC-", "RC", "AV-", "BD"};
    std::uint32_t model = 0;
    for (int b = 0; b < kBrands; ++b) {
      auto& brand = t.brands.emplace_back();
      brand.name.Assign("Brand " + std::to_string(b));
      // Set before the brand's models are appended, while the running count still equals the index
      // of its first one: 0 for brand 0, 5000 for brand 1.
      brand.SetFirstModel(model);
      const int count =
          b == 0 ? kBigBrandModels : (kModels - kBigBrandModels) / (kBrands - 1) + (b == 1 ? 5 : 0);
      for (int i = 0; i < count; ++i, ++model) {
        auto& m = t.models.emplace_back();
        m.SetBrandIndex(static_cast<std::uint32_t>(b));
        m.name.Assign(std::string(prefixes[rng() % 8]) + std::to_string(rng() % 100000) + "-" +
                      std::to_string(rng() % 100));
        m.SetDeviceType(static_cast<std::uint16_t>(rng() % 5));
        m.SetCodeNumber(static_cast<std::uint16_t>(rng() % 60000));
      }
    }
    c->SetIgnoredCharacters(" -");
    return c;
  }();
  return *context;
}

void BM_ModelSearchKeystroke(benchmark::State& state) {
  CatalogueBrowser browser(Context());
  browser.FillTypeFilter();
  const std::string typed = "kdl4021";
  // The length n goes from 1 to 7 and starts over, as 7 % 7 + 1 is 1. The passes therefore search
  // for "k", "kd" and so on up to "kdl4021", and the figure averages short and long texts.
  std::size_t n = 1;
  for (auto _ : state) {
    browser.SetModelSearch(typed.substr(0, n));
    browser.Search();
    benchmark::DoNotOptimize(browser.ModelRows().size());
    n = n % typed.size() + 1;
  }
}
BENCHMARK(BM_ModelSearchKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_FillModelGridBigBrand(benchmark::State& state) {
  CatalogueBrowser browser(Context());
  browser.FillTypeFilter();
  // SelectBrandItem takes a position in the displayed list, whereas brandIndex refers to the brand
  // table, so the position of brand 0 has to be looked up.
  int position = -1;
  for (std::size_t i = 0; i < browser.BrandList().size(); ++i) {
    if (browser.BrandList()[i].brandIndex == 0) position = static_cast<int>(i);
  }
  browser.SelectBrandItem(position);
  for (auto _ : state) benchmark::DoNotOptimize(browser.FillModelGrid().size());
  state.counters["rows"] = static_cast<double>(browser.ModelRows().size());
}
BENCHMARK(BM_FillModelGridBigBrand)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
