// The main window against the simulated remote: start-up reads the remote
// and enables the four slots; a brand and a double-clicked model fill the
// current slot; code numbers typed, "TEST" and an unknown code; the three
// layouts.

#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTableView>
#include <QTest>

#include "support/ui_fixture.h"
#include "ui/editor_controller.h"
#include "ui/widgets/vt_sp_button.h"

namespace rct::ui::test {

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<AppFolder> folder_;
  std::unique_ptr<RunningProgram> running_;
  MainWindow* window() { return running_->window(); }
  QLineEdit* codeField(int slot) {
    static const char* names[] = {"Edit1", "Edit2", "Edit3", "Edit4"};
    return Find<QLineEdit>(window(), names[slot]);
  }
  QColor textColour(QLineEdit* field) { return field->palette().color(QPalette::Text); }

 private Q_SLOTS:
  void initTestCase() { UsePrivateRuntimeFolders(); }

  void init() {
    folder_ = std::make_unique<AppFolder>();
    QVERIFY(folder_->ok());
    running_ = StartProgram(*folder_);
    QVERIFY(running_->started);
    QVERIFY(WaitForSlots(*running_));
  }

  void cleanup() {
    running_.reset();
    folder_.reset();
  }

  void startupReadsTheRemoteAndEnablesFourSlots() {
    QCOMPARE(window()->windowTitle().startsWith(QStringLiteral("Remote control tools")), true);
    QCOMPARE(window()->centralWidget()->size(), QSize(766, 636));
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"})
      QVERIFY2(Find<QLineEdit>(window(), name)->isEnabled(), name);
    for (const char* name : {"VtSpBton1", "VtSpBton3", "VtSpBton4", "VtSpBton5"})
      QVERIFY2(Find<VtSpButton>(window(), name)->isEnabled(), name);
    QVERIFY(Find<VtSpButton>(window(), "VtSpBton6")->isEnabled());  // Program
    QVERIFY(Find<QListView>(window(), "ListBox1")->isEnabled());
    QCOMPARE(Find<QLabel>(window(), "Label1")->text(), QStringLiteral("TV"));
    QVERIFY(Find<QLabel>(window(), "Label15")->isVisible());
    // The current slot's code field is yellow.
    QCOMPARE(codeField(0)->palette().color(QPalette::Base), QColor(255, 255, 128));
  }

  void brandAndDoubleClickedModelFillTheSlot() {
    auto* brands = Find<QListView>(window(), "ListBox1");
    auto* models = Find<QTableView>(window(), "tsGrid1");
    QVERIFY(brands->model()->rowCount() > 0);
    // Slot VCR/DVD first, then a brand, then a double-click on the first model.
    QTest::mouseClick(Find<VtSpButton>(window(), "VtSpBton3"), Qt::LeftButton);
    QCOMPARE(Find<QLabel>(window(), "Label1")->text(), QStringLiteral("VCR/DVD"));
    const QModelIndex brand = brands->model()->index(0, 0);
    brands->setCurrentIndex(brand);
    QVERIFY(models->model()->rowCount() > 0);
    const QString brandName = brand.data().toString();
    const QModelIndex first = models->model()->index(0, 1);
    const QString modelName = first.data().toString();
    const QString code = models->model()->index(0, 2).data().toString();
    models->scrollTo(first);
    const QRect cell = models->visualRect(first);
    QTest::mouseClick(models->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(models->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(Find<QLabel>(window(), "Label4")->text(), brandName);
    QCOMPARE(Find<QLabel>(window(), "Label5")->text(), modelName);
    QCOMPARE(codeField(1)->text(), code);
    QCOMPARE(textColour(codeField(1)), QColor(0, 128, 0));
    QVERIFY(running_->controller()->Editor().View(1).codedKeys > 0);
  }

  void popupItemsChooseTheirSlot() {
    auto* brands = Find<QListView>(window(), "ListBox1");
    brands->setCurrentIndex(brands->model()->index(1, 0));
    auto* models = Find<QTableView>(window(), "tsGrid1");
    QVERIFY(models->model()->rowCount() > 0);
    for (const char* name : {"N11", "N21", "N31", "N41"}) {
      QAction* item = Find<QAction>(window(), name);
      QVERIFY2(item && item->isVisible() && item->isEnabled(), name);
      QVERIFY(item->text().startsWith(QStringLiteral("-->")));
    }
    Find<QAction>(window(), "N31")->trigger();
    QCOMPARE(Find<QLabel>(window(), "Label1")->text(), QStringLiteral("SAT"));
    QCOMPARE(codeField(2)->text(), models->model()->index(0, 2).data().toString());
    QCOMPARE(running_->controller()->Editor().CurrentSlot(), 2);
    // The pop-up belongs to tools mode only.
    Find<QAction>(window(), "Remotecontrolcatalogue1")->trigger();
    QVERIFY(!Find<QAction>(window(), "N11")->isEnabled());
  }

  void typedCodesTestAndUnknownCodes() {
    const auto& codes = running_->program->context().CodeList();
    QVERIFY(!codes.empty());
    const QString code = QString::number(codes.front());
    QLineEdit* field = codeField(2);
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(Find<QLabel>(window(), "Label1")->text(), QStringLiteral("SAT"));
    QTest::keyClicks(field, QStringLiteral("0") + code);
    // The leading zero goes: the field shows the code number as it is.
    QCOMPARE(field->text(), code);
    QCOMPARE(Find<QLabel>(window(), "Label9")->text(), QStringLiteral("Code ") + code);
    QCOMPARE(textColour(field), QColor(0, 128, 0));

    QLineEdit* unknown = codeField(3);
    QTest::mouseClick(unknown, Qt::LeftButton);
    QTest::keyClicks(unknown, QStringLiteral("99999"));
    QCOMPARE(textColour(unknown), QColor(224, 0, 0));
    QCOMPARE(Find<QLabel>(window(), "Label12")->text(), QStringLiteral("????"));
    unknown->selectAll();
    QTest::keyClick(unknown, Qt::Key_Backspace);
    QCOMPARE(Find<QLabel>(window(), "Label12")->text(), QString());

    QLineEdit* test = codeField(0);
    QTest::mouseClick(test, Qt::LeftButton);
    QTest::keyClicks(test, QStringLiteral("test"));
    for (int s = 0; s < 4; ++s) {
      QCOMPARE(codeField(s)->text(), QStringLiteral("TEST"));
      QVERIFY(running_->controller()->Editor().View(s).codedKeys > 0);
    }
    QCOMPARE(Find<QLabel>(window(), "Label7")->text(), QStringLiteral("Code test"));
  }

  void keyboardAlone() {
    // Tab walks the slots, then the panel.
    QApplication::setActiveWindow(window());
    QVERIFY(QTest::qWaitForWindowActive(window()));
    codeField(0)->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return codeField(0)->hasFocus(); }, 1000));
    const char* order[] = {"Edit2",     "Edit3",     "Edit4",     "VtSpBton1", "VtSpBton3",
                           "VtSpBton4", "VtSpBton5", "VtSpBton2", "VtSpBton6", "CheckedComboBox1",
                           "Edit5",     "ListBox1",  "Edit6"};
    for (const char* name : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      QVERIFY2(focus && (focus->objectName() == QLatin1String(name) ||
                         focus->parentWidget()->objectName() == QLatin1String(name)),
               qPrintable(QStringLiteral("expected %1, got %2")
                              .arg(QLatin1String(name), focus ? focus->objectName() : "none")));
    }
    // A brand chosen with the arrow keys, a model with Enter; the slot is the
    // one whose code field had the focus last (AUX).
    auto* brands = Find<QListView>(window(), "ListBox1");
    brands->setFocus();
    QTest::keyClick(brands, Qt::Key_Down);
    auto* grid = Find<QTableView>(window(), "tsGrid1");
    QVERIFY(grid->model()->rowCount() > 0);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(codeField(3)->text(), grid->model()->index(0, 2).data().toString());
    // Menus and buttons have names a screen reader can say, and tool tips.
    for (auto* button : window()->findChildren<VtSpButton*>()) {
      QVERIFY2(!button->accessibleName().isEmpty() || !button->text().isEmpty(),
               qPrintable(button->objectName()));
      QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
    }
    QCOMPARE(Find<QAction>(window(), "SavetoIRFile1")->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(Find<QAction>(window(), "Identify1")->shortcut(), QKeySequence(Qt::Key_F5));
  }

