#pragma once

#include "models/chat/rooms/room_lookup.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace tolvik {

class ChatDatabaseHelper;
class StateContainer;

// What the chat link screen reaches outside the window's state.
struct ChatLinkScreenEnv
{
    // The chat cache searched for the room; none: the window's account's.
    ChatDatabaseHelper* database = nullptr;
    // Opens the room in the chats feature; none: openChatRoom over the screen's router.
    std::function<void(QString roomId)> openRoom;
    // Goes to a location; none: the screen's router.
    std::function<void(QString location)> navigate;
    // Whether the device is online; none: the window's connectivity.
    std::function<bool()> isOnline;
    // Asks the server about a room this device does not know; none: the window's account's chat.
    std::function<QCoro::Task<RoomLookup>(QString roomId)> lookUpRoom;
};

// The page of "/chats/:roomId" (with "msg") and of "/chats?id=" (with
// "thread"): after its first frame it opens the room when this device knows
// it (listed or cached) or is online, asking the room screen to jump to the
// message and to open the thread beside it; otherwise it says the chat is not
// on this device yet, with the way back to the chat list. Online, a room the
// server answers it has not (or not for this user) is said not to be found,
// and no empty room opens.
class ChatLinkScreen : public QWidget
{
    Q_OBJECT

public:
    ChatLinkScreen(StateContainer& state, QString roomId, std::optional<QString> messageId,
                   ChatLinkScreenEnv env = {}, QWidget* parent = nullptr);

    const QString& roomId() const { return _roomId; }
    // The room is neither known here nor reachable.
    bool notAvailable() const { return _notAvailable; }
    // The server has no such room for this user.
    bool notFound() const { return _notFound; }
    // A thread of the room to open beside it; set before the first frame.
    void setThreadId(QString threadId) { _threadId = std::move(threadId); }

private:
    [[nodiscard]] static QCoro::Task<void> run(QPointer<ChatLinkScreen> screen);
    [[nodiscard]] QCoro::Task<bool> knownHere();
    void open();
    static void openThreadBeside(StateContainer& state, const QString& threadId);
    void markNotAvailable();
    void markNotFound();
    void go(const QString& location);

    StateContainer& _state;
    QString _roomId;
    QString _messageId;
    ChatLinkScreenEnv _env;
    QString _threadId;
    bool _notAvailable = false;
    bool _notFound = false;
    QStackedLayout* _stack = nullptr;
    QWidget* _missing = nullptr;
};

} // namespace tolvik
