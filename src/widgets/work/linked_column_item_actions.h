#pragma once

#include "core/layout/linked_column_item_controls.h"

#include <QList>
#include <QWidget>

namespace tolvik {
// The item's header actions: "Open full page" keyed "linked-column-open-full"
// when the nearest controls offer it; otherwise none. The caller owns them.
struct LinkedColumnItemActions
{
    static QList<QWidget*> of(const QWidget* context);
};

// The item's leading control: "Back to linked work" keyed "linked-column-back"
// while the controls can step back, else "Close" keyed "linked-column-close";
// null outside any item.
struct LinkedColumnItemBack
{
    static QWidget* of(const QWidget* context);
};

// The same two controls for controls already looked up.
QWidget* linkedColumnItemBack(const LinkedColumnItemControls& controls);
QWidget* linkedColumnItemOpenFull(const LinkedColumnItemControls& controls);

} // namespace tolvik
