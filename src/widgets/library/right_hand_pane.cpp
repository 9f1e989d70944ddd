#include "widgets/library/right_hand_pane.h"

#include "core/layout/breakpoints.h"
#include "widgets/common/beside_pane.h"

#include <QVariant>
#include <QWidget>

namespace tolvik {

bool hasRightHandPane(const QWidget* context)
{
    if (!context)
        return false;
    for (const QWidget* up = context; up; up = up->parentWidget()) {
        const QVariant named = up->property(kBesidePaneShows);
        if (named.isValid())
            return named.toBool();
    }
    return isDesktopWidth(context->window()->width());
}

} // namespace tolvik
