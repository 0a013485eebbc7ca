#include "ui/learning/signal_view.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace rct::ui {

using editor::PartedSignal;
using editor::SignalPart;

namespace {

// Tick steps of the time axis: 1, 2, 5 x 10^k microseconds.
double NiceStep(double minimum) {
  double step = 1;
  while (step < minimum) {
    for (const double f : {2.0, 2.5, 2.0}) {
      step *= f;
      if (step >= minimum) break;
    }
  }
  return step;
}

QString TimeLabel(double us, double step) {
  if (step >= 1000) return QStringLiteral("%1 ms").arg(us / 1000.0, 0, 'g', 6);
  return QStringLiteral("%1 µs").arg(us, 0, 'g', 7);
}

}  // namespace

SignalView::SignalView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SignalView1"));
  setAccessibleName(QStringLiteral("Signal view"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  learnedCaption_ = QStringLiteral("Learned signal");
  synthCaption_ = QStringLiteral("Synthesised from the protocol");
  noSignalText_ = QStringLiteral("Select a learned key to see its signal.");
  noProtocolText_ = QStringLiteral("No protocol matched this signal.");
  onceLegend_ = QStringLiteral("once");
  repeatLegend_ = QStringLiteral("repeat");
  tailLegend_ = QStringLiteral("tail");
  fittedTimingText_ = QStringLiteral(
      "Timing against the protocol: marks %1 µs, gaps %2 µs, clock %3 %, largest deviation %4 µs.");
  measuredTimingText_ =
      QStringLiteral("Measured timing: shortest marks %1 µs, shortest gaps %2 µs.");
  samplingText_ = QStringLiteral("Sampling step %1 µs.");
  looseFitText_ = QStringLiteral("The protocol's timing does not fit this signal well.");
  explanationText_ = QStringLiteral(
      "No protocol of the library decodes this signal (%1 tried, %2 left out for their carrier). "
      "The closest:");
  cursorMarkText_ = QStringLiteral("%1: mark of %2 µs (no. %3)");
  cursorGapText_ = QStringLiteral("%1: gap of %2 µs (no. %3)");
  setMouseTracking(true);
  connect(this, &SignalView::textsChanged, this, qOverload<>(&QWidget::update));

  pngAction_ = new QAction(QStringLiteral("Save view as PNG..."), this);
  pngAction_->setObjectName(QStringLiteral("actSignalPng"));
  connect(pngAction_, &QAction::triggered, this, &SignalView::savePngAs);
  prontoAction_ = new QAction(QStringLiteral("Save signal as Pronto text..."), this);
  prontoAction_->setObjectName(QStringLiteral("actSignalPronto"));
  connect(prontoAction_, &QAction::triggered, this, &SignalView::saveProntoAs);
  fitAction_ = new QAction(QStringLiteral("Show whole signal"), this);
  fitAction_->setObjectName(QStringLiteral("actSignalFit"));
  connect(fitAction_, &QAction::triggered, this, &SignalView::fitAll);
  addAction(fitAction_);
  addAction(pngAction_);
  addAction(prontoAction_);
  clear();
}

void SignalView::setData(editor::SignalViewData data) {
  data_ = std::move(data);
  prontoAction_->setEnabled(!data_.prontoText.empty());
  pngAction_->setEnabled(true);
  fitAll();
}

void SignalView::clear() {
  setData({});
}

double SignalView::totalUs() const {
  return static_cast<double>(std::max(data_.learned.TotalUs(), data_.synthesised.TotalUs()));
}

void SignalView::setView(double startUs, double spanUs) {
  const double total = std::max(totalUs(), kMinSpanUs);
  spanUs = std::clamp(spanUs, kMinSpanUs, total * 1.1);
  startUs = std::clamp(startUs, -0.05 * total, std::max(total - spanUs * 0.5, 0.0));
  if (startUs == startUs_ && spanUs == spanUs_) return;
  startUs_ = startUs;
  spanUs_ = spanUs;
  update();
  Q_EMIT viewChanged(startUs_, spanUs_);
}

void SignalView::fitAll() {
  const double total = std::max(totalUs(), kMinSpanUs);
  startUs_ = 0;
  spanUs_ = total * 1.02;
  update();
  Q_EMIT viewChanged(startUs_, spanUs_);
}

void SignalView::zoomAt(double factor, double x) {
  if (factor <= 0) return;
  const double anchor = timeOfX(x);
  const double span = spanUs_ / factor;
  const double fraction = (x - plotLeft()) / std::max(1.0, plotRight() - plotLeft());
  setView(anchor - fraction * span, span);
}

double SignalView::lineHeight() const {
  return fontMetrics().height();
}
double SignalView::plotLeft() const {
  return lineHeight() * 0.6;
}
double SignalView::plotRight() const {
  return width() - lineHeight() * 0.6;
}

QRectF SignalView::headerRect() const {
  const double lh = lineHeight();
  return {plotLeft(), lh * 0.3, plotRight() - plotLeft(), lh * 1.3};
}

QRectF SignalView::learnedTrackRect() const {
  const double lh = lineHeight();
  const QRectF header = headerRect();
  // Room above the track for its caption.
  return {plotLeft(), header.bottom() + lh * 1.1, plotRight() - plotLeft(), lh * 2.2};
}

bool SignalView::showsSynthTrack() const {
  // A learned signal that no protocol decodes has nothing to compare with:
  // its track is left out and the explanation gets the room.
  return !data_.synthesised.empty() || data_.learned.empty();
}

QRectF SignalView::synthTrackRect() const {
  const double lh = lineHeight();
  const QRectF learned = learnedTrackRect();
  if (!showsSynthTrack()) return {plotLeft(), learned.bottom(), plotRight() - plotLeft(), 0};
  return {plotLeft(), learned.bottom() + lh * 1.3, plotRight() - plotLeft(), lh * 2.2};
}

QRectF SignalView::axisRect() const {
  const double lh = lineHeight();
  const QRectF synth = synthTrackRect();
  return {plotLeft(), synth.bottom() + lh * 0.2, plotRight() - plotLeft(), lh * 1.5};
}

QRectF SignalView::notesRect() const {
  const double lh = lineHeight();
  const QRectF axis = axisRect();
  const double top = axis.bottom() + lh * 0.2;
  return {plotLeft(), top, plotRight() - plotLeft(), std::max(0.0, height() - top - lh * 0.3)};
}

double SignalView::xOfTime(double us) const {
  return plotLeft() + (us - startUs_) / spanUs_ * (plotRight() - plotLeft());
}

double SignalView::timeOfX(double x) const {
  return startUs_ + (x - plotLeft()) / std::max(1.0, plotRight() - plotLeft()) * spanUs_;
}

QColor SignalView::PartColour(SignalPart part) {
  switch (part) {
    case SignalPart::kOnce:
      return {0x1d, 0x6f, 0xc0};
    case SignalPart::kRepeat:
      return {0x2e, 0x9e, 0x4f};
    case SignalPart::kTail:
      return {0xe0, 0x7b, 0x10};
  }
  return Qt::black;
}

QStringList SignalView::notes() const {
  QStringList lines;
  // Why nothing decoded comes first; the timing figures follow.
  if (data_.explained) {
    lines << explanationText_.arg(data_.protocolsTried).arg(data_.protocolsLeftOut);
  }
  for (const std::string& line : data_.explanation) lines << QString::fromStdString(line);
  if (!data_.captureNote.empty()) lines << QString::fromStdString(data_.captureNote);
  if (const QString timing = timingText(); !timing.isEmpty()) lines << timing;
  return lines;
}

QString SignalView::timingText() const {
  if (!data_.timing) return {};
  const editor::TimingEstimate& t = *data_.timing;
  // Rounded before the sign is written, so that nothing reads "-0".
  auto signedNumber = [](double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale + 0.0;
    return (rounded >= 0 ? QStringLiteral("+") : QString()) +
           QString::number(rounded, 'f', decimals);
  };
  auto number = [](double value) { return QString::number(std::round(value) + 0.0, 'f', 0); };
  QString text = t.fitted ? fittedTimingText_.arg(
                                signedNumber(t.markExcessUs, 0), signedNumber(-t.markExcessUs, 0),
                                signedNumber((t.clock - 1) * 100, 1), number(t.largestDeviationUs))
                          : measuredTimingText_.arg(number(t.shortMarkUs), number(t.shortGapUs));
  if (t.quantumUs > 0) text += QLatin1Char(' ') + samplingText_.arg(number(t.quantumUs));
  if (t.fitted && !t.fits) text += QLatin1Char(' ') + looseFitText_;
  return text;
}

void SignalView::setLearnedCaption(const QString& text) {
  learnedCaption_ = text;
  update();
}
void SignalView::setSynthCaption(const QString& text) {
  synthCaption_ = text;
  update();
}
void SignalView::setNoSignalText(const QString& text) {
  noSignalText_ = text;
  update();
}
void SignalView::setNoProtocolText(const QString& text) {
  noProtocolText_ = text;
  update();
}

QSize SignalView::sizeHint() const {
  return {640, static_cast<int>(lineHeight() * 14)};
}

QSize SignalView::minimumSizeHint() const {
  return {200, static_cast<int>(lineHeight() * 11)};
}

void SignalView::drawTrack(QPainter& painter, const QRectF& track, const PartedSignal& signal,
                           bool faded) const {
  painter.fillRect(track, faded ? QColor(0xf4, 0xf6, 0xf9) : QColor(0xfa, 0xfb, 0xfd));
  const double high = track.top() + track.height() * 0.15;
  const double low = track.bottom() - track.height() * 0.15;
  const double left = track.left();
  const double right = track.right();
  painter.save();
  painter.setClipRect(track);
  QPen gapPen(QColor(0x70, 0x78, 0x84), 1);
  gapPen.setCosmetic(true);
  double t = 0;
  double lastBoundary = -1;
  for (std::size_t i = 0; i < signal.durationsUs.size(); ++i) {
    const double d = std::abs(static_cast<double>(signal.durationsUs[i]));
    const double x0 = xOfTime(t);
    const double x1 = xOfTime(t + d);
    t += d;
    if (x1 < left) continue;
    if (x0 > right) break;
    const SignalPart part = signal.PartOf(i);
    if (i > 0 && part != signal.PartOf(i - 1) && x0 != lastBoundary) {
      // A part boundary: a dashed line across the track.
      QPen boundary(PartColour(part), 1, Qt::DashLine);
      boundary.setCosmetic(true);
      painter.setPen(boundary);
      painter.drawLine(QPointF(x0, track.top()), QPointF(x0, track.bottom()));
      lastBoundary = x0;
    }
    if (signal.durationsUs[i] > 0) {
      QColor colour = PartColour(part);
      if (faded) colour = colour.lighter(135);
      // At least one device pixel wide, so that short marks stay visible.
      const double w = std::max(x1 - x0, 1.0);
      painter.fillRect(QRectF(x0, high, w, low - high), colour);
    } else {
      painter.setPen(gapPen);
      painter.drawLine(QPointF(x0, low), QPointF(x1, low));
    }
  }
  painter.restore();
  QPen frame(QColor(0xc8, 0xcf, 0xd8), 1);
  frame.setCosmetic(true);
  painter.setPen(frame);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(track);
}

QList<SignalView::AxisLabel> SignalView::axisLabels() const {
  QList<AxisLabel> labels;
  const QRectF axis = axisRect();
  const QFontMetricsF metrics(font());
  const double labelWidth = metrics.horizontalAdvance(QStringLiteral("000.000 ms")) * 1.3;
  const double usPerPixel = spanUs_ / std::max(1.0, axis.width());
  const double step = NiceStep(labelWidth * usPerPixel);
  const double first = std::ceil(startUs_ / step) * step;
  const double top = axis.top() + axis.height() * 0.3;
  for (double t = first; t <= startUs_ + spanUs_; t += step) {
    const double x = xOfTime(t);
    if (x < axis.left() - 0.5 || x > axis.right() + 0.5) continue;
    const QString text = TimeLabel(t, step);
    const double w = metrics.horizontalAdvance(text);
    QRectF rect(x + 2, top, w, metrics.height());
    if (rect.right() > width()) {
      // Too near the right edge: left of its tick, unless it would run into
      // the label before it; then it is left out.
      rect.moveRight(x - 2);
      if (!labels.isEmpty() && rect.left() < labels.back().rect.right() + 4) continue;
    }
    labels.push_back({rect, text});
  }
  return labels;
}

void SignalView::drawAxis(QPainter& painter) const {
  const QRectF axis = axisRect();
  const QFontMetricsF metrics(font());
  const double labelWidth = metrics.horizontalAdvance(QStringLiteral("000.000 ms")) * 1.3;
  const double usPerPixel = spanUs_ / std::max(1.0, axis.width());
  const double step = NiceStep(labelWidth * usPerPixel);
  QPen pen(palette().color(QPalette::WindowText), 1);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.drawLine(QPointF(axis.left(), axis.top()), QPointF(axis.right(), axis.top()));
  const double first = std::ceil(startUs_ / step) * step;
  for (double t = first; t <= startUs_ + spanUs_; t += step) {
    const double x = xOfTime(t);
    if (x < axis.left() - 0.5 || x > axis.right() + 0.5) continue;
    painter.drawLine(QPointF(x, axis.top()), QPointF(x, axis.top() + axis.height() * 0.3));
  }
  for (const AxisLabel& label : axisLabels())
    painter.drawText(QPointF(label.rect.left(), label.rect.top() + metrics.ascent()), label.text);
}

QString SignalView::cursorText() const {
  if (cursor_.x() < plotLeft() || cursor_.x() > plotRight()) return {};
  const QRectF learned = learnedTrackRect();
  const QRectF synth = synthTrackRect();
  // The track under the pointer (the learned one from the header down to it).
  const bool overSynth = showsSynthTrack() && cursor_.y() >= learned.bottom() &&
                         cursor_.y() <= synth.bottom() + lineHeight() * 0.2;
  if (!overSynth && (cursor_.y() < headerRect().bottom() || cursor_.y() > learned.bottom()))
    return {};
  const editor::PartedSignal& signal = overSynth ? data_.synthesised : data_.learned;
  const double at = timeOfX(cursor_.x());
  if (signal.empty() || at < 0) return {};
  // To the microsecond, in ms on a view of milliseconds.
  const QString time = spanUs_ >= 5000 ? QStringLiteral("%1 ms").arg(at / 1000.0, 0, 'f', 3)
                                       : QStringLiteral("%1 µs").arg(std::round(at), 0, 'f', 0);
  double t = 0;
  for (std::size_t i = 0; i < signal.durationsUs.size(); ++i) {
    const double d = std::abs(static_cast<double>(signal.durationsUs[i]));
    if (at < t + d) {
      const QString& text = signal.durationsUs[i] > 0 ? cursorMarkText_ : cursorGapText_;
      return text.arg(time).arg(static_cast<qint64>(d)).arg(i + 1);
    }
    t += d;
  }
  return {};
}

void SignalView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.setPen(palette().color(QPalette::Text));
  const QFontMetricsF metrics(font());

  if (data_.learned.empty() && data_.synthesised.empty()) {
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextWordWrap, noSignalText_);
    return;
  }

  // Header: the key and its protocol; the legend of the parts on the right.
  const QRectF header = headerRect();
  QFont bold = font();
  bold.setBold(true);
  painter.setFont(bold);
  QString title = QString::fromStdString(data_.keyName);
  // The key's protocol, or that none matched.
  const QString protocol = !data_.protocolText.empty()
                               ? QString::fromStdString(data_.protocolText)
                               : (data_.synthesised.empty() ? noProtocolText_ : QString());
  if (!protocol.isEmpty())
    title += (title.isEmpty() ? QString() : QStringLiteral("   ")) + protocol;
  painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, title);
  painter.setFont(font());
  double legendX = header.right();
  const double box = metrics.height() * 0.7;
  const std::pair<SignalPart, QString> legend[] = {{SignalPart::kTail, tailLegend_},
                                                   {SignalPart::kRepeat, repeatLegend_},
                                                   {SignalPart::kOnce, onceLegend_}};
  for (const auto& [part, name] : legend) {
    const double w = metrics.horizontalAdvance(name);
    legendX -= w;
    painter.drawText(QPointF(legendX, header.center().y() + metrics.ascent() / 2 - 1), name);
    legendX -= box + 4;
    painter.fillRect(QRectF(legendX, header.center().y() - box / 2, box, box), PartColour(part));
    legendX -= metrics.height() * 0.8;
  }

  auto caption = [&](const QRectF& track, const QString& text, const QString& extra) {
    const QPointF at(track.left(), track.top() - metrics.descent() - 2);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(at, extra.isEmpty() ? text : text + QStringLiteral("  (") + extra + ')');
  };
  const QRectF learned = learnedTrackRect();
  const QRectF synth = synthTrackRect();
  caption(learned, learnedCaption_,
          data_.carrierHz > 0 ? QStringLiteral("%1 kHz").arg(data_.carrierHz / 1000.0, 0, 'f', 1)
                              : QString());
  drawTrack(painter, learned, data_.learned, false);
  if (showsSynthTrack()) {
    caption(synth, synthCaption_,
            data_.synthesisedCarrierHz > 0
                ? QStringLiteral("%1 kHz").arg(data_.synthesisedCarrierHz / 1000.0, 0, 'f', 1)
                : QString());
    drawTrack(painter, synth, data_.synthesised, true);
  }
  drawAxis(painter);

  // The read-out of the pointer, on the right of the learned track's caption
  // line, with a line through the tracks at the pointer.
  if (const QString readOut = cursorText(); !readOut.isEmpty()) {
    QPen line(palette().color(QPalette::Highlight), 1, Qt::DotLine);
    line.setCosmetic(true);
    painter.setPen(line);
    painter.drawLine(QPointF(cursor_.x(), learned.top()),
                     QPointF(cursor_.x(), (showsSynthTrack() ? synth : learned).bottom()));
    painter.setPen(palette().color(QPalette::Text));
    const QRectF lineRect(plotLeft(), learned.top() - metrics.height() - 2,
                          plotRight() - plotLeft(), metrics.height());
    painter.fillRect(
        QRectF(lineRect.right() - metrics.horizontalAdvance(readOut) - 6, lineRect.top(),
               metrics.horizontalAdvance(readOut) + 6, lineRect.height()),
        palette().color(QPalette::Base));
    painter.drawText(lineRect, Qt::AlignRight | Qt::AlignVCenter, readOut);
  }

  const QStringList lines = notes();
  if (!lines.isEmpty()) {
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(notesRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     lines.join(QLatin1Char('\n')));
  }
  if (hasFocus()) {
    QPen focus(palette().color(QPalette::Highlight), 1, Qt::DotLine);
    focus.setCosmetic(true);
    painter.setPen(focus);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

void SignalView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) {
    event->ignore();
    return;
  }
  zoomAt(std::pow(kWheelStep, notches), event->position().x());
  event->accept();
}

