/*
 * Draws the control's bitmap resources with QPainter at fixed pixel sizes and keeps each finished
 * picture in a cache. Artwork looks a resource number up in a map that lives for the whole
 * process; on a miss it calls Build, which hands the number to the painter for that resource. The
 * side panel places its buttons with the same geometry code that does hit testing, so the drawn
 * buttons sit exactly on the hot spots. All the tiles share a small steel palette and the Gradient
 * and Bevel helpers, so the pieces blend when laid side by side.
 */
#include "control/module/wall_artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <map>

#include "control/module/wall_geometry.h"
#include "platform/qt/module_fonts.h"

namespace telvista {
namespace {

// The steel palette from light to dark, plus the caption colour, used by every tile so that
// neighbouring frame pieces match.
const QColor kSteelLight(120, 124, 168);
const QColor kSteel(88, 90, 130);
const QColor kSteelDark(52, 52, 80);
const QColor kCaption(236, 238, 250);

// Asks for a CJK font family because the panel captions are Chinese; the size is given in pixels,
// not points.
QFont CaptionFont(int pixels, bool bold = false) {
  QFont f = platform::FontWithFamilies({u"WenQuanYi Zen Hei"}, pixels);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// Format_RGB32 has no alpha channel, so every tile is opaque and covers whatever lies under it
// when copied.
QImage Blank(int w, int h, QColor fill) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(fill);
  return img;
}

// A vertical (top to bottom) or horizontal (left to right) gradient filling the image.
void Gradient(QImage& img, bool vertical, QColor from, QColor to) {
  // For vertical the gradient line runs from (0, 0) down to (0, height); for horizontal it runs to
  // (width, 0).
  QPainter p(&img);
  QLinearGradient g(0, 0, vertical ? 0 : img.width(), vertical ? img.height() : 0);
  g.setColorAt(0, from);
  g.setColorAt(1, to);
  p.fillRect(img.rect(), g);
}

// Light top and left edges with dark bottom and right edges look raised; swapping the two colours
// makes the rectangle look sunken.
void Bevel(QPainter& p, const QRect& r, bool raised) {
  p.setPen(raised ? QColor(170, 174, 214) : kSteelDark);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(raised ? kSteelDark : QColor(170, 174, 214));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

// A hot spot's place inside the 92 x 351 panel picture.
QRect ButtonRect(int b) {
  // The geometry is run for a 92 x 367 control: its side panel is (0, 0, 92, 351), so the results
  // are coordinates inside the panel picture. b must be in 0..15.
  PanelButtons buttons;
  ComputePanelButtons(SidePanelRect(92, 367), buttons);
  const PanelButton& x = buttons[b];
  // QRect takes a width and height, so the first list button comes out as (10, 34, 64, 23): right
  // 92 - 18 = 74 minus left 10 gives 64.
  return QRect(x.left, x.top, x.right - x.left, x.bottom - x.top);
}

void Arrow(QPainter& p, QPointF c, int dx, int dy) {
  // A triangle pointing along (dx, dy), 12 pixels long.
  QPointF tip = c + QPointF(dx * 6, dy * 6);
  // The tip sits 6 pixels ahead of c and the base 5 pixels behind it.
  QPointF base = c - QPointF(dx * 5, dy * 5);
  // The offset (dy, dx) is at right angles to each of the four axis directions; for a left arrow
  // (-1, 0) it is (0, -6), so the base spans 12 pixels.
  QPointF side(dy * 6, dx * 6);
  QPainterPath path;
  path.moveTo(tip);
  path.lineTo(base + side);
  path.lineTo(base - side);
  path.closeSubpath();
  p.fillPath(path, kCaption);
}

QImage SidePanel() {
  // 92 x 351 matches the panel size that ButtonRect assumes; the gradient drawn right after covers
  // the plain fill completely.
  QImage img = Blank(92, 351, kSteel);
  Gradient(img, false, kSteelLight, kSteel);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(kSteelDark);
  // The dark line down column 0 separates the panel from the pane area to its left.
  p.drawLine(0, 0, 0, 350);
  p.setPen(kCaption);
  p.setFont(CaptionFont(13, true));
  p.drawText(QRect(0, 8, 92, 20), Qt::AlignCenter, QStringLiteral(u"监控面板"));

  // The captions are in button order 0..4, the same order as the geometry's place table.
  const char16_t* lists[] = {u"全部连接", u"全部断开", u"全部录像", u"全停录像", u"设置"};
  p.setFont(CaptionFont(12));
  for (int b = 0; b < 5; ++b) {
    QRect r = ButtonRect(b);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(132, 138, 186));
    g.setColorAt(1, QColor(96, 100, 146));
    p.fillRect(r, g);
    // Antialiasing is turned off for the bevel so its 1-pixel lines stay sharp, then turned back
    // on for the caption text.
    p.setRenderHint(QPainter::Antialiasing, false);
    Bevel(p, r.adjusted(0, 0, -1, -1), true);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kCaption);
    p.drawText(r, Qt::AlignCenter, QString::fromUtf16(lists[b]));
  }

