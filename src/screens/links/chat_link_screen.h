#pragma once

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
    // The chat cache searched for the room; none: ChatDatabaseHelper::instance().
    ChatDatabaseHelper* database = nullptr;
    // Opens the room in the chats feature; none: openChatRoom over the screen's router.
    std::function<void(QString roomId)> openRoom;
    // Goes to a location; none: the screen's router.
    std::function<void(QString location)> navigate;
    // Whether the device is online; none: the window's connectivity.
    std::function<bool()> isOnline;
};

// The page of "/chats/:roomId" (with "msg"): after its first frame it opens
// the room when this device knows it (listed or cached) or is online, asking
// the room screen to jump to the message; otherwise it says the chat is not
// on this device yet, with the way back to the chat list.
class ChatLinkScreen : public QWidget
{
    Q_OBJECT

public:
    ChatLinkScreen(StateContainer& state, QString roomId, std::optional<QString> messageId,
                   ChatLinkScreenEnv env = {}, QWidget* parent = nullptr);

    const QString& roomId() const { return _roomId; }
    // The room is neither known here nor reachable.
    bool notAvailable() const { return _notAvailable; }

private:
    [[nodiscard]] static QCoro::Task<void> run(QPointer<ChatLinkScreen> screen);
    [[nodiscard]] QCoro::Task<bool> knownHere();
    void open();
    void markNotAvailable();
    void go(const QString& location);

    StateContainer& _state;
    QString _roomId;
    QString _messageId;
    ChatLinkScreenEnv _env;
    bool _notAvailable = false;
    QStackedLayout* _stack = nullptr;
    QWidget* _missing = nullptr;
};

} // namespace tolvik
