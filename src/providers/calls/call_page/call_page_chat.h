#pragma once

#include "models/chat/rooms/call_chat_rooms.h"
#include "utils/time/clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class CallPageState;

// A reply written in the call's chat, to show as a toast over the call.
struct CallReplyToast
{
    QString id; // "call-reply:" and the room's id
    QString title;
    QString text;
    QString roomId;
    qint64 durationMs = 8000;

    bool operator==(const CallReplyToast&) const = default;
};

// What the chat beside a call reads and asks of the window.
struct CallPageChatDeps
{
    Clock& clock;
    // Follows the chat state's answer for a call chat until the returned stop runs; the current
    // answer is told at once. Empty: no chat is followed.
    std::function<std::function<void()>(const CallChatKey& key, std::function<void(const CallChat&)> sink)> watch;
    // The window's chat state knows the room.
    std::function<bool(const QString& roomId)> roomKnown;
    // The name this viewer sees for an agent writing under `title`.
    std::function<QString(const QString& senderId, const QString& title)> agentName;
    // The window is narrower than 768 points: the chat opens in the main window instead.
    std::function<bool()> narrow;
    // Minimises the call (its surface's road).
    std::function<void()> minimize;
    // Opens the room in the main window, below the minimised call.
    std::function<void(const QString& roomId)> openRoomBeneath;
};

// The call's chat beside the call: it follows the call's room (or thread), tells a new reply
// there as a toast while the call is joined, on screen and its chat closed, keeps the unread
// count for the dock's chat toggle, and opens the chat in the side panel, or below the minimised
// call on a narrow window. The first answer of a chat, and each switch to another, never tells.
class CallPageChat final : public QObject
{
    Q_OBJECT
public:
    CallPageChat(CallPageState& page, CallPageChatDeps deps, QObject* parent = nullptr);
    ~CallPageChat() override;

    // The call's chat now: the room the live state reported, else the page's room.
    CallChatKey key() const;
    // Follows the chat of key(); nothing when it is the one followed. Run on page changes.
    void sync();
    const CallChat& chat() const { return _chat; }
    // The dock offers the chat toggle once joined and the call's room is in the chat state.
    bool toggleOffered() const;
    // Opens the chat beside the call (on `roomId`, else the call's room); narrow: minimises the
    // call and opens the room in the main window.
    void open(std::optional<QString> roomId = std::nullopt);
    void toggle();
    // The room the panel shows: the asked one when known, else the call's room when known.
    std::optional<QString> panelRoomId() const;
    // Stops following (the page ends).
    void release();

Q_SIGNALS:
    void replyShown(const tolvik::CallReplyToast& toast);
    void chatChanged();

private:
    void onCallChat(const CallChatKey& key, const CallChat& value);

    CallPageState& _page;
    CallPageChatDeps _deps;
    std::optional<CallChatKey> _key;
    std::function<void()> _stop;
    CallChat _chat;
    CallReplyMark _mark;
};

} // namespace tolvik