  void modeSwitchesPlaceThePanel() {
    auto* grid = Find<QTableView>(window(), "tsGrid1");
    auto* crossRefs = Find<QTableView>(window(), "tsGrid2");
    auto* keys = Find<QTableView>(window(), "tsGrid3");
    QCOMPARE(grid->geometry(), QRect(232, 280, 329, 337));
    QVERIFY(!crossRefs->isVisible());

    Find<QAction>(window(), "Remotecontrolcatalogue1")->trigger();
    QCOMPARE(grid->geometry(), QRect(222, 45, 327, 572));
    QVERIFY(grid->isColumnHidden(2));
    QVERIFY(crossRefs->isVisible());
    QCOMPARE(crossRefs->geometry(), QRect(554, 152, 208, 465));
    QVERIFY(!Find<QLineEdit>(window(), "Edit1")->isVisible());
    QVERIFY(!Find<VtSpButton>(window(), "VtSpBton6")->isVisible());
    QVERIFY(window()->windowTitle().startsWith(QStringLiteral("Remote control catalogue")));
    // A model row shows its cross references, "Self" first.
    auto* brands = Find<QListView>(window(), "ListBox1");
    brands->setCurrentIndex(brands->model()->index(0, 0));
    QVERIFY(crossRefs->model()->rowCount() >= 1);
    QCOMPARE(crossRefs->model()->index(0, 0).data().toString(), QStringLiteral("Self"));

    Find<QAction>(window(), "Learningmode1")->trigger();
    QVERIFY(keys->isVisible());
    QCOMPARE(keys->geometry().topLeft(), QPoint(12, 200));
    QVERIFY(keys->model()->rowCount() > 0);
    QCOMPARE(Find<VtSpButton>(window(), "VtSpBton1")->y(), 168);
    QVERIFY(!Find<QLineEdit>(window(), "Edit1")->isVisible());
    QVERIFY(!grid->isVisible());

    Find<QAction>(window(), "Remotecontroltools1")->trigger();
    QCOMPARE(grid->geometry(), QRect(232, 280, 329, 337));
    QCOMPARE(Find<VtSpButton>(window(), "VtSpBton1")->y(), 202);
    QVERIFY(Find<QLineEdit>(window(), "Edit1")->isVisible());
    QVERIFY(!keys->isVisible());
  }
};

}  // namespace rct::ui::test

QTEST_MAIN(rct::ui::test::MainWindowTest)
#include "main_window_test.moc"
