// The signal view drawing a learned NEC signal: geometry, colours of the
// parts, zoom and pan, scaling, and the exports.
#include "ui/learning/signal_view.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <memory>

#include "context/app_context.h"
#include "editor/remote_editor.h"
#include "editor/signal_view_data.h"

using rct::editor::SignalPart;
using rct::ui::SignalView;

namespace {

// NEC1 with D=1, S=2, F=3 as a remote learns it: the frame, then two dittos
// (tenths of a microsecond, ending with the last mark).
std::vector<std::int32_t> LearnedNec() {
  // Negative values are gaps and positive ones marks. The durations here are multiples of 564 µs:
  // the leader is 16 units of mark (9024) and 8 of gap (4512), written times ten in d.
  std::vector<std::int32_t> d = {90240, -45120};
  // frame adds up the same durations in whole microseconds, while d holds tenths. The closing gap
  // below is worked out from it, so a duration pushed before that gap must be added here too.
  std::int64_t frame = 9024 + 4512;
  // The fourth byte is the complement of the function: 255 - 3 = 252.
  for (const int byte : {1, 2, 3, 252}) {
    for (int bit = 0; bit < 8; ++bit) {
      // Bits go out lowest first, so byte 2 gives 0, 1, 0, 0, 0, 0, 0, 0. A one has the long gap
      // (2256 µs in all), a zero the short one (1128 µs).
      const bool one = ((byte >> bit) & 1) != 0;
      d.push_back(5640);
      d.push_back(one ? -16920 : -5640);
      frame += 564 + (one ? 1692 : 564);
    }
  }
  d.push_back(5640);
  frame += 564;
  // The gap fills the frame up to 108000 µs. These bytes have ten ones and 22 zeros, so frame is
  // 61476 here and the gap 46524 µs, pushed as -465240.
  d.push_back(static_cast<std::int32_t>(-(108000 - frame) * 10));
  for (int ditto = 0; ditto < 2; ++ditto) {
    // The first ditto follows the frame's own closing gap. The second needs the rest of the first
    // one's 108000 µs before it: 96156 µs, pushed as -961560. So the dittos start at 108000 and
    // 216000 µs.
    if (ditto > 0) d.push_back(-(108000 - 9024 - 2256 - 564) * 10);
    d.insert(d.end(), {90240, -22560, 5640});
  }
  // 75 durations, with a mark at both ends. The last mark ends at 227844 µs.
  return d;
}

// A program context on a temporary copy of the data, with an editor in learning mode. The order of
// the members matters: they are destroyed from the last to the first, so the editor goes before
// the context it was built on, and the folder goes last.
struct Learned {
  QTemporaryDir dir;
  std::unique_ptr<rct::context::AppContext> context;
  std::unique_ptr<rct::editor::RemoteEditor> editor;

  Learned() {
    const std::filesystem::path home(dir.path().toStdString());
    std::filesystem::create_directories(home / "data");
    for (const auto& e : std::filesystem::directory_iterator(RCT_APP_DIR "/data")) {
      // Subfolders are neither entered nor copied.
      if (e.is_regular_file())
        std::filesystem::copy_file(e.path(), home / "data" / e.path().filename());
    }
    context = std::make_unique<rct::context::AppContext>(rct::app::AppPaths(home));
    rct::app::StartupOptions options;
    options.takeInstanceGuard = false;
    options.writeRegistryNote = false;
    // qFatal ends the run. A failed QVERIFY would merely return from this constructor, and the
    // test would go on with a null editor.
    if (!context->Start(options).ok) qFatal("the data set did not load");
    editor = std::make_unique<rct::editor::RemoteEditor>(*context);
    editor->ResetSlots(4);
    editor->SetMode(rct::editor::EditorMode::kLearning);
  }
  // Feeds one signal to the editor and returns what the view draws for it. The durations are in
  // tenths of a microsecond and row counts from 1, whereas MakeSignalViewData counts from 0, hence
  // row - 1. The row is selected first, so that the signal is read back from the row it was meant
  // for.
  rct::editor::SignalViewData learn(int row, const std::vector<std::int32_t>& signal, int hz) {
    editor->SelectRow(row);
    if (!editor->OnLearnedSignal(signal, hz).done) qFatal("not learned");
    return rct::editor::MakeSignalViewData(*editor, 0, row - 1);
  }
};

// View coordinates are used directly as image pixels, with the fraction cut off, so this fits
// images at device pixel ratio 1.
QColor PixelAt(const QImage& image, double x, double y) {
  return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
}

}  // namespace

