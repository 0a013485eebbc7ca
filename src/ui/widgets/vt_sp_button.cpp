#include "ui/widgets/vt_sp_button.h"

#include <QPainter>

namespace rct::ui {

namespace {
constexpr int kGlyphSymbolWidth = 30;
}

VtSpButton::VtSpButton(QWidget* parent) : QAbstractButton(parent) {}

VtSpButton::VtSpButton(const QString& caption, Symbol symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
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

void VtSpButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), isDown() ? palette().dark() : palette().button());
  const QFontMetrics metrics(font());
  const QPoint origin = CaptionOrigin(width(), height(), metrics.horizontalAdvance(text()),
                                      metrics.height(), kind_, isDown());
  painter.drawText(origin.x(), origin.y() + metrics.ascent(), text());
}

}  // namespace rct::ui
