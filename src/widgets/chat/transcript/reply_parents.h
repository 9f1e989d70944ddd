#pragma once

#include "utils/async/alive_token.h"


#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatRoom;

// The messages a transcript's replies quote when the list does not hold them:
// found in the parent or root room's cached messages, else fetched once per
// id after the drawing. A parent the server does not have is not asked for
// again; a failed fetch is asked for again at a later drawing. Lives as long
// as the list, across rooms.
class ReplyParents
{
public:
    struct Sources
    {
        // The local database first, then the server; throws on failure.
        std::function<QCoro::Task<std::optional<ChatMessage>>(const QString& messageId)> fetch;
        // A room's cached messages, read once (not watched).
        std::function<QList<ChatMessage>(const QString& roomId)> cachedOf;
        // One redraw after a fetch ended.
        std::function<void()> redraw;
    };

    explicit ReplyParents(Sources sources);
    ~ReplyParents();
    ReplyParents(const ReplyParents&) = delete;
    ReplyParents& operator=(const ReplyParents&) = delete;

    // The message a reply quotes, or none (then its fetch is started unless
    // the server already answered with nothing). `listed` finds a listed message.
    std::optional<ChatMessage> resolve(const std::optional<QString>& replyToId, const ChatRoom& room,
                                       const std::function<const ChatMessage*(const QString&)>& listed);
    // Starts fetching a parent after the current drawing, unless it is in
    // flight, fetched or known missing.
    void kickFetch(const QString& messageId);

    bool inFlight(const QString& messageId) const { return _inFlight.contains(messageId); }
    bool missing(const QString& messageId) const { return _missing.contains(messageId); }

private:
    [[nodiscard]] QCoro::Task<void> runFetch(QString messageId);

    Sources _sources;
    QHash<QString, ChatMessage> _fetched;
    QSet<QString> _inFlight;
    QSet<QString> _missing;
    AliveToken _alive;
};

} // namespace tolvik
