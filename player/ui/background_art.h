// The playback dialog's background picture, 1024 x 768, drawn in code: the grey field with a
// thin darker border, the dark field behind the pane grid in a bevelled frame, the bevelled
// status panel at the top right with its title plate, and the upright "H.264" badge.
#pragma once

#include <QImage>

namespace pelvora {

inline constexpr int kBackgroundWidth = 1024;
inline constexpr int kBackgroundHeight = 768;

QImage PaintBackground();

}  // namespace pelvora
