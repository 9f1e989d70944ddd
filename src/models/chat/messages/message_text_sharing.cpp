#include "models/chat/messages/message_text_sharing.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace tolvik {
namespace {

class MessageTextPool
{
public:
    void share(QString& text)
    {
        if (text.isEmpty())
            return;
        const auto it = _seen.constFind(text);
        if (it == _seen.cend())
            _seen.insert(text);
        else if (it->constData() != text.constData())
            text = *it;
    }

    void share(OptionalText& text)
    {
        if (!text)
            return;
        const auto it = _seenOptional.constFind(*std::as_const(text));
        if (it == _seenOptional.cend())
            _seenOptional.insert(*std::as_const(text), text);
        else if (!it->isSharedWith(text))
            text = *it;
    }

private:
    QSet<QString> _seen;
    QHash<QString, OptionalText> _seenOptional;
};

} // namespace

void shareRepeatedTexts(QList<ChatMessage>& messages)
{
    if (messages.size() < 2)
        return;
    MessageTextPool pool;
    for (ChatMessage& message : messages) {
        pool.share(message.roomId);
        pool.share(message.senderId);
        pool.share(message.senderName);
        pool.share(message.senderAvatar);
        pool.share(message.actorKind);
        pool.share(message.senderOwnerUserId);
        pool.share(message.senderExternalIdentityId);
        pool.share(message.senderVendor);
        pool.share(message.senderAuthorityUserId);
        pool.share(message.senderAuthorityName);
        pool.share(message.senderAuthorityAvatar);
        pool.share(message.audience);
        pool.share(message.mailSource);
        pool.share(message.whatsappDirection);
        pool.share(message.pinnedBy);
        pool.share(message.movedByActorId);
        pool.share(message.placedByActorId);
    }
}

} // namespace tolvik
