#include "models/tasks/records/title_focus.h"

namespace tolvik {

PendingTitleFocus::PendingTitleFocus() : _itemId(std::make_shared<std::optional<QString>>()) {}

void PendingTitleFocus::put(const QString& itemId)
{
    *_itemId = itemId;
}

bool PendingTitleFocus::claim(const QString& itemId)
{
    if (!_itemId->has_value() || **_itemId != itemId)
        return false;
    _itemId->reset();
    return true;
}

std::optional<QString> PendingTitleFocus::pending() const
{
    return *_itemId;
}

bool claimTitleFocus(PendingTitleFocus& slot, const QString& itemId)
{
    return slot.claim(itemId);
}

} // namespace tolvik
