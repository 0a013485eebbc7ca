#include "ui/widgets/vt_sp_button.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>

#include "ui/art/art.h"

namespace rct::ui {

namespace {
constexpr int kGlyphSymbolWidth = 30;

// The glyph stretched to the button; greyed when disabled.
QPixmap FacePixmap(QSize size, qreal ratio, bool down, bool enabled) {
  QPixmap face =
      art::Render(down ? art::Picture::kButtonPressed : art::Picture::kButtonNormal, size, ratio);
  if (enabled) return face;
  QImage grey = face.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      const int g = qGray(line[x]) / 2 + 90;
      line[x] = qRgba(g, g, g, qAlpha(line[x]));
    }
  }
  QPixmap out = QPixmap::fromImage(grey);
  out.setDevicePixelRatio(ratio);
  return out;
}

// The symbol in the glyph's left part, drawn in a box about 24 pixels wide.
void DrawSymbol(QPainter& painter, const QRectF& box, VtSpButton::Symbol symbol, bool enabled) {
  if (symbol == VtSpButton::Symbol::None) return;
  const QColor ink = enabled ? QColor(0xf4, 0xb4, 0x00) : QColor(0xc0, 0xc0, 0xc0);
  const qreal side = std::min(box.width(), box.height());
  const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  painter.save();
  painter.setPen(
      QPen(ink, std::max<qreal>(1.5, side / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  const qreal u = side / 12;  // one twelfth of the box
  const QPointF o = r.topLeft();
  auto at = [&](qreal x, qreal y) { return o + QPointF(x * u, y * u); };
  switch (symbol) {
    case VtSpButton::Symbol::Tv:  // a screen on a stand
      painter.drawRoundedRect(QRectF(at(1, 2), at(11, 9)), u, u);
      painter.drawLine(at(4, 11), at(8, 11));
      break;
    case VtSpButton::Symbol::Vcr:  // a disc
      painter.drawEllipse(QRectF(at(1.5, 1.5), at(10.5, 10.5)));
      painter.drawEllipse(QRectF(at(5, 5), at(7, 7)));
      break;
    case VtSpButton::Symbol::Sat:  // a dish
      painter.drawArc(QRectF(at(1, 1), at(11, 11)), 200 * 16, 160 * 16);
      painter.drawLine(at(6, 6), at(9, 3));
      painter.drawLine(at(6, 6), at(6, 11));
      break;
    case VtSpButton::Symbol::Aux:  // a plug
      painter.drawRect(QRectF(at(3, 4), at(9, 9)));
      painter.drawLine(at(5, 1), at(5, 4));
      painter.drawLine(at(7, 1), at(7, 4));
      painter.drawLine(at(6, 9), at(6, 11.5));
      break;
    case VtSpButton::Symbol::Identify:  // an arrow into a tray
      painter.drawLine(at(6, 1), at(6, 8));
      painter.drawPolyline(QPolygonF({at(3, 5.5), at(6, 8.5), at(9, 5.5)}));
      painter.drawPolyline(QPolygonF({at(1.5, 8), at(1.5, 11), at(10.5, 11), at(10.5, 8)}));
      break;
    case VtSpButton::Symbol::Program:  // an arrow out of a tray
      painter.drawLine(at(6, 8.5), at(6, 1.5));
      painter.drawPolyline(QPolygonF({at(3, 4.5), at(6, 1.5), at(9, 4.5)}));
      painter.drawPolyline(QPolygonF({at(1.5, 8), at(1.5, 11), at(10.5, 11), at(10.5, 8)}));
      break;
    case VtSpButton::Symbol::Search:  // a magnifier
      painter.drawEllipse(QRectF(at(1.5, 1.5), at(8, 8)));
      painter.drawLine(at(7.5, 7.5), at(11, 11));
      break;
    case VtSpButton::Symbol::Reset:  // a turning arrow
      painter.drawArc(QRectF(at(1.5, 1.5), at(10.5, 10.5)), 60 * 16, 280 * 16);
      painter.drawPolyline(QPolygonF({at(8.5, 0.8), at(8.5, 3.2), at(11, 3.2)}));
      break;
    case VtSpButton::Symbol::None:
      break;
  }
  painter.restore();
}
}  // namespace

VtSpButton::VtSpButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
}

VtSpButton::VtSpButton(const QString& caption, Symbol symbol, QWidget* parent)
    : VtSpButton(parent) {
  symbol_ = symbol;
  setText(caption);
}

void VtSpButton::setKind(Kind kind) {
  if (kind_ == kind) return;
  kind_ = kind;
  update();
}

void VtSpButton::setSymbol(Symbol symbol) {
  if (symbol_ == symbol) return;
  symbol_ = symbol;
  update();
}

QSize VtSpButton::sizeHint() const {
  return {100, 30};
}
QSize VtSpButton::minimumSizeHint() const {
  return {40, 20};
}

QPoint VtSpButton::CaptionOrigin(int buttonWidth, int buttonHeight, int textWidth, int letterHeight,
                                 Kind kind, bool down) {
  int x = kind == Kind::Normal
              ? kGlyphSymbolWidth + (buttonWidth - kGlyphSymbolWidth - textWidth) / 2
              : (buttonWidth - textWidth) / 2;
  int y = (buttonHeight - letterHeight) / 2;
  if (down) {
    ++x;
    ++y;
  }
  return {x, y};
}

VtSpButton::CaptionFit VtSpButton::FitCaption(const QFont& font, const QString& caption,
                                              int buttonWidth, Kind kind) {
  constexpr int kMargin = 4;
  const int besideSymbol =
      buttonWidth - (kind == Kind::Normal ? kGlyphSymbolWidth : kMargin) - kMargin;
  const int whole = buttonWidth - 2 * kMargin;
  auto scaled = [&font](double scale) {
    QFont f = font;
    if (f.pointSizeF() > 0) {
      f.setPointSizeF(f.pointSizeF() * scale);
    } else {
      f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * scale)));
    }
    return f;
  };
  auto width = [&caption](const QFont& f) { return QFontMetrics(f).horizontalAdvance(caption); };
  CaptionFit fit{font, caption, true};
  if (width(font) <= besideSymbol) return fit;
  // Steps of 5 % down to the smallest font that stays readable.
  for (double scale = 0.95; scale >= kMinCaptionScale - 1e-9; scale -= 0.05) {
    fit.font = scaled(scale);
    if (width(fit.font) <= besideSymbol) return fit;
  }
  if (kind != Kind::Normal) {
    fit.text = QFontMetrics(fit.font).elidedText(caption, Qt::ElideRight, besideSymbol);
    return fit;
  }
  fit.symbol = false;
  for (double scale = 1.0; scale >= kMinCaptionScale - 1e-9; scale -= 0.05) {
    fit.font = scaled(scale);
    if (width(fit.font) <= whole) return fit;
  }
  fit.text = QFontMetrics(fit.font).elidedText(caption, Qt::ElideRight, whole);
  return fit;
}

void VtSpButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool down = isDown() || (isCheckable() && isChecked());
  const QPixmap face = FacePixmap(size(), devicePixelRatioF(), down, isEnabled());
  painter.drawPixmap(rect(), face);
  const QString caption = QString(text()).remove(QLatin1Char('&'));
  const CaptionFit fit = FitCaption(font(), caption, width(), kind_);
  if (kind_ == Kind::Normal && fit.symbol) {
    QRectF symbolBox(3, 3, kGlyphSymbolWidth - 6, height() - 6);
    if (down) symbolBox.translate(1, 1);
    DrawSymbol(painter, symbolBox, symbol_, isEnabled());
  }
  if (hasFocus()) {
    QPen focus(QColor(0xf4, 0xb4, 0x00), 1, Qt::DotLine);
    painter.setPen(focus);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);
  }
  // The caption over the glyph, on a transparent brush, in the button's font.
  painter.setFont(fit.font);
  painter.setPen(isEnabled() ? QColor(Qt::white) : QColor(0xb0, 0xb8, 0xc2));
  const QFontMetrics metrics(fit.font);
  // The text cell's height (ascent + descent), as the design's "height of
  // the text A"; the caption is drawn with its cell's top at the origin.
  const QPoint origin = CaptionOrigin(width(), height(), metrics.horizontalAdvance(fit.text),
                                      metrics.height(), fit.symbol ? kind_ : Kind::NoTitle, down);
  painter.drawText(origin.x(), origin.y() + metrics.ascent(), fit.text);
}

}  // namespace rct::ui
