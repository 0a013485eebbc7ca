/*
 * Shows a local HTML page in a text browser that fills the whole window; the constructor builds
 * the window and then loads the first page through showFile().
 */
#include "ui/dialogs/help_window.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/translation/form_translator.h"

namespace rct::ui {

HelpWindow::HelpWindow(const QString& file, Translator& translator, QWidget* parent)
    : QDialog(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmHelp"));
  setWindowTitle(QStringLiteral("Help"));
  // Closing deletes the object, so it must be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(true);
  layout->addWidget(browser_);
  resize(720, 640);
  translator.attach(this, "frmHelp");
  showFile(file);
}

void HelpWindow::showFile(const QString& file) {
  // Set before the load, so names relative to the page's folder can be found.
  browser_->setSearchPaths({QFileInfo(file).absolutePath()});
  browser_->setSource(QUrl::fromLocalFile(file));
}

}  // namespace rct::ui
