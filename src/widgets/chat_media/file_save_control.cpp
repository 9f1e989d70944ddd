#include "widgets/chat_media/file_save_control.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>

namespace tolvik {

FileSaveControl::FileSaveControl(QColor ink, QWidget* parent) : AppInteraction(parent), _ink(ink)
{
    setObjectName(QStringLiteral("fileSaveControl"));
    setAccessibleName(QStringLiteral("Save to Documents"));
    setToolTip(QStringLiteral("Save to Documents"));
    setTouchTarget(false);
    refreshInteraction();
}

QSize FileSaveControl::contentSize() const
{
    return {kDiameter, kDiameter};
}

void FileSaveControl::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(box.center().x() - kDiameter / 2.0, box.center().y() - kDiameter / 2.0, kDiameter, kDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(_ink, 0.08 + 0.08 * hotProgress()));
    painter.drawEllipse(circle);
    paintAppGlyph(painter, circle, glyphs::kDownload, 18, _ink);
}

} // namespace tolvik
