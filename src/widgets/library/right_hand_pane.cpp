#include "widgets/library/right_hand_pane.h"

#include "core/layout/breakpoints.h"

#include <QWidget>

namespace tolvik {

bool hasRightHandPane(const QWidget* context)
{
    if (!context)
        return false;
    return isDesktopWidth(context->window()->width());
}

} // namespace tolvik
