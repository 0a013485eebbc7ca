#pragma once
// The Edit menu of the main window: undo and redo of the remote being edited,
// the key commands beside Move up / Move down / Delete (copy, paste, a code
// entered by hand, learning a key again), Verify after Program, and the
// simulated remote's key press. The editor decides what each does and when
// it is enabled; this only asks the user for the texts some of them need.

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace rct::ui {

class EditorController;
class Translator;

class EditMenu : public QObject {
  Q_OBJECT
 public:
  EditMenu(EditorController& controller, Translator& translator, QWidget* window);

  QAction* undo = nullptr;
  QAction* redo = nullptr;
  QAction* copyKey = nullptr;
  QAction* pasteKey = nullptr;
  QAction* keyCode = nullptr;
  QAction* relearn = nullptr;
  QAction* verify = nullptr;
  QAction* simulateKeyPress = nullptr;  // visible with the simulated remote only

  QMenu* menu() const { return menu_; }
  // Puts the menu into `bar` before its menu `before` (at the end when null).
  void addTo(QMenuBar* bar, QAction* before);
  // The editor's enabling rules, now.
  void applyEnabling();

  // As the user answers the prompts (tests call these directly).
  bool enterKeyCode(const QString& text);
  bool simulate(const QString& press);

 Q_SIGNALS:
  // Verify chosen: the window reads the remote back for the editor to compare.
  void verifyRequested();

 private:
  QAction* make(const char* objectName, const QString& text);
  void askKeyCode();
  void askKeyPress();
  QString windowText(const char* key, const QString& english) const;

  EditorController& controller_;
  Translator& translator_;
  QWidget* window_;
  QMenu* menu_ = nullptr;
  QString lastPress_ = QStringLiteral("random");
};

}  // namespace rct::ui
