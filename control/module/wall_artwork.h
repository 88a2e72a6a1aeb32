// The control's artwork, drawn by code at the sizes of its bitmap resources: the side panel
// with its Chinese captions, the frame tiles, the idle camera picture, the icon and the
// toolbox bitmap. Built on first use on the UI thread and kept for the process.
#pragma once

#include <QImage>

#include "control/module/wall_plan.h"

namespace telvista {

// The picture of a resource of wall_plan.h's ArtworkId; a null image for unknown numbers.
const QImage& Artwork(int resource);

// Wall colours.
inline constexpr QRgb kWallBackground = qRgb(64, 64, 96);
inline constexpr QRgb kSelectedFrame = qRgb(204, 204, 204);
inline constexpr QRgb kLightPen = qRgb(204, 204, 204);
inline constexpr QRgb kDarkPen = qRgb(102, 102, 102);

}  // namespace telvista
