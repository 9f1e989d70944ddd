#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

// The id of the item whose title should take the keyboard focus when its page opens: at most
// one, empty at start. The process keeps one; copies share it, so every window and every copy
// of the process context sees the same item.
class PendingTitleFocus
{
public:
    PendingTitleFocus();

    // Replaces whatever was pending: only the latest item grabs the focus.
    void put(const QString& itemId);
    // True, and the slot empties, only when it holds exactly `itemId`; else false and the slot
    // stays as it is.
    bool claim(const QString& itemId);
    std::optional<QString> pending() const;

private:
    std::shared_ptr<std::optional<QString>> _itemId;
};

// The page of `itemId` asks once when it opens whether its title takes the focus.
bool claimTitleFocus(PendingTitleFocus& slot, const QString& itemId);

} // namespace tolvik