  p.setFont(CaptionFont(12, true));
  // Rows 184..202 put this caption in the gap between the last list button (bottom 177) and the up
  // arrow (top 205).
  p.drawText(QRect(0, 184, 92, 18), Qt::AlignCenter, QStringLiteral(u"云台控制"));
  // Camera pad: a disc behind the four arrows and the centre dot.
  const QPointF centre = QRectF(ButtonRect(kCentreDotButton)).center();
  p.setPen(QPen(kSteelDark, 1));
  QRadialGradient disc(centre, 34);
  disc.setColorAt(0, QColor(140, 146, 196));
  disc.setColorAt(1, QColor(80, 84, 124));
  p.setBrush(disc);
  p.drawEllipse(centre, 33, 33);
  // Buttons 5..8 are left, right, up and down, and each direction vector matches its button.
  Arrow(p, QRectF(ButtonRect(5)).center(), -1, 0);
  Arrow(p, QRectF(ButtonRect(6)).center(), 1, 0);
  Arrow(p, QRectF(ButtonRect(7)).center(), 0, -1);
  Arrow(p, QRectF(ButtonRect(8)).center(), 0, 1);
  p.setBrush(kCaption);
  p.setPen(Qt::NoPen);
  p.drawEllipse(centre, 5, 5);

  // The plus/minus pairs with their captions between them.
  const char16_t* pairs[] = {u"光圈", u"变焦", u"变倍"};
  for (int i = 0; i < 3; ++i) {
    // Pair i uses button 10 + 2i as its plus and button 11 + 2i as its minus.
    QRect plus = ButtonRect(10 + 2 * i);
    QRect minus = ButtonRect(11 + 2 * i);
    for (QRect r : {plus, minus}) {
      p.setPen(QPen(kSteelDark, 1));
      p.setBrush(QColor(112, 118, 166));
      // Each circle is inset 2 pixels inside its 22 x 22 button.
      p.drawEllipse(QRectF(r).adjusted(2, 2, -2, -2));
    }
    p.setPen(QPen(kCaption, 2));
    QPointF pc = QRectF(plus).center(), mc = QRectF(minus).center();
    p.drawLine(pc - QPointF(5, 0), pc + QPointF(5, 0));
    p.drawLine(pc - QPointF(0, 5), pc + QPointF(0, 5));
    // The minus sign gets only the horizontal stroke.
    p.drawLine(mc - QPointF(5, 0), mc + QPointF(5, 0));
    p.setPen(kCaption);
    p.setFont(CaptionFont(11));
    // The caption box runs from the plus button's right edge to the minus button's left edge, x 32
    // to 59 for the first pair, at the plus button's height.
    p.drawText(QRect(plus.right(), plus.top(), minus.left() - plus.right(), plus.height()),
               Qt::AlignCenter, QString::fromUtf16(pairs[i]));
  }
  return img;
}

QImage PanelBody(int h) {
  // Uses the same gradient and left separator line as the side panel, so body strips can be
  // stacked under the panel in tall controls.
  QImage img = Blank(92, h, kSteel);
  Gradient(img, false, kSteelLight, kSteel);
  QPainter p(&img);
  p.setPen(kSteelDark);
  p.drawLine(0, 0, 0, h - 1);
  return img;
}

QImage PanelFoot() {
  // A 21-pixel body strip with a light line at row 10 and a darker band over rows 11..20.
  QImage img = PanelBody(21);
  QPainter p(&img);
  p.fillRect(QRect(0, 11, 92, 10), QColor(64, 64, 96));
  p.setPen(QColor(170, 174, 214));
  p.drawLine(0, 10, 91, 10);
  return img;
}

// A top edge shades from light to steel with a light top line and a dark bottom line; a bottom
// edge shades from steel to dark with the two lines swapped.
QImage HorizontalEdge(int w, int h, bool top) {
  QImage img = Blank(w, h, kSteel);
  Gradient(img, true, top ? kSteelLight : kSteel, top ? kSteel : kSteelDark);
  QPainter p(&img);
  p.setPen(top ? QColor(170, 174, 214) : kSteelDark);
  p.drawLine(0, top ? 0 : h - 1, w - 1, top ? 0 : h - 1);
  p.setPen(top ? kSteelDark : QColor(170, 174, 214));
  p.drawLine(0, top ? h - 1 : 0, w - 1, top ? h - 1 : 0);
  return img;
}

QImage LeftEdge() {
  // The dark column 9 is the inner edge of the left frame; the pane area starts at x 11.
  QImage img = Blank(10, 37, kSteel);
  Gradient(img, false, kSteelLight, kSteel);
  QPainter p(&img);
  p.setPen(kSteelDark);
  p.drawLine(9, 0, 9, 36);
  return img;
}

// A corner: the edge gradients meeting, with the title of the wall in the top-left one.
QImage Corner(int w, int h, bool top) {
  // Below row 18 the top-left corner repeats the left edge's horizontal gradient and its dark line
  // at x 9, so it joins the left tiles beneath it.
  QImage img = Blank(w, h, kSteel);
  Gradient(img, true, top ? kSteelLight : kSteel, top ? kSteel : kSteelDark);
  QPainter p(&img);
  QLinearGradient g(0, 0, 10, 0);
  g.setColorAt(0, kSteelLight);
  g.setColorAt(1, kSteel);
  p.fillRect(QRect(0, top ? 18 : 0, 10, top ? h - 18 : h), g);
  p.setPen(kSteelDark);
  if (top) {
    p.drawLine(10, 17, w - 1, 17);
    p.drawLine(9, 18, 9, h - 1);
  } else {
    p.drawLine(9, 0, 9, 0);
    p.drawLine(0, h - 1, w - 1, h - 1);
  }
  p.setPen(QColor(170, 174, 214));
  p.drawLine(0, 0, top ? w - 1 : 0, 0);
  return img;
}

void DrawCamera(QPainter& p, const QRectF& box, QColor body, QColor lens) {
  // Body, lens hood and lens, a mount below.
  const qreal w = box.width(), h = box.height();
  // Every size is a fraction of box, so the same drawing works for the 16 x 15 toolbox bitmap and
  // the 240-pixel idle picture.
  QRectF b(box.left() + w * 0.18, box.top() + h * 0.30, w * 0.50, h * 0.32);
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  p.drawRoundedRect(b, w * 0.04, w * 0.04);
  QPolygonF hood;
  hood << QPointF(b.right(), b.top() + b.height() * 0.2)
       << QPointF(b.right() + w * 0.16, b.top() - b.height() * 0.05)
       << QPointF(b.right() + w * 0.16, b.bottom() + b.height() * 0.05)
       << QPointF(b.right(), b.bottom() - b.height() * 0.2);
  p.drawPolygon(hood);
  p.setBrush(lens);
  // The lens is centred 0.10 of the box width past the body's right edge, inside the hood.
  p.drawEllipse(QPointF(b.right() + w * 0.10, b.center().y()), h * 0.07, h * 0.11);
  p.setBrush(body);
  p.drawRect(QRectF(b.center().x() - w * 0.03, b.bottom(), w * 0.06, h * 0.16));
  p.drawRect(QRectF(b.center().x() - w * 0.14, b.bottom() + h * 0.16, w * 0.28, h * 0.05));
  p.setBrush(lens);
  p.drawEllipse(QPointF(b.left() + w * 0.07, b.top() + h * 0.08), h * 0.03, h * 0.03);
}

QImage IdlePicture() {
  QImage img = Blank(352, 288, QColor(40, 40, 60));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The radial gradient is centred on the middle of the 352 x 288 image.
  QRadialGradient g(QPointF(176, 144), 220);
  g.setColorAt(0, QColor(70, 72, 104));
  g.setColorAt(1, QColor(34, 34, 52));
  p.fillRect(img.rect(), g);
  // A 240-pixel square at (56, 24) leaves equal margins: 56 + 240 + 56 = 352 across and 24 + 240 +
  // 24 = 288 down.
  DrawCamera(p, QRectF(56, 24, 240, 240), QColor(150, 154, 190), QColor(44, 46, 70));
  return img;
}

QImage SmallCamera(int w, int h) {
  QImage img = Blank(w, h, QColor(64, 64, 96));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  DrawCamera(p, QRectF(0, 0, w, h), QColor(220, 222, 240), QColor(40, 40, 60));
  return img;
}

// Each size here matches the size listed with its ArtworkId; an unknown number gives a null
// QImage.
QImage Build(int resource) {
  switch (resource) {
    case kArtToolbox:
      return SmallCamera(16, 15);
    case kArtSidePanel:
      return SidePanel();
    case kArtFiller:
      return PanelBody(20);
    case kArtTopEdge:
      return HorizontalEdge(45, 18, true);
    case kArtLeftEdge:
      return LeftEdge();
    case kArtTopLeft:
      return Corner(17, 34, true);
    case kArtBottomEdge:
      return HorizontalEdge(26, 16, false);
    case kArtPanelFoot:
      return PanelFoot();
    case kArtBottomLeft:
      return Corner(26, 16, false);
    case kArtIcon:
      return SmallCamera(32, 32);
    case kArtIdlePicture:
      return IdlePicture();
    default:
      return QImage();
  }
}

}  // namespace

const QImage& Artwork(int resource) {
  // A plain static map with no lock, so calls must all come from one thread. std::map never moves
  // its elements when new ones are inserted, so returned references stay valid.
  static std::map<int, QImage> cache;
  auto it = cache.find(resource);
  // Null images for unknown numbers are cached too, so each number is built at most once.
  if (it == cache.end()) it = cache.emplace(resource, Build(resource)).first;
  return it->second;
}

}  // namespace telvista