void SignalView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragging_ = true;
    dragStartX_ = event->position().x();
    dragStartUs_ = startUs_;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void SignalView::mouseMoveEvent(QMouseEvent* event) {
  cursor_ = event->position();
  update();
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  const double usPerPixel = spanUs_ / std::max(1.0, plotRight() - plotLeft());
  setView(dragStartUs_ - (event->position().x() - dragStartX_) * usPerPixel, spanUs_);
}

void SignalView::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton) {
    dragging_ = false;
    unsetCursor();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void SignalView::leaveEvent(QEvent* event) {
  cursor_ = QPointF(-1, -1);
  update();
  QWidget::leaveEvent(event);
}

void SignalView::mouseDoubleClickEvent(QMouseEvent*) {
  fitAll();
}

void SignalView::keyPressEvent(QKeyEvent* event) {
  const double centre = (plotLeft() + plotRight()) / 2;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      zoomAt(kWheelStep, centre);
      break;
    case Qt::Key_Minus:
      zoomAt(1 / kWheelStep, centre);
      break;
    case Qt::Key_Left:
      setView(startUs_ - spanUs_ / 10, spanUs_);
      break;
    case Qt::Key_Right:
      setView(startUs_ + spanUs_ / 10, spanUs_);
      break;
    case Qt::Key_Home:
      fitAll();
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

bool SignalView::exportPng(const QString& file) {
  const QPixmap picture = grab();
  return !picture.isNull() && picture.save(file, "PNG");
}

bool SignalView::exportPronto(const QString& file) const {
  if (data_.prontoText.empty()) return false;
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  out.write(QByteArray::fromStdString(data_.prontoText));
  out.write("\n");
  return out.commit();
}

void SignalView::savePngAs() {
  const QString file = QFileDialog::getSaveFileName(this, pngAction_->text(), QString(),
                                                    QStringLiteral("PNG (*.png)"));
  if (!file.isEmpty() && !exportPng(file)) {
    QMessageBox::warning(this, pngAction_->text(), tr("%1 could not be written.").arg(file));
  }
}

void SignalView::saveProntoAs() {
  const QString file = QFileDialog::getSaveFileName(this, prontoAction_->text(), QString(),
                                                    QStringLiteral("Pronto (*.txt)"));
  if (!file.isEmpty() && !exportPronto(file)) {
    QMessageBox::warning(this, prontoAction_->text(), tr("%1 could not be written.").arg(file));
  }
}

}  // namespace rct::ui
