#pragma once
// The signal view of learning mode: the selected key's learned signal drawn
// as marks and gaps on a time axis, its once, repeat and tail parts in their
// own colours, and beneath it the signal the identified protocol sends for
// the key's parameters. Below the tracks: why no protocol decoded the signal
// (then without the protocol's track), and the timing figures: mark excess
// and clock against the protocol, or what the signal itself shows.
//
//   NEC1 key "Power"   PID0001 NEC1: 1 2 3
//   Learned signal     ▇▇▇▇▇▇▇__▇_▇__▇_▇_ ... ▇▇▇▇▇▇▇_▇          once | repeat | tail
//   Protocol           ▇▇▇▇▇▇▇__▇_▇__▇_▇_ ... ▇▇▇▇▇▇▇_▇
//   |0 ms      |20 ms      |40 ms ...
//
// The pointer over a track reads out the time under it and the mark or gap
// there (its duration and number), on the right of the learned track's
// caption line. Mouse wheel: zoom around the pointer; drag: move along the time axis;
// double-click: the whole signal; context menu: save the view as PNG, save
// the signal as Pronto text. Everything is laid out in font units, so the
// view reads the same at any scaling.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "editor/signal_view_data.h"

class QAction;

namespace rct::ui {

class SignalView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString LearnedCaption READ learnedCaption WRITE setLearnedCaption)
  Q_PROPERTY(QString SynthCaption READ synthCaption WRITE setSynthCaption)
  Q_PROPERTY(QString NoSignalText READ noSignalText WRITE setNoSignalText)
  Q_PROPERTY(QString NoProtocolText READ noProtocolText WRITE setNoProtocolText)
  // The part legend and the timing line, set from the language files:
  //   FittedTimingText    %1 mark excess, %2 gap change (us, signed), %3 clock
  //                       off nominal (per cent, signed), %4 largest deviation (us)
  //   MeasuredTimingText  %1 shortest marks, %2 shortest gaps (us)
  //   SamplingText        %1 the recording's sampling step (us)
  //   LooseFitText        added when the protocol's timing does not fit well
  //   ExplanationText     %1 protocols tried, %2 left out for their carrier
  Q_PROPERTY(QString OnceLegend MEMBER onceLegend_ NOTIFY textsChanged)
  Q_PROPERTY(QString RepeatLegend MEMBER repeatLegend_ NOTIFY textsChanged)
  Q_PROPERTY(QString TailLegend MEMBER tailLegend_ NOTIFY textsChanged)
  Q_PROPERTY(QString FittedTimingText MEMBER fittedTimingText_ NOTIFY textsChanged)
  Q_PROPERTY(QString MeasuredTimingText MEMBER measuredTimingText_ NOTIFY textsChanged)
  Q_PROPERTY(QString SamplingText MEMBER samplingText_ NOTIFY textsChanged)
  Q_PROPERTY(QString LooseFitText MEMBER looseFitText_ NOTIFY textsChanged)
  Q_PROPERTY(QString ExplanationText MEMBER explanationText_ NOTIFY textsChanged)
  //   CursorMarkText, CursorGapText   %1 the time under the pointer, %2 the
  //                       duration there (us), %3 its number in the signal
  Q_PROPERTY(QString CursorMarkText MEMBER cursorMarkText_ NOTIFY textsChanged)
  Q_PROPERTY(QString CursorGapText MEMBER cursorGapText_ NOTIFY textsChanged)

 public:
  static constexpr double kMinSpanUs = 50.0;
  static constexpr double kWheelStep = 1.25;  // zoom per wheel notch

  explicit SignalView(QWidget* parent = nullptr);

  void setData(editor::SignalViewData data);
  const editor::SignalViewData& data() const { return data_; }
  void clear();

  // The part of the time axis shown: from startUs, spanUs wide.
  double viewStartUs() const { return startUs_; }
  double viewSpanUs() const { return spanUs_; }
  void setView(double startUs, double spanUs);
  // The whole (longer) signal.
  void fitAll();
  // Zoom by `factor` (> 1 zooms in) keeping the time under x fixed.
  void zoomAt(double factor, double x);

  // Layout, in widget coordinates.
  QRectF headerRect() const;
  QRectF learnedTrackRect() const;
  // Of height 0 when the learned signal has no protocol signal to compare with.
  QRectF synthTrackRect() const;
  bool showsSynthTrack() const;
  QRectF axisRect() const;
  QRectF notesRect() const;
  double xOfTime(double us) const;
  double timeOfX(double x) const;

  static QColor PartColour(editor::SignalPart part);
  // The lines under the tracks: why nothing decoded, then the timing.
  QStringList notes() const;
  QString timingText() const;

  // The time-axis labels as drawn: each lies wholly inside the view.
  struct AxisLabel {
    QRectF rect;
    QString text;
  };
  QList<AxisLabel> axisLabels() const;
  // The read-out of the pointer's position; empty while it is not over a track.
  QString cursorText() const;

  bool exportPng(const QString& file);
  bool exportPronto(const QString& file) const;

  QString learnedCaption() const { return learnedCaption_; }
  void setLearnedCaption(const QString& text);
  QString synthCaption() const { return synthCaption_; }
  void setSynthCaption(const QString& text);
  QString noSignalText() const { return noSignalText_; }
  void setNoSignalText(const QString& text);
  QString noProtocolText() const { return noProtocolText_; }
  void setNoProtocolText(const QString& text);

  QAction* pngAction() const { return pngAction_; }
  QAction* prontoAction() const { return prontoAction_; }
  QAction* fitAction() const { return fitAction_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void viewChanged(double startUs, double spanUs);
  void textsChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  double totalUs() const;
  double plotLeft() const;
  double plotRight() const;
  double lineHeight() const;
  void drawTrack(QPainter& painter, const QRectF& track, const editor::PartedSignal& signal,
                 bool faded) const;
  void drawAxis(QPainter& painter) const;
  void savePngAs();
  void saveProntoAs();

  editor::SignalViewData data_;
  double startUs_ = 0;
  double spanUs_ = 1000;
  bool dragging_ = false;
  double dragStartX_ = 0;
  double dragStartUs_ = 0;
  QString learnedCaption_;
  QString synthCaption_;
  QString noSignalText_;
  QString noProtocolText_;
  QString onceLegend_;
  QString repeatLegend_;
  QString tailLegend_;
  QString fittedTimingText_;
  QString measuredTimingText_;
  QString samplingText_;
  QString looseFitText_;
  QString explanationText_;
  QString cursorMarkText_;
  QString cursorGapText_;
  // The pointer's position over the view; negative x while it is elsewhere.
  QPointF cursor_{-1, -1};
  QAction* pngAction_ = nullptr;
  QAction* prontoAction_ = nullptr;
  QAction* fitAction_ = nullptr;
};

}  // namespace rct::ui
