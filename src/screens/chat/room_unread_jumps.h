#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QEvent;
class QWidget;

namespace tolvik {

class ChatDetailScreen;
struct ChatDetailEnv;
class ChatJumpButton;
class ChatNodeSource;
class MentionJumpButton;
class StateContainer;

// The room screen's unread state and the jumps through it: the anchor of the unread divider, the
// mentions still to visit, the buttons in the transcript's corner and the highlighted jump target.
// It lives as long as its screen and reads the screen's public face (its list, composer and room)
// and what `Screen` gives.
class RoomUnreadJumps : public QObject
{
public:
    struct Screen
    {
        ChatDetailScreen& screen;
        StateContainer& state;
        ChatDetailEnv& env;
        // The screen's node source, which pages older history in.
        const std::shared_ptr<ChatNodeSource>& source;
        // The shown room's loaded rows.
        std::function<QList<ChatMessage>()> currentRoomRows;
        // Whether the transcript's list is what the room area shows.
        std::function<bool()> listShown;
        std::function<void()> draw;
        std::function<void()> redrawLater;
        std::function<void(const QString& text, int ms)> showNotice;
    };

    explicit RoomUnreadJumps(Screen screen);

    static constexpr int kJumpHighlightDelayMs = 600;
    static constexpr int kJumpHighlightMs = 3000;
    // Shows one message: pages older history in until it is loaded, centres and highlights it.
    void jumpToMessage(QString messageId);
    // Opens the unread state anew with `count` and jumps to its first message.
    void showUnreadSince(qint64 count);
    void clearUnreadState();
    qint64 openUnreadCount() const { return _openUnreadCount; }
    std::optional<QString> unreadAnchor() const { return _unreadAnchor; }
    QStringList unreadMentionIds() const { return _unreadMentionIds; }
    std::optional<QString> jumpHighlightId() const { return _jumpHighlightId; }
    ChatJumpButton* scrollDownButton() const { return _scrollDown; }
    MentionJumpButton* mentionButton() const { return _mentionButton; }
    // The server's last-read message of the shown room, read when a room with unread messages opens.
    std::optional<QString> lastReadMessageId() const { return _lastReadMessageId; }
    // A new room: its last-read message is not known yet.
    void forgetLastRead() { _lastReadMessageId.reset(); }
    void hideJumpButtons();
    std::optional<QString> resolveUnreadAnchor(const QList<ChatMessage>& transcript,
                                               const std::optional<QString>& userId);
    qint64 unreadBelowDividerOf(const QList<ChatMessage>& transcript, const std::optional<QString>& userId);
    void raiseOpenUnreadFromReadPoint(const ChatRoom& room, const QList<ChatMessage>& transcript);
    void calculateUnreadMentions(const ChatRoom& room, const QList<ChatMessage>& transcript);
    void buildJumpButtons(QWidget* host);
    void resetUnreadStateFor(const ChatRoom& room);
    void refreshJumpButtons();
    // Unread messages from the anchor down whose rows lie below the view.
    qint64 unreadBelowViewCount();
    void onListScrolled(bool nearBottom);
    void placeJumpButtons();
    void onListAtNewest(bool atNewest);
    void handleMentionButtonTap();
    void handleScrollDownButtonTap();
    void handleInputFocused();
    void takeJumpRequest();
    void fetchLastSeen(const QString& roomId);

private:
    // Keeps the floating buttons in the message area's corner.
    bool eventFilter(QObject* watched, QEvent* event) override;
    [[nodiscard]] static QCoro::Task<void> runJump(QPointer<RoomUnreadJumps> self, QString messageId);

    Screen _s;
    ChatDetailScreen& _screen;
    qint64 _openUnreadCount = 0;
    std::optional<QString> _lastReadMessageId;
    std::optional<QString> _unreadAnchor;
    std::optional<QString> _anchorRoomId;
    std::optional<QString> _unreadClearedRoomId;
    QStringList _unreadMentionIds;
    std::optional<QString> _mentionsRoomId;
    bool _atNewest = true;
    std::optional<QString> _jumpHighlightId;
    QWidget* _jumpButtons = nullptr;
    MentionJumpButton* _mentionButton = nullptr;
    ChatJumpButton* _scrollDown = nullptr;
};

} // namespace tolvik
