// The order and places in which the control's draw routine copies its artwork: edge tiles,
// corners, the foot, the fillers of tall controls and the side panel. Drawn by wall_painting.
#pragma once

#include <vector>

#include "platform/win_types.h"

namespace telvista {

// Artwork resources, by their numbers.
enum ArtworkId {
  kArtToolbox = 1,       // 16 x 15 toolbox bitmap
  kArtSidePanel = 201,   // 92 x 351 with the button captions
  kArtFiller = 202,      // 92 x 20
  kArtTopEdge = 204,     // 45 x 18
  kArtLeftEdge = 205,    // 10 x 37
  kArtTopLeft = 206,     // 17 x 34
  kArtBottomEdge = 207,  // 26 x 16
  kArtPanelFoot = 208,   // 92 x 21
  kArtBottomLeft = 209,  // 26 x 16
  kArtIcon = 213,        // the control's icon
  kArtIdlePicture = 214  // 352 x 288
};

struct ArtworkBlit {
  int resource;
  int x, y, w, h;
};

// Steps 2 to 9 of the draw routine for a bounds rectangle and the side panel, in order.
std::vector<ArtworkBlit> ArtworkBlits(const win::RECT& bounds, const win::RECT& sidePanel);

}  // namespace telvista
