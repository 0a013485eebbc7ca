#pragma once
// The about window: the picture, the title with the program's version, the
// date of the installed data ("Data update to:" day/month/year), the maker's
// web page and e-mail address (clicking opens them with the desktop's
// handlers), and the licence. Esc closes it.

#include <QDialog>
#include <QString>
#include <QUrl>

#include "app/settings.h"

class QLabel;

namespace rct::ui {

class Translator;

// The data date as the window shows it: "y-m-d" in exactly three parts
// becomes "d/m/y"; anything else is shown as it is.
QString DataDateText(const QString& date);

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 644;
  static constexpr int kClientHeight = 220;
  static constexpr const char* kDefaultDataDate = "2010-03-15";
  static constexpr const char* kLicence = "GPL-3.0-or-later";

  AboutDialog(const app::Settings& settings, Translator& translator, QWidget* parent = nullptr);

  QUrl webUrl() const { return webUrl_; }
  QUrl mailUrl() const { return mailUrl_; }

 Q_SIGNALS:
  // Emitted before the desktop's handler is asked to open the address.
  void linkOpened(const QUrl& url);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeLabels();

  QLabel* picture_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* dateCaption_ = nullptr;
  QLabel* date_ = nullptr;
  QLabel* web_ = nullptr;
  QLabel* mail_ = nullptr;
  QLabel* licence_ = nullptr;
  QUrl webUrl_;
  QUrl mailUrl_;
};

}  // namespace rct::ui
