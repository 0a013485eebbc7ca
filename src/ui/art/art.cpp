#include "ui/art/art.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <array>
#include <string>

#include "app/app_paths.h"

static void InitArtResources() {
  Q_INIT_RESOURCE(art);
}

namespace rct::ui::art {

namespace {

struct Entry {
  const char* stem;
  int width;
  int height;
};

constexpr std::array<Entry, 12> kEntries = {{
    {"background", 766, 636},
    {"remote", 209, 127},
    {"transfer", 209, 127},
    {"tit_big", 644, 299},
    {"aboutApp", 644, 220},
    {"downImg0", 73, 65},
    {"downImg1", 73, 65},
    {"downImg2", 73, 65},
    {"downImg3", 73, 65},
    {"button_normal", 120, 34},
    {"button_pressed", 120, 34},
    {"app_icon", 128, 128},
}};

const Entry& EntryOf(Picture picture) {
  return kEntries[static_cast<std::size_t>(picture)];
}

void EnsureResources() {
  static const bool done = [] {
    InitArtResources();
    return true;
  }();
  (void)done;
}

}  // namespace

QString Stem(Picture picture) {
  return QString::fromLatin1(EntryOf(picture).stem);
}

QString ResourcePath(Picture picture) {
  return QStringLiteral(":/rct/art/%1.svg").arg(Stem(picture));
}

QSize DesignSize(Picture picture) {
  return {EntryOf(picture).width, EntryOf(picture).height};
}

QPixmap Render(Picture picture, QSize size, qreal devicePixelRatio) {
  EnsureResources();
  if (size.isEmpty()) size = DesignSize(picture);
  QPixmap pixmap(size * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(ResourcePath(picture));
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

QPixmap Load(const app::AppPaths& paths, Picture picture, QSize size, qreal devicePixelRatio) {
  if (size.isEmpty()) size = DesignSize(picture);
  for (const char* extension : {".png", ".jpg", ".bmp", ".svg"}) {
    const std::string relative = "help\\images\\" + Stem(picture).toStdString() + extension;
    const QString file = QString::fromStdString(paths.Resolve(relative).string());
    if (!QFile::exists(file)) continue;
    if (file.endsWith(QLatin1String(".svg"))) {
      QSvgRenderer renderer(file);
      if (!renderer.isValid()) continue;
      QPixmap pixmap(size * devicePixelRatio);
      pixmap.setDevicePixelRatio(devicePixelRatio);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
      return pixmap;
    }
    QPixmap pixmap(file);
    if (pixmap.isNull()) continue;
    QPixmap scaled =
        pixmap.scaled(size * devicePixelRatio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(devicePixelRatio);
    return scaled;
  }
  return Render(picture, size, devicePixelRatio);
}

QIcon AppIcon() {
  EnsureResources();
  return QIcon(ResourcePath(Picture::kAppIcon));
}

}  // namespace rct::ui::art
