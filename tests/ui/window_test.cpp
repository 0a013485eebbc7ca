// The main window as a user meets it: no please-wait window over a box, a
// saved IR file that Open shows again, the guide without a browser, a
// window that grows, labels and buttons that show their whole text in every
// language, title and hint lines that say what is true now, the type filter
// and the search saying what they found, and a data update that the running
// program takes up.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <functional>

#include "app/settings.h"
#include "support/ui_fixture.h"
#include "ui/catalogue/catalogue_panel.h"
#include "ui/catalogue/checked_combo_box.h"
#include "ui/dialogs/help_window.h"
#include "ui/dialogs/please_wait.h"
#include "ui/dialogs/remote_info_dialog.h"
#include "ui/editor_controller.h"
#include "ui/learning/signal_view.h"
#include "ui/main_window.h"
#include "ui/online/update_window.h"
#include "ui/slots/slot_strip.h"
#include "ui/transfer/progress_window.h"
#include "ui/translation/form_translator.h"
#include "ui/widgets/vt_sp_button.h"
#include "update_server.h"

namespace rct::ui::test {

namespace {

// Answers the modal dialogs that open while `run` runs, each by `answer`
// (called with the dialog; it accepts or rejects it).
void WithModalAnswers(const std::function<void(QWidget*)>& answer,
                      const std::function<void()>& run) {
  QTimer timer;
  timer.setInterval(30);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) answer(modal);
  });
  timer.start();
  run();
}

