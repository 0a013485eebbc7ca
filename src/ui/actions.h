#pragma once
// The main window's commands as QActions, their menus and shortcuts, and the
// enabling rules of the editor applied to them whenever the application is
// idle (and at once after each change the controller reports).

#include <QMenu>
#include <QObject>
#include <QPointer>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;

namespace rct::ui {

class EditorController;

class MainActions : public QObject {
  Q_OBJECT
 public:
  MainActions(EditorController& controller, QWidget* window);

  // File
  QAction* addToMyDatabase = nullptr;
  QAction* saveToIrFile = nullptr;
  QAction* openFromIrFile = nullptr;
  QAction* upload = nullptr;
  QAction* importIrFiles = nullptr;  // null when the program cannot import
  QAction* exit = nullptr;
  // Configuration
  QAction* modeTools = nullptr;
  QAction* modeCatalogue = nullptr;
  QAction* modeLearning = nullptr;
  QAction* sysDatabase = nullptr;
  QAction* myDatabase = nullptr;
  QAction* configuration = nullptr;
  // Messages, Update, Help
  QAction* messages = nullptr;
  QAction* update = nullptr;
  QAction* help = nullptr;
  QAction* about = nullptr;
  // Model-grid pop-up and the key grid
  QAction* deleteRemote = nullptr;
  QAction* moveUp = nullptr;
  QAction* moveDown = nullptr;
  QAction* deleteKey = nullptr;
  // Identify and Program as keyboard commands (the buttons click them)
  QAction* identify = nullptr;
  QAction* program = nullptr;

  QMenu* historyMenu() const { return historyMenu_; }
  // File › Recent files: filled by the window when it opens.
  QMenu* recentMenu() const { return recentMenu_; }
  void buildMenus(QMenuBar* bar);
  // Fills the "History" submenu from the editor's history items.
  void rebuildHistory();
  // The enabling rules, now.
  void applyEnabling();

 Q_SIGNALS:
  void historyChosen(int entry);

 private:
  QAction* make(const char* objectName, const QString& text);

  EditorController& controller_;
  QWidget* window_;
  QActionGroup* modes_ = nullptr;
  QActionGroup* sources_ = nullptr;
  QPointer<QMenu> historyMenu_;
  QPointer<QMenu> recentMenu_;
};

}  // namespace rct::ui
