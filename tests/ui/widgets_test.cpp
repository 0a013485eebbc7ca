// The owner-drawn button and the checked combo box, offscreen.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ui/catalogue/checked_combo_box.h"
#include "ui/widgets/vt_sp_button.h"

using rct::ui::CheckedComboBox;
using rct::ui::VtSpButton;

namespace {

// Closes any message box that opens while `action` runs; returns its texts.
QStringList CloseMessageBoxes() {
  QStringList texts;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
      texts << box->text();
      box->close();
    }
  }
  return texts;
}

QImage Grab(QWidget& w) {
  return w.grab().toImage();
}

}  // namespace

class WidgetsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void captionOrigin_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("down");
    QTest::addColumn<QPoint>("origin");
    // Left 30 pixels kept for the symbol; integer division truncates.
    QTest::newRow("normal") << 100 << 31 << 0 << false << QPoint(30 + 39 / 2, 7);
    QTest::newRow("normal down") << 100 << 31 << 0 << true << QPoint(30 + 39 / 2 + 1, 8);
    QTest::newRow("no title") << 100 << 31 << 1 << false << QPoint(34, 7);
    QTest::newRow("text wider than the rest") << 40 << 31 << 0 << false << QPoint(30 - 10, 7);
  }
  void captionOrigin() {
    QFETCH(int, width);
    QFETCH(int, textWidth);
    QFETCH(int, kind);
    QFETCH(bool, down);
    QFETCH(QPoint, origin);
    QCOMPARE(VtSpButton::CaptionOrigin(width, 30, textWidth, 15,
                                       static_cast<VtSpButton::Kind>(kind), down),
             origin);
  }

  void longCaptionsShrinkThenTakeTheSymbolsRoom() {
    QFont font;
    font.setPointSizeF(10);
    const QString caption = QStringLiteral("Programmieren");
    const int natural = QFontMetrics(font).horizontalAdvance(caption);
    auto widthOf = [&caption](const VtSpButton::CaptionFit& fit) {
      return QFontMetrics(fit.font).horizontalAdvance(fit.text);
    };
    // Room to spare: as it is.
    VtSpButton::CaptionFit fit =
        VtSpButton::FitCaption(font, caption, natural + 60, VtSpButton::Kind::Normal);
    QVERIFY(fit.symbol);
    QCOMPARE(fit.font.pointSizeF(), 10.0);
    QCOMPARE(fit.text, caption);
    // A little too wide beside the symbol: a smaller font, the symbol kept.
    const int tight = 30 + 4 + static_cast<int>(natural * 0.9);
    fit = VtSpButton::FitCaption(font, caption, tight, VtSpButton::Kind::Normal);
    QVERIFY(fit.symbol);
    QVERIFY(fit.font.pointSizeF() < 10.0);
    QVERIFY(fit.font.pointSizeF() >= 10.0 * VtSpButton::kMinCaptionScale - 1e-6);
    QCOMPARE(fit.text, caption);
    QVERIFY(widthOf(fit) <= tight - 34);
    // Far too wide: the symbol's room too, then an elided caption; never wider
    // than the button.
    for (const int width : {natural - 10, natural / 2}) {
      fit = VtSpButton::FitCaption(font, caption, width, VtSpButton::Kind::Normal);
      QVERIFY(!fit.symbol);
      QVERIFY2(widthOf(fit) <= width - 8, qPrintable(fit.text));
    }
  }

  void buttonDrawsCaptionGlyphAndStates() {
    VtSpButton button(QStringLiteral("Program"), VtSpButton::Symbol::Program);
    button.resize(120, 34);
    QCOMPARE(button.property("NewCaption").toString(), QStringLiteral("Program"));
    button.setProperty("NewCaption", QStringLiteral("Write"));
    QCOMPARE(button.text(), QStringLiteral("Write"));

    // The accessible name is the caption.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&button);
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Write"));

    const QImage normal = Grab(button);
    button.setDown(true);
    const QImage pressed = Grab(button);
    button.setDown(false);
    button.setEnabled(false);
    const QImage disabled = Grab(button);
    QVERIFY(normal != pressed);
    QVERIFY(normal != disabled);
    // A disabled glyph is grey: its middle pixel has no colour cast.
    const QColor middle = disabled.pixelColor(disabled.width() / 2, 3);
    QVERIFY(qAbs(middle.red() - middle.blue()) < 8);
    const QColor enabledMiddle = normal.pixelColor(normal.width() / 2, 3);
    QVERIFY(enabledMiddle.blue() > enabledMiddle.red() + 30);

    // The symbol is drawn in the left 30 pixels only for a normal button.
    button.setEnabled(true);
    button.setText(QString());
    const QImage withSymbol = Grab(button);
    button.setKind(VtSpButton::Kind::NoTitle);
    const QImage withoutSymbol = Grab(button);
    QVERIFY(withSymbol.copy(0, 0, 30, 34) != withoutSymbol.copy(0, 0, 30, 34));
    QCOMPARE(withSymbol.copy(40, 0, 80, 34), withoutSymbol.copy(40, 0, 80, 34));
  }

  void buttonClicksAndHonoursFocusKeys() {
    VtSpButton button(QStringLiteral("Identify"), VtSpButton::Symbol::Identify);
    button.resize(100, 30);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    button.show();
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    QCOMPARE(clicked.count(), 2);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
  }

  void comboShowsCheckedItemsOrEmptyText() {
    CheckedComboBox combo;
    combo.setEmptyText(QStringLiteral("All device types"));
    for (const char* t : {"AUX", "SAT", "TV", "VCR"}) combo.addItem(QString::fromLatin1(t));
    auto* box = combo.findChild<QLineEdit*>(QStringLiteral("checkedText"));
    QVERIFY(box != nullptr);
    QCOMPARE(combo.displayText(), QStringLiteral("All device types"));
    QCOMPARE(box->placeholderText(), QStringLiteral("All device types"));

    QSignalSpy changed(&combo, &CheckedComboBox::checkedChanged);
    QVERIFY(combo.setChecked(2, true));
    QVERIFY(combo.setChecked(1, true));
    QCOMPARE(box->text(), QStringLiteral("SAT,TV"));
    QCOMPARE(changed.count(), 2);
    // Checking a checked item again changes nothing.
    combo.setChecked(1, true);
    QCOMPARE(changed.count(), 2);

    // Clicking an item's check box in the list toggles it.
    QListWidget* list = combo.popupList();
    list->item(3)->setCheckState(Qt::Checked);
    QCOMPARE(combo.checkedText(), QStringLiteral("SAT,TV,VCR"));
    QCOMPARE(changed.count(), 3);

    combo.deselectAllAction()->trigger();
    QCOMPARE(combo.displayText(), QStringLiteral("All device types"));
    QCOMPARE(changed.count(), 4);
    combo.selectAllAction()->trigger();
    QCOMPARE(combo.checkedItems(), (QStringList{"AUX", "SAT", "TV", "VCR"}));
    QCOMPARE(changed.count(), 5);
    QCOMPARE(combo.selectAllAction()->text(), QStringLiteral("&Select All"));
    QCOMPARE(combo.deselectAllAction()->text(), QStringLiteral("&DeSelect All"));
    QVERIFY(list->actions().contains(combo.selectAllAction()));
  }

  void comboItemsPropertyKeepsChecksByPosition() {
    CheckedComboBox combo;
    combo.setItems({"A", "B", "C"});
    combo.setChecked(1, true);
    QSignalSpy changed(&combo, &CheckedComboBox::checkedChanged);
    combo.setProperty("Items", QStringList{"SAT", "TV"});
    QCOMPARE(combo.items(), (QStringList{"SAT", "TV"}));
    QCOMPARE(combo.checkedText(), QStringLiteral("TV"));
    QCOMPARE(changed.count(), 1);
  }

  void comboRefusesTextBeyond255Characters() {
    CheckedComboBox combo;
    // 5 items of 50 characters: 4 fit with their commas (203), the fifth
    // (254) still fits, a sixth does not (305).
    for (int i = 0; i < 6; ++i) combo.addItem(QString(50, QChar(u'a' + i)));
    for (int i = 0; i < 5; ++i) QVERIFY(combo.setChecked(i, true));
    QCOMPARE(combo.checkedText().size(), 254);
    QSignalSpy refused(&combo, &CheckedComboBox::checkRefused);
    QSignalSpy changed(&combo, &CheckedComboBox::checkedChanged);
    QVERIFY(!combo.setChecked(5, true));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!combo.isChecked(5));
    QCOMPARE(CloseMessageBoxes(), QStringList{combo.limitMessage()});

    // Through the list's check box as well.
    combo.popupList()->item(5)->setCheckState(Qt::Checked);
    QVERIFY(!combo.isChecked(5));
    QCOMPARE(refused.count(), 2);
    QCOMPARE(changed.count(), 0);
    CloseMessageBoxes();

    // Select All stops at the limit.
    combo.uncheckAll();
    combo.selectAllAction()->trigger();
    QCOMPARE(combo.checkedItems().size(), 5);
    QCOMPARE(refused.count(), 3);
    CloseMessageBoxes();
  }

  void comboPopupOpensBelowAndEscCloses() {
    QWidget window;
    window.resize(300, 200);
    auto* combo = new CheckedComboBox(&window);
    combo->setGeometry(10, 10, 180, 24);
    for (int i = 0; i < 3; ++i) combo->addItem(QStringLiteral("Type %1").arg(i));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    combo->showPopup();
    QListWidget* list = combo->popupList();
    QVERIFY(list->isVisible());
    QCOMPARE(list->width(), combo->width());
    QCOMPARE(list->geometry().top(), combo->mapToGlobal(QPoint(0, combo->height())).y());
    // At least six lines high even with three items.
    QVERIFY(list->height() >= 6 * list->sizeHintForRow(0));
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(combo->isChecked(0));
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!list->isVisible());
    QVERIFY(combo->isChecked(0));

    // From the keyboard: F4 opens the list.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_F4);
    QVERIFY(list->isVisible());
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!list->isVisible());

    combo->setEnabled(false);
    combo->showPopup();
    QVERIFY(!list->isVisible());
  }
};

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
