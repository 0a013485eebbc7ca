#pragma once
// The remote-information dialog: device type, brand and model of the current
// slot before it is saved to a file, added to the own database or uploaded.
// The edits take at most 20 characters; the slot keeps 8 (device type),
// 16 (brand) and 16 (model) bytes of them. "&Ok" refuses a missing device
// type, brand or model with messages 11, 12 and 13 (caption message 10) and
// keeps the dialog open.

#include <QDialog>
#include <QStringList>
#include <string>

class QComboBox;
class QLineEdit;

namespace rct::editor {
struct RemoteInfo;
}

namespace rct::ui {

class Translator;

class RemoteInfoDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 246;
  static constexpr int kClientHeight = 240;
  static constexpr int kEditLength = 20;
  static constexpr std::size_t kStoredDeviceType = 8;
  static constexpr std::size_t kStoredBrand = 16;
  static constexpr std::size_t kStoredModel = 16;

  // `codePage`: the code page the slot's texts are stored in.
  RemoteInfoDialog(Translator& translator, std::string codePage, QWidget* parent = nullptr);

  // The device-type names of the type filter, none selected.
  void setDeviceTypes(const QStringList& names);
  // Selects the entry with exactly this text, when there is one.
  void selectDeviceType(const QString& name);
  void setBrand(const QString& brand);
  void setModel(const QString& model);

  QString deviceType() const;
  QString brand() const;
  QString model() const;
  // The texts as the slot stores them: in its code page, cut to 8/16/16 bytes.
  editor::RemoteInfo info() const;

  void accept() override;

 Q_SIGNALS:
  // A field is missing: the message shown (for tests and the hint line).
  void refused(int message);

 private:
  Translator& translator_;
  std::string codePage_;
  QComboBox* device_ = nullptr;
  QLineEdit* brand_ = nullptr;
  QLineEdit* model_ = nullptr;
};

}  // namespace rct::ui
