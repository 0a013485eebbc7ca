#include "ui/translation/form_translator.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "app/text_codec.h"

namespace rct::ui {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

template <typename Int>
bool ParseDecimal(std::string_view text, Int& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QObject* FindComponent(QWidget* window, std::string_view name) {
  const QString wanted = ToQString(name);
  const QList<QObject*> all = window->findChildren<QObject*>();
  for (QObject* object : all) {
    if (object->objectName() == wanted) return object;
  }
  // Component names compare without regard to letter case, as the files do.
  for (QObject* object : all) {
    if (object->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return object;
  }
  return nullptr;
}

bool SetCaption(QObject* object, bool isWindow, const QString& text) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (isWindow && widget != nullptr) {
    widget->setWindowTitle(text);
    return true;
  }
  if (auto* label = qobject_cast<QLabel*>(object)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
    group->setTitle(text);
  } else if (auto* menu = qobject_cast<QMenu*>(object)) {
    menu->setTitle(text);
  } else if (auto* action = qobject_cast<QAction*>(object)) {
    action->setText(text);
  } else if (widget != nullptr && widget->isWindow()) {
    widget->setWindowTitle(text);
  } else {
    return false;
  }
  return true;
}

bool SetItems(QObject* object, const QString& value) {
  const std::vector<std::string> split = app::SplitItemList(value.toStdString());
  QStringList items;
  for (const std::string& item : split) items << ToQString(item);
  if (auto* combo = qobject_cast<QComboBox*>(object)) {
    const int selected = combo->currentIndex();
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(selected < combo->count() ? selected : -1);
    return true;
  }
  if (auto* list = qobject_cast<QListWidget*>(object)) {
    const int selected = list->currentRow();
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItems(items);
    if (selected < list->count()) list->setCurrentRow(selected);
    return true;
  }
  const int index = object->metaObject()->indexOfProperty("Items");
  if (index >= 0 &&
      object->metaObject()->property(index).metaType().id() == QMetaType::QStringList) {
    return object->setProperty("Items", items);
  }
  return false;
}

bool SetText(QObject* object, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(object)) {
    edit->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(object)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    button->setText(text);
  } else {
    return false;
  }
  return true;
}

bool SetGeometry(QObject* object, std::string_view name, std::string_view value) {
  auto* widget = qobject_cast<QWidget*>(object);
  int number = 0;
  if (widget == nullptr || !ParseDecimal(value, number)) return false;
  if (SameName(name, "Left")) {
    widget->move(number, widget->y());
  } else if (SameName(name, "Top")) {
    widget->move(widget->x(), number);
  } else if (SameName(name, "Width")) {
    widget->resize(number, widget->height());
  } else {
    widget->resize(widget->width(), number);
  }
  return true;
}

bool SetGeneric(QObject* object, std::string_view name, std::string_view value) {
  const QMetaObject* meta = object->metaObject();
  std::string property(name);
  int index = meta->indexOfProperty(property.c_str());
  if (index < 0 && !property.empty()) {
    property[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(property[0])));
    index = meta->indexOfProperty(property.c_str());
  }
  if (index < 0) return false;
  const QMetaProperty meta_property = meta->property(index);
  if (!meta_property.isWritable()) return false;
  switch (meta_property.metaType().id()) {
    case QMetaType::Int: {
      int number = 0;
      return ParseDecimal(value, number) && meta_property.write(object, number);
    }
    case QMetaType::LongLong: {
      qint64 number = 0;
      return ParseDecimal(value, number) && meta_property.write(object, number);
    }
    case QMetaType::QString:
      return meta_property.write(object, ToQString(value));
    default:
      return false;
  }
}

bool ApplyProperty(QObject* object, bool isWindow, std::string_view name, std::string_view value) {
  const QString text = ToQString(value);
  switch (PropertyTable(name)) {
    case PropertyTarget::kCaption:
      return SetCaption(object, isWindow, text);
    case PropertyTarget::kToolTip:
      if (auto* widget = qobject_cast<QWidget*>(object)) {
        widget->setToolTip(text);
        return true;
      }
      if (auto* action = qobject_cast<QAction*>(object)) {
        action->setToolTip(text);
        return true;
      }
      return false;
    case PropertyTarget::kItems:
      return !isWindow && SetItems(object, text);
    case PropertyTarget::kText:
      return SetText(object, text);
    case PropertyTarget::kGeometry:
      return SetGeometry(object, name, value);
    case PropertyTarget::kGeneric:
      return SetGeneric(object, name, value);
  }
  return false;
}