bool PleaseWaitShown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<PleaseWaitWindow*>(w) != nullptr && w->isVisible()) return true;
  }
  return false;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<AppFolder> folder_;
  std::unique_ptr<RunningProgram> running_;

  MainWindow* window() { return running_->window(); }
  EditorController& controller() { return *running_->controller(); }

  void start(int language = 1) {
    folder_ = std::make_unique<AppFolder>();
    QVERIFY(folder_->ok());
    if (language != 1) {
      QVERIFY(
          !app::Settings(app::AppPaths(folder_->path())).WriteInteger("Config", "lang", language));
    }
    running_ = StartProgram(*folder_);
    QVERIFY(running_->started);
    QVERIFY(WaitForSlots(*running_));
  }

  // The first model of the third brand into the current slot.
  void fillCurrentSlot() {
    auto* brands = Find<QListView>(window(), "ListBox1");
    brands->setCurrentIndex(
        brands->model()->index(std::min(2, brands->model()->rowCount() - 1), 0));
    auto* grid = Find<QTableView>(window(), "tsGrid1");
    QVERIFY(grid->model()->rowCount() > 0);
    const QPoint at = grid->visualRect(grid->model()->index(0, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(controller().Editor().View(controller().Editor().CurrentSlot()).codedKeys > 0);
  }

  void mode(const char* action) { Find<QAction>(window(), action)->trigger(); }

 private Q_SLOTS:
  void initTestCase() {
    UsePrivateRuntimeFolders();
    qRegisterMetaType<online::DataUpdateOutcome>();
  }

  void cleanup() {
    running_.reset();
    folder_.reset();
  }

  void noPleaseWaitWindowCoversABox() {
    start();
    // Program with no code in any slot: message 14 while the please-wait
    // window of the programming decision is up.
    bool covered = false;
    int boxes = 0;
    running_->program->notices().setHandler([&](const ShownNotice&) {
      ++boxes;
      covered = covered || PleaseWaitShown();
      return true;
    });
    QTest::mouseClick(Find<VtSpButton>(window(), "VtSpBton6"), Qt::LeftButton);
    QCOMPARE(running_->shown().back().message, 14);
    QCOMPARE(boxes, 1);
    QVERIFY(!covered);
  }

  void savedIrFilesGetTheirExtensionAndComeBack() {
    start();
    fillCurrentSlot();
    mode("Learningmode1");
    QTemporaryDir files;
    const app::Settings settings(app::AppPaths(folder_->path()));
    QVERIFY(!settings.WriteString("Files", "lastFolder", files.path().toStdString()));

    struct Case {
      const char* typed;
      int filter;  // of the save dialog
      const char* saved;
    };
    for (const Case c : {Case{"my remote", 0, "my remote.txt"}, Case{"signals", 1, "signals.ir"},
                         Case{"named.txt", 0, "named.txt"}}) {
      QString startFolder;
      WithModalAnswers(
          [&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
              startFolder = dialog->directory().absolutePath();
              dialog->selectNameFilter(dialog->nameFilters().at(c.filter));
              Q_EMIT dialog->filterSelected(dialog->nameFilters().at(c.filter));
              auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
              QVERIFY(name != nullptr);
              name->setText(QString::fromLatin1(c.typed));
              static_cast<QDialog*>(dialog)->accept();
            } else if (auto* info = qobject_cast<RemoteInfoDialog*>(modal)) {
              info->findChild<QComboBox*>(QStringLiteral("iptcmbDev"))->setCurrentIndex(0);
              info->setBrand(QStringLiteral("Brand"));
              info->setModel(QStringLiteral("Model"));
              info->accept();
            }
          },
          [&] { Find<QAction>(window(), "SavetoIRFile1")->trigger(); });
      QCOMPARE(QDir(startFolder), QDir(files.path()));
      QVERIFY2(QFileInfo::exists(files.filePath(QString::fromLatin1(c.saved))), c.saved);
    }
    QVERIFY(!QFileInfo::exists(files.filePath(QStringLiteral("my remote"))));

    // File › Recent files offers them, newest first, and opens one with its format.
    QMenu* recent = Find<QMenu>(window(), "RecentFiles1");
    QVERIFY(recent != nullptr);
    Q_EMIT recent->aboutToShow();
    const QList<QAction*> items = recent->actions();
    QCOMPARE(items.size(), 3);
    QVERIFY(items.at(0)->text().endsWith(QStringLiteral("named.txt")));
    QVERIFY(items.at(1)->text().endsWith(QStringLiteral("signals.ir")));
    const std::string before = controller().Editor().KeyRows().at(0).protocol;
    QTest::mouseClick(Find<VtSpButton>(window(), "VtSpBton3"), Qt::LeftButton);
    const std::size_t shown = running_->shown().size();
    items.at(1)->trigger();
    QCOMPARE(running_->shown().size(), shown);  // opened without a complaint
    QCOMPARE(controller().Editor().CurrentSlot(), 1);
    QVERIFY(controller().Editor().View(1).codedKeys > 0);
    QVERIFY(!before.empty());
    // The folder is remembered in config.ini.
    QCOMPARE(QDir(QString::fromStdString(settings.ReadString("Files", "lastFolder", ""))),
             QDir(files.path()));
  }

  void helpWithoutABrowserOpensItsOwnWindow() {
    start();
    // The offscreen platform has no way to open a document: as a desktop
    // without a browser launcher.
    QCOMPARE(window()->helpWindow(), nullptr);
    Find<QAction>(window(), "Help2")->trigger();
    HelpWindow* help = window()->helpWindow();
    QVERIFY(help != nullptr);
    QVERIFY(help->isVisible());
    QVERIFY(help->browser()->toPlainText().size() > 200);
    QVERIFY(
        help->browser()->source().toLocalFile().endsWith(running_->program->notices().message(50)));
    // Again: the same window.
    Find<QAction>(window(), "Help2")->trigger();
    QCOMPARE(window()->helpWindow(), help);
  }

  void theWindowGrowsAndTheListsTakeTheRoom() {
    start(2);
    MainWindow* w = window();
    const QSize smallest = w->centralWidget()->size();
    QCOMPARE(smallest, QSize(MainWindow::kClientWidth, MainWindow::kClientHeight));
    QVERIFY(w->minimumSize().width() >= MainWindow::kClientWidth);
    auto* models = Find<QTableView>(w, "tsGrid1");
    auto* brands = Find<QListView>(w, "ListBox1");
    const QRect modelsBefore = models->geometry();
    const QRect brandsBefore = brands->geometry();
    w->resize(1280, 800);
    QTest::qWait(50);
    const QSize client = w->centralWidget()->size();
    const int dw = client.width() - smallest.width();
    const int dh = client.height() - smallest.height();
    QVERIFY(dw > 400 && dh > 100);
    QCOMPARE(models->width(), modelsBefore.width() + dw);
    QCOMPARE(models->height(), modelsBefore.height() + dh);
    QCOMPARE(brands->height(), brandsBefore.height() + dh);
    // Every shown part of the client area stays inside it, in every mode.
    for (const char* action : {"Remotecontroltools1", "Remotecontrolcatalogue1", "Learningmode1"}) {
      mode(action);
      for (QWidget* child :
           w->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible()) continue;
        QVERIFY2(
            QRect(QPoint(0, 0), client).contains(child->geometry()),
            qPrintable(
                QStringLiteral("%1 in %2").arg(child->objectName(), QString::fromLatin1(action))));
      }
    }
    // Learning: the key grid and the signal view take the room.
    auto* keys = Find<QTableView>(w, "tsGrid3");
    SignalView* view = w->signalView();
    QCOMPARE(keys->width(), 640 + dw);
    QVERIFY(view->height() > 200);
    QVERIFY(view->width() > 1200);
    QVERIFY(keys->geometry().bottom() < view->mapTo(w->centralWidget(), QPoint(0, 0)).y());
    // Back to the smallest size: the design's positions.
    mode("Remotecontroltools1");
    w->resize(w->minimumSize());
    QTest::qWait(50);
    QCOMPARE(models->geometry(), modelsBefore);
  }

  void labelsAndButtonsShowTheirWholeText_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 1;
    QTest::newRow("Deutsch") << 2;
    QTest::newRow("Chinese") << 3;
  }

  void labelsAndButtonsShowTheirWholeText() {
    QFETCH(int, language);
    start(language);
    // A slot with a brand and model as long as they may be.
    controller().Editor().ApplyRemoteInfo({"TV", "WWWWWWWWWWWWWWWW", "MMMMMMMMMMMMMMMM"});
    controller().slotButtonClicked(0);
    for (const char* name : {"Label7", "Label8"}) {
      auto* label = Find<QLabel>(window(), name);
      QVERIFY2(
          label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
          name);
      QCOMPARE(label->toolTip().size(), 16);
    }
    // Every button's caption fits beside its symbol, or in the whole button
    // without it, and is never cut.
    for (VtSpButton* b : window()->findChildren<VtSpButton*>()) {
      const QString caption = QString(b->text()).remove(QLatin1Char('&'));
      const VtSpButton::CaptionFit fit =
          VtSpButton::FitCaption(b->font(), caption, b->width(), b->kind());
      QVERIFY2(fit.text == caption, qPrintable(b->objectName() + QStringLiteral(": ") + fit.text));
    }
  }

  void titleAndHintLinesSayWhatIsTrueNow() {
    start(2);
    MainWindow* w = window();
    const Notices& n = running_->program->notices();
    auto* title = Find<QLabel>(w, "Label1");
    auto* hint = Find<QLabel>(w, "Label2");
    fillCurrentSlot();
    QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton6"), Qt::LeftButton);
    ProgressWindow* progress = w->progressWindow();
    QVERIFY(QTest::qWaitFor([&] { return progress->state() == ProgressWindow::State::kFinished; },
                            30000));
    QCOMPARE(title->text(), n.message(4));
    w->stopProgress();
    // The transfer is over: the slot and what to do with it.
    QCOMPARE(title->text(), QStringLiteral("TV"));
    QCOMPARE(hint->text(), n.message(0));
    // Learning mode has no catalogue: its own hint.
    mode("Learningmode1");
    QCOMPARE(hint->text(), n.message(72));
    QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton3"), Qt::LeftButton);
    QCOMPARE(hint->text(), n.message(72));
    mode("Remotecontroltools1");
    QCOMPARE(hint->text(), n.message(0));
  }

  void simulatedRemoteAndKeyStatesInTheUsersLanguage() {
    start(2);
    QVERIFY2(window()->windowTitle().endsWith(QStringLiteral(" - simulierte Fernbedienung")),
             qPrintable(window()->windowTitle()));
    fillCurrentSlot();
    mode("Learningmode1");
    auto* keys = Find<QTableView>(window(), "tsGrid3");
    // A key press the library decodes, learned into the first row.
    controller().selectKeyRow(1);
    const device::SimulatedSignal press = editor::DemoKeyPress(4, 8);
    controller().learnedSignal(press.durationsTenthsUs, press.carrierHz);
    const auto& rows = controller().Editor().KeyRows();
    const auto coded = std::find_if(rows.begin(), rows.end(),
                                    [](const editor::KeyRow& r) { return r.state == "Coded"; });
    QVERIFY(coded != rows.end());
    const int row = static_cast<int>(coded - rows.begin());
    QCOMPARE(keys->model()->index(row, 3).data().toString(),
             running_->program->notices().message(39));
    QVERIFY(keys->model()->index(row, 3).data().toString() != QStringLiteral("Coded"));
  }

  void typeFilterShortensTheBrandListAndAFailedSearchSaysSo() {
    start();
    MainWindow* w = window();
    auto* brands = Find<QListView>(w, "ListBox1");
    auto* types = Find<CheckedComboBox>(w, "CheckedComboBox1");
    const int all = brands->model()->rowCount();
    QVERIFY(types->count() > 1);
    // The type with the fewest brands lists fewer brands than all.
    int fewest = all;
    for (int t = 0; t < types->count(); ++t) {
      types->setChecked(t, true);
      fewest = std::min(fewest, brands->model()->rowCount());
      QVERIFY(brands->model()->rowCount() > 0);
      types->setChecked(t, false);
    }
    QVERIFY2(fewest < all, qPrintable(QStringLiteral("%1 of %2").arg(fewest).arg(all)));
    QCOMPARE(brands->model()->rowCount(), all);

    auto* search = Find<QLineEdit>(w, "Edit6");
    CataloguePanel* panel = w->cataloguePanel();
    QVERIFY(panel->noMatchNote().isEmpty());
    QTest::keyClicks(search, QStringLiteral("QQXYZ987"));
    QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton7"), Qt::LeftButton);
    QCOMPARE(Find<QTableView>(w, "tsGrid1")->model()->rowCount(), 0);
    QVERIFY2(panel->noMatchNote().contains(QStringLiteral("QQXYZ987")),
             qPrintable(panel->noMatchNote()));
    QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton8"), Qt::LeftButton);
    QVERIFY(panel->noMatchNote().isEmpty());
  }

  void aDataUpdateIsTakenUpAtOnce() {
    start();
    QTemporaryDir published;
    updateserver::ServerOptions serverOptions;
    serverOptions.folder = published.path().toStdString();
    serverOptions.port = 0;
    updateserver::UpdateServer server(serverOptions);
    std::string error;
    QVERIFY2(server.Start(error), error.c_str());
    QByteArray manifest =
        "[Publish]\r\nremoteCount=1234\r\nsoftid=16\r\n[Files]\r\nremote.db=2031-01-01\r\n";
    QVERIFY(QFile::copy(QString::fromStdString((folder_->data() / "remote.db").string()),
                        published.filePath(QStringLiteral("remote.db"))));
    {
      QFile f(published.filePath(QStringLiteral("publish.ini")));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(manifest);
    }
    QVERIFY(!app::Settings(app::AppPaths(folder_->path()))
                 .WriteString("Server", "address", server.Address()));
    // A slot filled and not programmed: the new data must not cost it.
    fillCurrentSlot();
    const int slot = controller().Editor().CurrentSlot();
    const auto filled = controller().Editor().View(slot);
    // The catalogue as the program holds it, then changed behind its back:
    // only loading the data again brings the file's brands back.
    auto& tables = running_->program->context().Catalogue();
    const std::size_t brands = tables.brands.size();
    tables.brands.resize(1);
    // Watched by a guarded pointer: the new window may take the old one's
    // address.
    QPointer<MainWindow> before = window();
    WithModalAnswers(
        [](QWidget* modal) {
          auto* update = qobject_cast<UpdateWindow*>(modal);
          if (update != nullptr && update->view().phase == online::DataUpdatePhase::kFinished)
            update->reject();
        },
        [&] { Find<QAction>(before, "Update2")->trigger(); });
    server.Stop();
    QVERIFY(
        QTest::qWaitFor([&] { return before.isNull() && running_->window() != nullptr; }, 5000));
    QCOMPARE(running_->program->context().Catalogue().brands.size(), brands);
    QVERIFY(WaitForSlots(*running_));
    QVERIFY(running_->window()->isVisible());
    QCOMPARE(Find<QListView>(running_->window(), "ListBox1")->model()->rowCount(),
             static_cast<int>(running_->controller()->Browser().BrandList().size()));
    const auto kept = running_->controller()->Editor().View(slot);
    QCOMPARE(kept.codedKeys, filled.codedKeys);
    QCOMPARE(kept.modelLabel, filled.modelLabel);
  }
};

}  // namespace rct::ui::test

QTEST_MAIN(rct::ui::test::WindowTest)
#include "window_test.moc"
