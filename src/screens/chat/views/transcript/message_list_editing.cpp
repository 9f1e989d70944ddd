// Which row is being edited in place; the row itself runs the edit field.
#include "screens/chat/views/transcript/message_list_view.h"

#include "models/chat/messages/message_row_rules.h"
#include "widgets/common/keyed_list.h"

#include <utility>

namespace tolvik {

bool MessageListView::editMessage(const QString& messageId)
{
    const std::optional<QString> key = rowKeyOf(messageId);
    if (!key)
        return false;
    const auto index = _planned.rowIndexByKey.constFind(*key);
    if (index == _planned.rowIndexByKey.constEnd() || *index < 0 || *index >= _planned.plan.rows.size())
        return false;
    const ChatMessage& message = _planned.plan.rows[*index].message();
    // A message still sending, or one that failed, has nothing on the server to edit.
    const bool editable = message.messageType == MessageType::text && !message.isDeleted
        && message.status != MessageStatus::pending && message.status != MessageStatus::failed
        && isOwnMessage(message, _in.currentUserId);
    if (!editable)
        return false;
    const std::optional<QString> before = _editTarget;
    _editTarget = messageId;
    if (before && *before != messageId)
        if (const std::optional<QString> old = rowKeyOf(*before))
            _list->keyChanged(*old);
    _list->keyChanged(*key);
    _list->scrollToKey(*key);
    return true;
}

void MessageListView::endEdit()
{
    const std::optional<QString> ended = std::exchange(_editTarget, std::nullopt);
    if (!ended)
        return;
    if (const std::optional<QString> key = rowKeyOf(*ended))
        _list->keyChanged(*key);
}

} // namespace tolvik