// Each test builds its own Learned fixture and its own view, so no state passes from one to the
// next. Pixels to check are found through xOfTime() and the view's rectangles, so the tests hold
// no fixed layout positions.
class SignalViewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void drawsTheLearnedNecSignalAndTheProtocolsSignal() {
    Learned fixture;
    const rct::editor::SignalViewData data = fixture.learn(1, LearnedNec(), 38400);
    QVERIFY(data.coded);
    SignalView view;
    view.resize(900, 360);
    view.setData(data);
    // Show the first 40 ms: the leader and the first bits.
    view.setView(0, 40000);
    const QImage image = view.grab().toImage();
    const QRectF learned = view.learnedTrackRect();
    const QRectF synth = view.synthTrackRect();
    // From top to bottom: header, learned track, protocol track, axis. The two tracks must have
    // space between them; the other neighbours may touch.
    QVERIFY(learned.bottom() < synth.top());
    QVERIFY(view.headerRect().bottom() <= learned.top());
    QVERIFY(synth.bottom() <= view.axisRect().top());

    // This height serves for the second picture as well, which relies on setView() moving the
    // signal sideways but leaving the tracks in place.
    const double markY = learned.center().y();
    // The leader mark (0 .. 9 ms) is drawn in the colour of the once part,
    // its gap (9 .. 13.5 ms) is not.
    QCOMPARE(PixelAt(image, view.xOfTime(4500), markY), SignalView::PartColour(SignalPart::kOnce));
    QVERIFY(PixelAt(image, view.xOfTime(11000), markY) !=
            SignalView::PartColour(SignalPart::kOnce));
    // The protocol's leader lies beneath it, faded.
    const QColor synthLeader = PixelAt(image, view.xOfTime(4500), synth.center().y());
    // Compared as 8-bit values: lighter() can leave finer colour components than the image stores,
    // and QColor's own comparison would see those.
    QCOMPARE(synthLeader.rgb(), SignalView::PartColour(SignalPart::kOnce).lighter(135).rgb());

