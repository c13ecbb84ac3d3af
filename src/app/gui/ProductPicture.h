#pragma once
// The window's product picture, drawn in code: an instrument with a download arrow.

#include <QPixmap>

namespace vexa::gui {

inline constexpr int kProductPictureSize = 48;

QPixmap ProductPicture();

}  // namespace vexa::gui
