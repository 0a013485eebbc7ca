#pragma once
// The program's pictures: SVG sources in this folder, compiled into the
// program as resources and staged into the application folder's
// "help/images" folder. A picture file placed there by the user (PNG, JPEG,
// BMP or SVG under the same stem) replaces the built-in one.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace rct::app {
class AppPaths;
}

namespace rct::ui::art {

enum class Picture {
  kBackground,          // main window background      (766 × 636)
  kRemote,              // the remote                   (209 × 127)
  kTransfer,            // remote and computer talking  (209 × 127)
  kSplash,              // splash window                (644 × 299)
  kAbout,               // about window                 (644 × 220)
  kStatusDisconnected,  // progress window status       (73 × 65)
  kStatusConnectedA,    //   connected, two phases that alternate
  kStatusConnectedB,    //   while a transfer runs
  kStatusFinished,      //   write finished
  kButtonNormal,        // button glyph, stretched to the button
  kButtonPressed,
  kAppIcon,
};

// The stem of the picture's files ("tit_big", "downImg0" ...).
QString Stem(Picture picture);
// The built-in picture's resource path (":/rct/art/<stem>.svg").
QString ResourcePath(Picture picture);
// The picture's design size.
QSize DesignSize(Picture picture);
// The built-in picture drawn at `size` (the design size when empty) for a
// device pixel ratio.
QPixmap Render(Picture picture, QSize size = {}, qreal devicePixelRatio = 1.0);
// The user's file in <app>/help/images when there is one, else the built-in.
QPixmap Load(const app::AppPaths& paths, Picture picture, QSize size = {},
             qreal devicePixelRatio = 1.0);
QIcon AppIcon();

}  // namespace rct::ui::art
