#include "models/linked_work/linked_column_layout.h"

namespace tolvik {

LinkedColumnLayout linkedColumnLayout(const LinkedColumnLayoutFacts& facts)
{
    LinkedColumnLayout out;
    out.roomy = facts.availableWidth >= facts.preferredWidth + kLinkedColumnPrimaryRoom;
    out.sheetMode = !facts.desktop && facts.offerWhenNarrow;
    if (!facts.enabled)
        out.available = false;
    else if (!facts.desktop)
        out.available = facts.offerWhenNarrow;
    else
        out.available = out.roomy || facts.offerWhenNarrow || facts.hasItem;
    if (out.available)
        out.open = facts.visible.value_or(out.roomy && !out.sheetMode);
    out.inlineColumn = out.open && !out.sheetMode;
    out.accessShown = facts.showsAccess && facts.hasAccessTarget && !facts.hasItem && !facts.hasOpened;
    out.covers = out.inlineColumn && (facts.hasOpened || facts.hasItem || out.accessShown)
                 && facts.availableWidth - facts.columnWidth >= facts.headerRoom;
    out.offersAccess = facts.hasAccessTarget && out.available && !out.sheetMode;
    out.inset = out.inlineColumn ? facts.columnWidth : 0;
    out.primaryWidth = facts.availableWidth - (out.inlineColumn ? facts.columnWidth : 0);
    out.headerWidth = facts.availableWidth - (out.covers ? facts.columnWidth : 0);
    return out;
}

} // namespace tolvik