    // The repeat part of the learned signal: the first ditto's leader.
    const double dittoStart = 108000 + 4000;
    // The window runs from 100000 to 140000 µs. The first ditto's mark lasts from 108000 to 117024
    // µs, so the point at 112000 is well inside it.
    view.setView(100000, 40000);
    const QImage later = view.grab().toImage();
    QCOMPARE(PixelAt(later, view.xOfTime(dittoStart), markY),
             SignalView::PartColour(SignalPart::kRepeat));
    // Under the tracks: the timing against the protocol (a clean render:
    // no mark excess, the nominal clock), drawn inside the view.
    QCOMPARE(view.notes().size(), 1);
    // The learned durations are exact multiples of the protocol's unit, so both deviations come
    // out as zero.
    QVERIFY2(view.notes().first().contains(QStringLiteral("marks +0 µs")) &&
                 view.notes().first().contains(QStringLiteral("clock +0.0 %")),
             qPrintable(view.notes().first()));
    const QRectF notes = view.notesRect();
    QVERIFY(notes.top() >= view.axisRect().bottom());
    QVERIFY(notes.bottom() <= view.height());
    QVERIFY(notes.height() >= view.fontMetrics().height());
  }

  void axisLabelsStayInsideAtEveryViewAndWidth() {
    Learned fixture;
    SignalView view;
    view.setData(fixture.learn(1, LearnedNec(), 38400));
    for (const int width : {420, 743, 901, 1257}) {
      view.resize(width, 300);
      // The list is built once per width, while the whole signal is in view. Its last entry is
      // four times that span, so the condition below is false and the fitted view itself gets
      // checked.
      for (const double span : {2000.0, 40000.0, 137000.0, view.viewSpanUs() * 4}) {
        view.fitAll();
        if (span < view.viewSpanUs()) view.setView(0, span);
        const auto labels = view.axisLabels();
        // Without this, a view with no labels would pass both loops below.
        QVERIFY(!labels.isEmpty());
        for (const auto& label : labels) {
          QVERIFY2(label.rect.left() >= 0 && label.rect.right() <= width,
                   qPrintable(QStringLiteral("%1 at %2..%3 of %4")
                                  .arg(label.text)
                                  .arg(label.rect.left())
                                  .arg(label.rect.right())
                                  .arg(width)));
        }
        // Comparing neighbours is enough: if each label ends before the next begins, no two
        // overlap.
        for (qsizetype i = 1; i < labels.size(); ++i)
          QVERIFY(labels[i - 1].rect.right() < labels[i].rect.left());
      }
    }
  }

  void pointerReadsOutTheDurationUnderIt() {
    Learned fixture;
    SignalView view;
    view.resize(900, 360);
    view.setData(fixture.learn(1, LearnedNec(), 38400));
    // With 40000 µs across 900 pixels, a pixel is about 45 µs, so rounding the pointer to whole
    // pixels cannot leave the leader's mark or gap.
    view.setView(0, 40000);
    view.show();
    QVERIFY(view.cursorText().isEmpty());
    const double learnedY = view.learnedTrackRect().center().y();
    // The leader mark (9024 us, the first), then its gap (4512 us).
    QTest::mouseMove(&view, QPointF(view.xOfTime(4500), learnedY).toPoint());
    // The number counts marks and gaps together from 1, so the gap after the first mark is no. 2.
    QVERIFY2(view.cursorText().contains(QStringLiteral("mark of 9024 µs (no. 1)")),
             qPrintable(view.cursorText()));
    QTest::mouseMove(&view, QPointF(view.xOfTime(11000), learnedY).toPoint());
    QVERIFY2(view.cursorText().contains(QStringLiteral("gap of 4512 µs (no. 2)")),
             qPrintable(view.cursorText()));
    // Over the protocol's track: its own leader.
    QTest::mouseMove(&view,
                     QPointF(view.xOfTime(4500), view.synthTrackRect().center().y()).toPoint());
    QVERIFY2(view.cursorText().contains(QStringLiteral("mark of 9024 µs")),
             qPrintable(view.cursorText()));
    // Below the tracks nothing is read out.
    QTest::mouseMove(&view, QPointF(view.xOfTime(4500), view.notesRect().bottom() - 2).toPoint());
    QVERIFY(view.cursorText().isEmpty());
    // Translations set the wording.
    view.setProperty("CursorMarkText", QStringLiteral("%1: Puls von %2 µs (Nr. %3)"));
    // The previous move left the text empty, so the pointer has to return to the mark before the
    // new wording can appear.
    QTest::mouseMove(&view, QPointF(view.xOfTime(4500), learnedY).toPoint());
    QVERIFY(view.cursorText().contains(QStringLiteral("Puls von 9024 µs (Nr. 1)")));
  }

  void wheelZoomsAroundThePointerAndDragPans() {
    Learned fixture;
    SignalView view;
    view.resize(800, 320);
    view.setData(fixture.learn(1, LearnedNec(), 38400));
    const double whole = view.viewSpanUs();
    QVERIFY(whole > 200000);  // frame and two dittos
    const QPointF at(view.xOfTime(50000), view.learnedTrackRect().center().y());
    // An angle delta of 240 is two wheel notches of 120 each, so the span should shrink by
    // kWheelStep twice.
    QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    QVERIFY(qAbs(view.viewSpanUs() - whole / (SignalView::kWheelStep * SignalView::kWheelStep)) <
            1.0);
    QVERIFY(qAbs(view.timeOfX(at.x()) - 50000) < 1.0);  // the time under the pointer stays

    const double start = view.viewStartUs();
    // Taken after the zoom, since the scale of the drag is that of the zoomed view. Dragging 100
    // pixels to the left must move the start later by 100 of these.
    const double usPerPixel = view.viewSpanUs() / view.learnedTrackRect().width();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(400, 100));
    QTest::mouseMove(&view, QPoint(300, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(300, 100));
    QVERIFY(qAbs(view.viewStartUs() - (start + 100 * usPerPixel)) < 1.0);

    // A double click brings back the whole signal, undoing both zoom and pan.
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(300, 100));
    QCOMPARE(view.viewStartUs(), 0.0);
    QCOMPARE(view.viewSpanUs(), whole);
    // Zooming stops at 50 microseconds.
    for (int i = 0; i < 60; ++i) view.zoomAt(2, 400);
    // From more than 200000 µs, a dozen or so halvings reach the limit; the remaining calls must
    // leave the span there.
    QCOMPARE(view.viewSpanUs(), SignalView::kMinSpanUs);
  }

  void layoutFollowsTheFontAsAt200Percent() {
    Learned fixture;
    SignalView view;
    view.resize(900, 600);
    view.setData(fixture.learn(1, LearnedNec(), 38400));
    const QRectF normal = view.learnedTrackRect();
    // Doubling works on the point size, so the default font must have one; a font sized in pixels
    // reports -1.
    QFont doubled = view.font();
    doubled.setPointSizeF(doubled.pointSizeF() * 2);
    view.setFont(doubled);
    const QRectF large = view.learnedTrackRect();
    // The view keeps its size of 900 x 600, so the growth comes from the font alone. The bound is
    // below 2, which leaves room for parts that do not scale.
    QVERIFY(large.height() > normal.height() * 1.6);
    QVERIFY(view.headerRect().bottom() <= large.top());
    QVERIFY(view.synthTrackRect().bottom() <= view.axisRect().top());
    QVERIFY(view.minimumSizeHint().height() > 2 * QFontMetrics(doubled).height() * 5);
    // Drawn at device pixel ratio 2, the marks are where they are at 1.
    QImage hiDpi(view.size() * 2, QImage::Format_ARGB32);
    // Must be set before render(): the painter then scales by 2 and the view fills the image of
    // 1800 x 1200 pixels. Otherwise it would cover a quarter, and the doubled coordinates below
    // would miss the mark.
    hiDpi.setDevicePixelRatio(2);
    view.setView(0, 40000);
    view.render(&hiDpi);
    QCOMPARE(hiDpi.pixelColor(static_cast<int>(view.xOfTime(4500) * 2),
                              static_cast<int>(large.center().y() * 2)),
             SignalView::PartColour(SignalPart::kOnce));
  }

  void unknownSignalShowsTheExplanation() {
    Learned fixture;
    SignalView view;
    view.resize(800, 400);
    // Seven durations in tenths of a microsecond, starting with a mark of 2300 µs and a gap of 700
    // µs.
    view.setData(fixture.learn(4, {23000, -7000, 3100, -14000, 2500, -9000, 31000}, 36000));
    QVERIFY(view.data().synthesised.empty());
    QVERIFY(view.notes().size() >= 3);
    QVERIFY(view.notes().first().contains(QStringLiteral("No protocol")));
    QVERIFY(view.notes().last().startsWith(QStringLiteral("Measured timing")));
    // Nothing to compare with: no protocol track, the axis right under the
    // learned one.
    QVERIFY(!view.showsSynthTrack());
    // The rectangle can still be asked for, but has no height.
    QCOMPARE(view.synthTrackRect().height(), 0.0);
    QVERIFY(view.axisRect().top() < view.learnedTrackRect().bottom() + view.fontMetrics().height());
    // The notes are drawn: the notes area is not plain background.
    const QImage image = view.grab().toImage();
    // The search covers one line of text and 200 pixels from the left, and stops at the first
    // pixel that differs from the background.
    const QRect notes = view.notesRect().toRect();
    const QColor background = view.palette().color(QPalette::Base);
    bool inked = false;
    for (int y = notes.top(); y < notes.top() + view.fontMetrics().height() && !inked; ++y) {
      for (int x = notes.left(); x < notes.left() + 200 && !inked; ++x)
        inked = image.pixelColor(x, y) != background;
    }
    QVERIFY(inked);

    // A view that never got data holds an empty signal, and its Pronto action is off.
    SignalView empty;
    empty.resize(400, 300);
    QVERIFY(empty.data().learned.empty());
    QVERIFY(!empty.prontoAction()->isEnabled());
  }

  void exportsPngAndPronto() {
    Learned fixture;
    SignalView view;
    view.resize(700, 300);
    view.setData(fixture.learn(1, LearnedNec(), 38400));
    QTemporaryDir out;
    const QString png = out.path() + QStringLiteral("/view.png");
    QVERIFY(view.exportPng(png));
    const QImage saved(png);
    QCOMPARE(saved.size(), view.size());
    const QString pronto = out.path() + QStringLiteral("/key.txt");
    QVERIFY(view.exportPronto(pronto));
    QFile f(pronto);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Trimmed, so a line end after the code does not count as a difference.
    const QString text = QString::fromLatin1(f.readAll()).trimmed();
    QCOMPARE(text, QString::fromStdString(view.data().prontoText));
    // 0000 marks a raw code. The next word is the carrier period in units of about 0.241 µs:
    // 1000000 / (38400 x 0.241246) is about 108, or 6C in hexadecimal.
    QVERIFY(text.startsWith(QStringLiteral("0000 006C")));  // raw, 38.4 kHz
    // A missing folder is not created; the export reports failure by returning false.
    QVERIFY(!view.exportPronto(out.path() + QStringLiteral("/no/such/folder/key.txt")));
  }
};

// Supplies main() with the QApplication that the widgets need. The moc file has to be included
// after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(SignalViewTest)
#include "signal_view_test.moc"
