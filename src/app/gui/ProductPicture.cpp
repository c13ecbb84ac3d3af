/*
 * Paints the product picture into a square, initially transparent pixmap of kProductPictureSize
 * pixels: a rounded instrument housing with a display window and a short cable, and beside it a
 * downward arrow. Every coordinate is a fixed pixel position inside 48 pixels, so changing the
 * size constant alone leaves the drawing at its old scale.
 */
#include "app/gui/ProductPicture.h"

#include <QPainter>
#include <QPainterPath>

namespace vexa::gui {

QPixmap ProductPicture()
{
    QPixmap picture(kProductPictureSize, kProductPictureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    // The instrument: a housing with a display window and a cable.
    painter.setPen(QPen(QColor(30, 60, 110), 1.5));
    painter.setBrush(QColor(60, 110, 180));
    painter.drawRoundedRect(QRectF(6, 4, 26, 40), 4, 4);
    painter.setBrush(QColor(200, 230, 210));
    painter.drawRect(QRectF(10, 9, 18, 12));
    painter.setPen(QPen(QColor(40, 40, 40), 2));
    painter.drawLine(QPointF(19, 44), QPointF(19, 47));

    // The new firmware going in.
    QPainterPath arrow;
    // The shaft runs from x 38 to 44 down to y 24, then the head widens to x 35..47 with its tip
    // at (41, 32).
    arrow.moveTo(38, 6);
    arrow.lineTo(44, 6);
    arrow.lineTo(44, 24);
    arrow.lineTo(47, 24);
    arrow.lineTo(41, 32);
    arrow.lineTo(35, 24);
    arrow.lineTo(38, 24);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(150, 90, 0), 1));
    painter.setBrush(QColor(245, 180, 30));
    painter.drawPath(arrow);
    return picture;
}

}  // namespace vexa::gui
