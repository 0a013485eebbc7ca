// The desktop window's own work, offscreen:
//   - start-up of the program over the default data set to a shown main window;
//   - a keystroke in the model search with automatic search over a catalogue of
//     100 000 models (the editor's search, the brand list and model grid models
//     reset, the grid painted), against the editor's search alone as baseline;
//   - choosing a brand of 5 000 models (grid filled and painted), against the
//     editor's fill alone.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTableView>
#include <QTemporaryDir>
#include <filesystem>
#include <random>

#include "context/app_context.h"
#include "ui/catalogue/catalogue_panel.h"
#include "ui/desktop_program.h"
#include "ui/editor_controller.h"
#include "ui/main_window.h"
#include "ui/notices.h"
#include "ui/translation/form_translator.h"

namespace {

namespace fs = std::filesystem;
using namespace rct;

constexpr int kModels = 100'000;
constexpr int kBigBrandModels = 5'000;
constexpr int kBrands = 1'000;

QApplication& App() {
  static int argc = 1;
  static char name[] = "rct_bench_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// A window over a synthetic catalogue: brand 0 owns 5 000 models.
struct BigWindow {
  QTemporaryDir dir;
  context::AppContext context{app::AppPaths(dir.path().toStdString())};
  ui::Notices notices{context.Language()};
  ui::Translator translator{context.Language()};
  std::unique_ptr<ui::EditorController> controller;
  std::unique_ptr<ui::MainWindow> window;

  BigWindow() {
    App();
    auto& t = context.Catalogue();
    for (const char* type : {"TV", "VCR", "DVD", "SAT", "Audio"})
      t.deviceTypes.emplace_back().name.Assign(type);
    std::mt19937 rng(42);
    const char* prefixes[] = {"KDL", "RM-", "TX ", "UE", "LC-", "RC", "AV-", "BD"};
    std::uint32_t model = 0;
    for (int b = 0; b < kBrands; ++b) {
      auto& brand = t.brands.emplace_back();
      brand.name.Assign("Brand " + std::to_string(b));
      brand.SetFirstModel(model);
      const int count = b == 0 ? kBigBrandModels : (kModels - kBigBrandModels) / (kBrands - 1);
      for (int i = 0; i < count; ++i, ++model) {
        auto& m = t.models.emplace_back();
        m.SetBrandIndex(static_cast<std::uint32_t>(b));
        m.name.Assign(std::string(prefixes[rng() % 8]) + std::to_string(rng() % 100000) + "-" +
                      std::to_string(rng() % 100));
        m.SetDeviceType(static_cast<std::uint16_t>(rng() % 5));
        m.SetCodeNumber(static_cast<std::uint16_t>(rng() % 60000));
      }
    }
    context.SetIgnoredCharacters(" -");
    notices.setHandler([](const ui::ShownNotice&) { return true; });
    controller = std::make_unique<ui::EditorController>(context, notices);
    controller->setAutoSearch(true);
    controller->Editor().ResetSlots(4);
    window = std::make_unique<ui::MainWindow>(*controller, translator);
    window->setAutoUpdate(false);
    window->show();
    QApplication::processEvents();
    window->stopProgress();
    controller->Browser().FillTypeFilter();
    controller->fillTypeFilter();
    QApplication::processEvents();
  }

  // What the window does for one user event until it is drawn.
  void Drawn() {
    window->cataloguePanel()->modelGrid()->viewport()->repaint();
    window->cataloguePanel()->brandList()->viewport()->repaint();
  }
};

BigWindow& Big() {
  static BigWindow* big = new BigWindow();
  return *big;
}

const std::string kTyped = "kdl4021";

void BM_SearchKeystroke_EditorOnly(benchmark::State& state) {
  auto& browser = Big().controller->Browser();
  std::size_t n = 1;
  for (auto _ : state) {
    browser.SetModelSearch(kTyped.substr(0, n));
    browser.Search();
    benchmark::DoNotOptimize(browser.ModelRows().size());
    n = n % kTyped.size() + 1;
  }
}
BENCHMARK(BM_SearchKeystroke_EditorOnly)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke_Window(benchmark::State& state) {
  BigWindow& big = Big();
  QLineEdit* field = big.window->cataloguePanel()->modelSearch();
  std::size_t n = 1;
  for (auto _ : state) {
    // The field's textEdited, as a key press emits it.
    const QString text = QString::fromStdString(kTyped.substr(0, n));
    field->setText(text);
    Q_EMIT field->textEdited(text);
    big.Drawn();
    n = n % kTyped.size() + 1;
  }
  state.counters["rows"] = static_cast<double>(big.controller->Browser().ModelRows().size());
}
BENCHMARK(BM_SearchKeystroke_Window)->Unit(benchmark::kMillisecond);

int BigBrandPosition(BigWindow& big) {
  big.controller->setModelSearch(QString());
  big.controller->reset();
  const auto& rows = big.controller->Browser().BrandList();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].brandIndex == 0) return static_cast<int>(i);
  return -1;
}

void BM_FillModelGrid5000_EditorOnly(benchmark::State& state) {
  BigWindow& big = Big();
  auto& browser = big.controller->Browser();
  browser.SelectBrandItem(BigBrandPosition(big));
  for (auto _ : state) benchmark::DoNotOptimize(browser.FillModelGrid().size());
}
BENCHMARK(BM_FillModelGrid5000_EditorOnly)->Unit(benchmark::kMillisecond);

void BM_FillModelGrid5000_Window(benchmark::State& state) {
  BigWindow& big = Big();
  const int position = BigBrandPosition(big);
  for (auto _ : state) {
    big.controller->selectBrand(position);
    big.Drawn();
  }
  state.counters["rows"] = static_cast<double>(big.controller->Browser().ModelRows().size());
}
BENCHMARK(BM_FillModelGrid5000_Window)->Unit(benchmark::kMillisecond);

// Start-up over the default data set (a copy of the staged folder) to a shown
// main window, without the splash; the remote is the simulated one.
void BM_StartupToShownWindow(benchmark::State& state) {
  App();
  qputenv("RCTOOLS_DEVICE", "simulated");
  QTemporaryDir dir;
  std::error_code error;
  fs::copy(fs::path(RCT_APP_DIR) / "data", fs::path(dir.path().toStdString()) / "data",
           fs::copy_options::recursive, error);
  if (error) {
    state.SkipWithError("no staged data set (build rct_stage_data)");
    return;
  }
  for (auto _ : state) {
    ui::DesktopProgram program(app::AppPaths(dir.path().toStdString()));
    ui::DesktopOptions options;
    options.showSplash = false;
    options.autoUpdate = false;
    options.startup.takeInstanceGuard = false;
    options.startup.writeRegistryNote = false;
    if (!program.start(options)) {
      state.SkipWithError("start-up failed");
      return;
    }
    QApplication::processEvents();
    benchmark::DoNotOptimize(program.window()->isVisible());
    state.PauseTiming();
    program.window()->stopProgress();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupToShownWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