void SetFontName(QWidget* window, const QString& family) {
  QFont font = window->font();
  font.setFamilies({family});
  window->setFont(font);
  // Components that inherit the window's font follow it; those with a font of
  // their own get the name too.
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (!child->testAttribute(Qt::WA_SetFont)) continue;
    QFont own = child->font();
    own.setFamilies({family});
    child->setFont(own);
  }
}

}  // namespace

PropertyTarget PropertyTable(std::string_view designName) {
  if (SameName(designName, "Caption")) return PropertyTarget::kCaption;
  if (SameName(designName, "Hint")) return PropertyTarget::kToolTip;
  if (SameName(designName, "Items")) return PropertyTarget::kItems;
  if (SameName(designName, "Text")) return PropertyTarget::kText;
  if (SameName(designName, "Left") || SameName(designName, "Top") ||
      SameName(designName, "Width") || SameName(designName, "Height")) {
    return PropertyTarget::kGeometry;
  }
  return PropertyTarget::kGeneric;
}

int ApplyWindowEntries(QWidget* window, const std::vector<app::WindowEntry>& entries) {
  if (window == nullptr) return 0;
  int applied = 0;
  for (const app::WindowEntry& entry : entries) {
    if (entry.value.empty()) continue;
    bool changed = false;
    switch (entry.kind) {
      case app::WindowEntryKind::kWindowProperty:
        changed = ApplyProperty(window, true, entry.property, entry.value);
        break;
      case app::WindowEntryKind::kComponentProperty:
        if (QObject* component = FindComponent(window, entry.component)) {
          changed = ApplyProperty(component, false, entry.property, entry.value);
        }
        break;
      case app::WindowEntryKind::kFontName:
        SetFontName(window, ToQString(entry.value));
        changed = true;
        break;
      case app::WindowEntryKind::kFontSize: {
        int size = 0;
        if (ParseDecimal(std::string_view(entry.value), size) && size > 0) {
          QFont font = window->font();
          font.setPointSize(size);
          window->setFont(font);
          changed = true;
        }
        break;
      }
    }
    if (changed) ++applied;
  }
  return applied;
}

Translator::Translator(app::LanguageTables& tables, QObject* parent)
    : QObject(parent), tables_(tables) {}

void Translator::setLanguage(int language) {
  if (language == tables_.CurrentLanguage()) return;
  tables_.SetCurrentLanguage(language);
  std::erase_if(attached_, [](const Attached& a) { return a.window.isNull(); });
  for (const Attached& a : attached_) translate(a.window, a.name);
  Q_EMIT languageChanged(language);
}

void Translator::translate(QWidget* window, std::string_view windowName) const {
  if (window == nullptr) return;
  const int language = tables_.CurrentLanguage();
  std::vector<app::WindowEntry> entries = tables_.WindowSection(language - 1, windowName);
  const app::text::AnsiCodec codec(tables_.CodePageOf(language));
  for (app::WindowEntry& entry : entries) entry.value = codec.FromAnsi(entry.value);
  ApplyWindowEntries(window, entries);
}

void Translator::attach(QWidget* window, std::string_view windowName) {
  if (window == nullptr) return;
  translate(window, windowName);
  std::erase_if(attached_,
                [window](const Attached& a) { return a.window.isNull() || a.window == window; });
  attached_.push_back({window, std::string(windowName)});
}

QString Translator::windowText(std::string_view windowName, std::string_view property,
                               const QString& fallback) const {
  const int language = tables_.CurrentLanguage();
  for (const app::WindowEntry& entry : tables_.WindowSection(language - 1, windowName)) {
    if (entry.kind != app::WindowEntryKind::kWindowProperty || entry.property != property) continue;
    const app::text::AnsiCodec codec(tables_.CodePageOf(language));
    return QString::fromStdString(codec.FromAnsi(entry.value));
  }
  return fallback;
}

QString Translator::message(int n) const {
  return QString::fromStdString(tables_.MessageTextUtf8(n));
}

QStringList Translator::languageNames() const {
  QStringList names;
  for (const std::string& name : tables_.LanguageNamesUtf8()) names << QString::fromStdString(name);
  return names;
}

}  // namespace rct::ui
