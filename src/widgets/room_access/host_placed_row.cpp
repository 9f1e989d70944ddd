#include "widgets/room_access/host_placed_row.h"

#include <QEvent>

namespace tolvik {

bool HostPlacedRow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        render();
    return handled;
}

void HostPlacedRow::showContent(bool shown)
{
    // Without a parent a shown widget would become a window of its own; a
    // host's layout shows it unless it was hidden here.
    if (!parentWidget())
        return;
    if (!shown) {
        hide();
        _selfHidden = true;
    } else if (_selfHidden) {
        _selfHidden = false;
        show();
    }
}

} // namespace tolvik
