#pragma once
// A temporary application folder with the program's language files, for the
// window tests of translations and dialogs.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/app_paths.h"
#include "app/language.h"
#include "app/settings.h"
#include "ui/translation/form_translator.h"

struct LangFolder {
  QTemporaryDir dir;
  rct::app::AppPaths paths{std::filesystem::path(dir.path().toStdString())};
  rct::app::LanguageTables tables{paths};
  rct::app::Settings settings{paths};
  std::unique_ptr<rct::ui::Translator> translator;

  LangFolder() {
    QDir(dir.path()).mkpath(QStringLiteral("Data"));
    for (const char* name : {"Language.sil", "Language.ini"}) {
      const QString from = QStringLiteral(RCT_SOURCE_DIR "/data/lang/") + QLatin1String(name);
      const QString to = dir.path() + QStringLiteral("/Data/") + QLatin1String(name);
      if (!QFile::copy(from, to)) qFatal("cannot copy %s", qPrintable(from));
    }
    translator = std::make_unique<rct::ui::Translator>(tables);
  }
  QString file(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }
  QByteArray configBytes() const {
    QFile f(file(QStringLiteral("config.ini")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};
