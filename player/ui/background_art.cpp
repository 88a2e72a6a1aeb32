/*
 * Paints the playback dialog's background into one RGB32 image: a grey fill and one-pixel border,
 * then the sunken frame and dark field behind the pane grid, the raised status panel with its
 * gradient title plate, and the rotated badge. The helpers draw in that order with one shared
 * painter, and DrawBevel draws every bevelled edge ring by ring.
 */
#include "player/ui/background_art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "platform/qt/module_fonts.h"
#include "player/ui/pane_layout.h"
#include "player/ui/skin_colors.h"

namespace pelvora {
namespace {

const QColor kBorder(96, 98, 102);
const QColor kBevelLight(214, 216, 220);
const QColor kBevelDark(74, 76, 80);
const QColor kPlateTop(58, 86, 128);
const QColor kPlateBottom(24, 44, 78);
const QColor kPlateText(236, 240, 246);
const QColor kBadgeFace(40, 44, 52);
const QColor kBadgeText(214, 170, 56);

// A bevel of `width` pixels inside `outer`: light on top and left, dark at bottom and right,
// shading towards the face.
void DrawBevel(QPainter& p, const QRect& outer, int width, bool raised) {
  for (int i = 0; i < width; ++i) {
    // f runs from 0 on the outer ring to 1 on the inner one, so with width 8 ring 0 takes the pure
    // bevel colour and ring 7 is kFieldGrey; a one-pixel bevel keeps f at 0.
    const double f = width > 1 ? static_cast<double>(i) / (width - 1) : 0.0;
    auto mix = [f](const QColor& a, const QColor& b) {
      return QColor(static_cast<int>(a.red() + (b.red() - a.red()) * f),
                    static_cast<int>(a.green() + (b.green() - a.green()) * f),
                    static_cast<int>(a.blue() + (b.blue() - a.blue()) * f));
    };
    // A sunken bevel swaps the two edge colours.
    const QColor light = mix(raised ? kBevelLight : kBevelDark, kFieldGrey);
    const QColor dark = mix(raised ? kBevelDark : kBevelLight, kFieldGrey);
    const QRect r = outer.adjusted(i, i, -i, -i);
    p.setPen(light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(dark);
    // The dark edges start one pixel in, so the bottom-left and top-right corner pixels keep the
    // light colour.
    p.drawLine(r.bottomLeft() + QPoint(1, 0), r.bottomRight());
    p.drawLine(r.topRight() + QPoint(0, 1), r.bottomRight());
  }
}

void DrawGridField(QPainter& p) {
  // Exactly behind the four-pane grid: x 15..720, y 16..593.
  const QRect grid(QPoint(kQuadRects[0].left, kQuadRects[0].top),
                   QPoint(kQuadRects[3].right, kQuadRects[3].bottom));
  constexpr int kFrame = 8;
  // The sunken frame lies wholly outside the grid rectangle, so the fill that follows does not
  // cover it.
  DrawBevel(p, grid.adjusted(-kFrame, -kFrame, kFrame, kFrame), kFrame, false);
  p.fillRect(grid, kGridGrey);
}

void DrawStatusPanel(QPainter& p) {
  const QRect panel(QPoint(742, 0), QPoint(1023, 258));
  DrawBevel(p, panel, 4, true);

  const QRect plate(QPoint(762, 16), QPoint(1003, 66));
  QLinearGradient g(plate.topLeft(), plate.bottomLeft());
  g.setColorAt(0.0, kPlateTop);
  g.setColorAt(1.0, kPlateBottom);
  p.fillRect(plate, g);
  DrawBevel(p, plate.adjusted(-2, -2, 2, 2), 2, false);

  QFont title = platform::FontWithFamilies({u"SimSun", u"WenQuanYi Zen Hei"}, 24);
  title.setBold(true);
  p.setFont(title);
  // A translucent black copy two pixels down and right is drawn first as a shadow under the title.
  p.setPen(QColor(0, 0, 0, 120));
  p.drawText(plate.translated(2, 2), Qt::AlignCenter, QStringLiteral(u"数字监控录像回放"));
  p.setPen(kPlateText);
  p.drawText(plate, Qt::AlignCenter, QStringLiteral(u"数字监控录像回放"));
}

void DrawBadge(QPainter& p) {
  // Upright, in the lower left corner (x 0..70, y 600..767); the text reads bottom to top.
  const QRectF badge(14, 622, 42, 124);
  QPainterPath path;
  path.addRoundedRect(badge, 8, 8);
  p.fillPath(path, kBadgeFace);
  p.setPen(QPen(kBevelLight, 2));
  p.drawPath(path);

  QFont font = platform::FontWithFamilies({u"DejaVu Sans", u"WenQuanYi Zen Hei"}, 22);
  font.setBold(true);
  p.save();
  p.translate(badge.center());
  // After the -90 degree turn about the badge's centre, the text rectangle's axes are turned too,
  // so its width and height are swapped to keep the text inside the badge.
  p.rotate(-90);
  p.setFont(font);
  p.setPen(kBadgeText);
  p.drawText(QRectF(-badge.height() / 2, -badge.width() / 2, badge.height(), badge.width()),
             Qt::AlignCenter, QStringLiteral("H.264"));
  p.restore();
}

}  // namespace

QImage PaintBackground() {
  QImage image(kBackgroundWidth, kBackgroundHeight, QImage::Format_RGB32);
  image.fill(kFieldGrey);
  QPainter p(&image);
  p.setPen(kBorder);
  p.drawRect(0, 0, kBackgroundWidth - 1, kBackgroundHeight - 1);
  DrawGridField(p);
  DrawStatusPanel(p);
  // Antialiasing comes on only after the bevels and panel, so their one-pixel lines stay sharp,
  // while the badge's rounded outline and rotated text are smoothed.
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  DrawBadge(p);
  p.end();
  return image;
}

}  // namespace pelvora
