#pragma once
// The configuration dialog: e-mail, internet connection (direct or through a
// proxy), language, the characters left out of search keys, automatic search
// with its delay, search by type.
//
// It reads the settings when it is created. "Ok" writes them in one rewrite
// of config.ini (email, direct, proxySvr, proxtPort, lang, ignore,
// AutoSearch, autotime, stype) and closes; "Cancel" writes nothing. Either
// way the main window takes the auto-search flag, the language and the
// ignored characters from values() afterwards.

#include <QDialog>
#include <system_error>

#include "app/settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace rct::ui {

class Translator;

class ConfigureDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 321;
  static constexpr int kClientHeight = 376;
  static constexpr int kMaxDelay = 10;

  ConfigureDialog(const app::Settings& settings, Translator& translator, QWidget* parent = nullptr);

  // What the controls hold now, in the settings' own form (texts in the
  // code page of the settings, the language 1-based, 0 with no languages).
  app::ConfigValues values() const;
  // The error of the last write (set by "Ok").
  std::error_code writeError() const { return writeError_; }

  void accept() override;

 private:
  void updateEnabling();

  const app::Settings& settings_;
  Translator& translator_;
  std::error_code writeError_;

  QLineEdit* email_ = nullptr;
  QRadioButton* direct_ = nullptr;
  QRadioButton* proxy_ = nullptr;
  QLabel* proxyServerLabel_ = nullptr;
  QLineEdit* proxyServer_ = nullptr;
  QLabel* proxyPortLabel_ = nullptr;
  QLineEdit* proxyPort_ = nullptr;
  QComboBox* language_ = nullptr;
  QLineEdit* ignored_ = nullptr;
  QCheckBox* autoSearch_ = nullptr;
  QSlider* delay_ = nullptr;
  QCheckBox* searchByType_ = nullptr;
};

}  // namespace rct::ui
