#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/messages/message_moves.h"
#include "widgets/chat/transcript/message_content_view.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class MessageTextPart;

// Where a link tapped in a formatted notice goes: a task or document opens in
// its feature at `route`; anything else is a web address.
struct NoticeLink
{
    enum class Kind { item, web };
    Kind kind = Kind::web;
    QString feature; // "documents" or "tasks"
    QString route;   // item: the in-app location; web: the trimmed address
    bool operator==(const NoticeLink&) const = default;
};

NoticeLink noticeLinkOf(const QString& link);

// One system message of the transcript: a notice pill, a formatted notice
// card (bold, document and task links) or the line of a call that moved to
// another conversation. Painted by itself.
class RoomEvent : public QWidget, private MessageContentHost
{
public:
    enum class Kind { notice, formattedNotice, callMoved };

    struct Hooks
    {
        // The viewer's name of a room the room store has; nullopt when it lacks it.
        std::function<std::optional<QString>(const QString& roomId)> storedRoomName;
        // Opens a stored room beside the chat; false when it did not.
        std::function<bool(const QString& roomId)> openBesideChat;
        std::function<void(const QString& roomId)> openChatRoom;
        // A task or document of a notice: leave the chat and open it in `feature` at `route`.
        std::function<void(const QString& feature, const QString& route)> openItem;
        // A web address; absent: openWebLink. True when it opened.
        std::function<bool(const QString& address)> openWeb;
        // Absent: the window's snack bar.
        std::function<void(const QString& text)> showSnackBar;
        // Names of people in plain notices.
        MessageContentActions noteActions;
    };

    struct Inputs
    {
        ChatMessage message;
        bool opensRun = false;
        QList<ChatParticipant> participants;
        // The window width the row sizes by; absent: its window's.
        std::optional<int> windowWidth;
        Hooks hooks;
    };

    static Kind kindOf(const ChatMessage& message);
    // "Call moved to " and the target's title, its stored name, or "a group with everyone on it".
    static QString callMovedName(const ThreadMovedMarker& marker,
                                 const std::function<std::optional<QString>(const QString&)>& storedRoomName);

    explicit RoomEvent(Inputs inputs, QWidget* parent = nullptr);
    ~RoomEvent() override;

    Kind kind() const { return _kind; }
    // The call-moved line's target name is drawn in the primary colour.
    bool highlightsName() const { return _highlight; }
    QString text() const;
    // The box around the text, in row coordinates, at the last layout.
    QRect boxRect() const { return _box; }
    // The room the call moved to; empty unless this is a call-moved line with a target.
    QString targetRoomId() const;
    // Runs the tap of a formatted notice's link.
    void openLink(const QString& link);
    // The link of a formatted notice under a row point; empty when none.
    QString linkAt(QPoint point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The text part repaints itself (hover, press); its size never changes on its own.
    void contentSizeChanged() override {}
    void contentNeedsPaint() override { update(); }

    void rebuild();
    int relayout(int width);
    int windowWidthNow() const;

    Inputs _inputs;
    Kind _kind;
    std::optional<ThreadMovedMarker> _marker;
    bool _highlight = false;
    QString _text;
    AppTokens _tokens;
    std::unique_ptr<MessageTextPart> _part;
    QRect _box;
    QPoint _origin;
    int _laidWidth = -1;
    int _height = 0;
};

} // namespace tolvik
