#pragma once

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatNotifier;
class ChatSteps;
class OwnMessageTicks;
class OwnReads;

// The chat holder's own reads and the receipts and ticks of the user's own messages: makes both
// parts on first use over the holder's state and clears them when another account signs in.
class ChatReads final
{
public:
    // What the read parts reach outside the chat state; read at each use, so set at any time.
    struct Hooks
    {
        std::function<void()> clearSelectedChat;
        std::function<QCoro::Task<void>(QString roomId)> clearBannersForRoom;
        std::function<QCoro::Task<QSet<QString>>()> roomsWithDeliveredBanners;
        std::function<void(const QString& roomId)> clearMissedCallRoom;
        std::function<bool()> appOnScreen; // none: the application's windows and state
    };

    ChatReads(ChatNotifier& chat, ChatSteps& steps);
    ~ChatReads();
    ChatReads(const ChatReads&) = delete;
    ChatReads& operator=(const ChatReads&) = delete;

    // Reads sent and held, marks of unread rooms, delivery acknowledgements, pushed counts.
    OwnReads& own();
    // Receipts and ticks of the user's own messages.
    OwnMessageTicks& ticks();
    Hooks& hooks() { return _hooks; }

private:

    void ensureReadParts();

    struct ReadParts;
    struct ReadPartsDeleter
    {
        void operator()(ReadParts* parts) const; // where ReadParts is complete
    };

    ChatNotifier& _chat;
    ChatSteps& _steps;
    Hooks _hooks;
    std::unique_ptr<ReadParts, ReadPartsDeleter> _readParts;
    std::optional<QString> _readPartsUserId;
};

} // namespace tolvik
