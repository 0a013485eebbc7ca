#pragma once
// The owner-drawn button of the main window (slot buttons, Identify, Program,
// Search, Reset): a two-state glyph (normal, pressed) with the caption drawn
// over it. A normal button keeps its left 30 pixels for the glyph's symbol
// and centres the caption in the rest; a button without title centres the
// caption over the whole width. While the button is held down the caption
// moves one pixel right and down. A disabled button draws its glyph greyed.
//
// The caption is the button's text(): translations set it through "Caption"
// (or "NewCaption"), and it is also the accessible name unless one is set.

#include <QAbstractButton>
#include <QFont>
#include <QPoint>
#include <QString>

namespace rct::ui {

class VtSpButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString NewCaption READ text WRITE setText)
  Q_PROPERTY(Kind VBtnKind READ kind WRITE setKind)
  Q_PROPERTY(Symbol symbol READ symbol WRITE setSymbol)

 public:
  enum class Kind { Normal, NoTitle };  // vbtNomal, vbtNoTitle
  Q_ENUM(Kind)
  // The symbol drawn in the glyph's left part.
  enum class Symbol { None, Tv, Vcr, Sat, Aux, Identify, Program, Search, Reset };
  Q_ENUM(Symbol)

  explicit VtSpButton(QWidget* parent = nullptr);
  VtSpButton(const QString& caption, Symbol symbol, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  void setKind(Kind kind);
  Symbol symbol() const { return symbol_; }
  void setSymbol(Symbol symbol);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Where the caption's text starts (left, top of the text box) for a button
  // of `buttonWidth` × `buttonHeight`, a caption `textWidth` wide and a
  // letter "A" `letterHeight` high.
  static QPoint CaptionOrigin(int buttonWidth, int buttonHeight, int textWidth, int letterHeight,
                              Kind kind, bool down);

  // How a caption is fitted into a button `buttonWidth` wide: beside the
  // symbol in the button's font when it fits there, else in a font down to
  // kMinCaptionScale of it; a caption that still does not fit takes the
  // symbol's room too (the symbol is left out), and is elided as a last resort.
  static constexpr double kMinCaptionScale = 0.8;
  struct CaptionFit {
    QFont font;
    QString text;
    bool symbol = true;
  };
  static CaptionFit FitCaption(const QFont& font, const QString& caption, int buttonWidth,
                               Kind kind);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_ = Kind::Normal;
  Symbol symbol_ = Symbol::None;
};

}  // namespace rct::ui
