#include "widgets/common/shown_once_placed.h"

#include <QWidget>

namespace tolvik {

void setShownOncePlaced(QWidget& widget, bool shown)
{
    if (!shown) {
        widget.hide();
        return;
    }
    if (widget.parentWidget()) {
        widget.show();
        return;
    }
    // Back to the state of a block never hidden: the layout or parent that takes it
    // shows it with itself, as it does any new child.
    if (widget.isHidden())
        widget.setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}

} // namespace tolvik
