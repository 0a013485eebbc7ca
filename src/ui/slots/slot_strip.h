#pragma once
// The four device slots of the main window: for each slot a caption label
// (yellow device name), brand and model labels (white, right-aligned), the
// code field (green, blue or red text; yellow background on the current slot)
// and the slot button, plus the model-grid pop-up item "-->" of the slot.
// Everything shown comes from the editor's slot views; what the user types or
// clicks goes to the controller.

#include <QObject>
#include <array>

class QAction;
class QLabel;
class QLineEdit;
class QWidget;

namespace rct::ui {

class EditorController;
class VtSpButton;

class SlotStrip : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSlots = 4;
  static constexpr int kLeft = 24;
  static constexpr int kPitch = 122;
  static constexpr int kWidth = 110;
  static constexpr int kCodeFieldTop = 168;
  static constexpr int kButtonTop = 202;
  static constexpr int kButtonHeight = 32;

  // Creates the controls as children of `panel` (the main window's client area).
  SlotStrip(EditorController& controller, QWidget* panel);

  QLineEdit* codeField(int slot) const { return codeFields_[static_cast<std::size_t>(slot)]; }
  VtSpButton* slotButton(int slot) const { return buttons_[static_cast<std::size_t>(slot)]; }
  QLabel* captionLabel(int slot) const { return captions_[static_cast<std::size_t>(slot)]; }
  QLabel* brandLabel(int slot) const { return brands_[static_cast<std::size_t>(slot)]; }
  QLabel* modelLabel(int slot) const { return models_[static_cast<std::size_t>(slot)]; }
  QAction* popupItem(int slot) const { return popupItems_[static_cast<std::size_t>(slot)]; }

  // Draws the editor's slot views.
  void refresh();
  // Tools and learning place the buttons at different heights; the code
  // fields and labels are hidden where the mode does not show them.
  void setButtonTop(int top);
  void setFieldsVisible(bool visible);
  void setLabelsVisible(bool visible);
  void setButtonsVisible(bool visible);

 Q_SIGNALS:
  // A pop-up item chose the model-grid row for `slot`.
  void popupChosen(int slot);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  EditorController& controller_;
  std::array<QLabel*, kSlots> captions_{};
  std::array<QLabel*, kSlots> brands_{};
  std::array<QLabel*, kSlots> models_{};
  std::array<QLineEdit*, kSlots> codeFields_{};
  std::array<VtSpButton*, kSlots> buttons_{};
  std::array<QAction*, kSlots> popupItems_{};
};

}  // namespace rct::ui
