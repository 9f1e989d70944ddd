#include "widgets/ui/controls/picture_rect.h"

namespace tolvik {

QRectF pictureRect(const QSizeF& picture, const QRectF& box, Qt::AspectRatioMode mode)
{
    const QSizeF scaled = picture.scaled(box.size(), mode);
    return {box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
            scaled.height()};
}

} // namespace tolvik
