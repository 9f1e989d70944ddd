#include "widgets/library/access_lock.h"

#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>

namespace tolvik {

AccessLock::AccessLock(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::optional<QString> AccessLock::description(std::optional<DocumentAccessLevel> level, const QStringList& groups)
{
    if (!level)
        return std::nullopt;
    switch (*level) {
    case DocumentAccessLevel::groups:
    case DocumentAccessLevel::people:
    case DocumentAccessLevel::private_:
        return describeAccessLevel(*level, groups);
    case DocumentAccessLevel::public_:
    case DocumentAccessLevel::workspace:
        break;
    }
    return std::nullopt;
}

void AccessLock::setAccess(std::optional<DocumentAccessLevel> level, QStringList groups)
{
    if (_level == level && _groups == groups)
        return;
    const bool wasDrawn = isDrawn();
    _level = level;
    _groups = std::move(groups);
    const std::optional<QString> said = description(_level, _groups);
    setToolTip(said.value_or(QString()));
    setAccessibleName(said.value_or(QString()));
    if (wasDrawn != isDrawn())
        updateGeometry();
    update();
}

QSize AccessLock::sizeHint() const
{
    return isDrawn() ? QSize(kSize, kSize) : QSize(0, 0);
}

void AccessLock::paintLock(QPainter& painter, const QRectF& box)
{
    paintAppGlyph(painter, box, glyphs::kLock, kSize, currentTokens().ink(30));
}

void AccessLock::paintEvent(QPaintEvent*)
{
    if (!isDrawn())
        return;
    QPainter painter(this);
    paintLock(painter, rect());
}

} // namespace tolvik
