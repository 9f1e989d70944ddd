#include "screens/chat/room_unread_jumps.h"

#include "screens/chat/chat_detail_screen.h"

#include "models/chat/rooms/unread_counter.h"
#include "providers/chat/rooms/chat_node_source.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "screens/chat/message_jump.h"
#include "screens/chat/room_composer.h"
#include "widgets/chat/transcript/jump_buttons.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "utils/async/scheduler_wait.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_notice.h"

#include <QApplication>
#include <QEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kUnreadButtonsRight = 12;
constexpr int kUnreadButtonsBottom = 80;
constexpr int kUnreadButtonsGap = 12;
constexpr int kUnreadNoticeMs = 1000;
constexpr int kUnreadNotFoundMs = 4000;
constexpr int kUnreadTranscriptWaits = 50;
constexpr int kUnreadTranscriptWaitMs = 100;

} // namespace

RoomUnreadJumps::RoomUnreadJumps(Screen screen) : _s(std::move(screen)), _screen(_s.screen)
{
}

void RoomUnreadJumps::hideJumpButtons()
{
    _jumpButtons->hide();
}

void RoomUnreadJumps::buildJumpButtons(QWidget* host)
{
    _jumpButtons = new QWidget(host);
    _jumpButtons->setObjectName(QStringLiteral("chatJumpButtons"));
    _jumpButtons->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(_jumpButtons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kUnreadButtonsGap);
    _mentionButton = new MentionJumpButton(_jumpButtons);
    _scrollDown = new ChatJumpButton(_jumpButtons);
    column->addWidget(_mentionButton, 0, Qt::AlignRight);
    column->addWidget(_scrollDown, 0, Qt::AlignRight);
    _mentionButton->hide();
    _scrollDown->hide();
    _jumpButtons->hide();
    host->installEventFilter(this);
    connect(_mentionButton, &AppInteraction::tapped, this, [this] { handleMentionButtonTap(); });
    connect(_scrollDown, &AppInteraction::tapped, this, [this] { handleScrollDownButtonTap(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && _screen.composer() && _screen.composer()->isAncestorOf(now))
            handleInputFocused();
    });
}

bool RoomUnreadJumps::eventFilter(QObject* watched, QEvent* event)
{
    if (_jumpButtons && watched == _jumpButtons->parentWidget() && event->type() == QEvent::Resize)
        placeJumpButtons();
    return QObject::eventFilter(watched, event);
}

void RoomUnreadJumps::placeJumpButtons()
{
    if (!_jumpButtons)
        return;
    QWidget* host = _jumpButtons->parentWidget();
    _jumpButtons->adjustSize();
    const QSize size = _jumpButtons->sizeHint();
    // 80 px above the pane's bottom, which lies below the area by the composer's height.
    const int composerHeight = _screen.composer() && _screen.composer()->isVisible() ? _screen.composer()->height() : 0;
    _jumpButtons->setGeometry(host->width() - kUnreadButtonsRight - size.width(),
                              std::max(0, host->height() + composerHeight - kUnreadButtonsBottom - size.height()),
                              size.width(), size.height());
    _jumpButtons->raise();
}

void RoomUnreadJumps::refreshJumpButtons()
{
    const bool mentions = !_unreadMentionIds.isEmpty();
    // At the newest end nothing lies below, so the button goes, unread or not.
    const bool scrollDown = !_atNewest;
    _mentionButton->setCount(int(_unreadMentionIds.size()));
    _mentionButton->setVisible(mentions);
    _scrollDown->setCount(scrollDown ? int(unreadBelowViewCount()) : 0);
    _scrollDown->setVisible(scrollDown);
    _jumpButtons->setVisible(mentions || scrollDown);
    placeJumpButtons();
}

qint64 RoomUnreadJumps::unreadBelowViewCount()
{
    // The room's count may reach far above what is loaded; the badge tells only what a scroll down reveals.
    if (_openUnreadCount <= 0 || !_s.listShown())
        return 0;
    const MessageListInputs& in = _screen.messageList()->inputs();
    if (in.room.id != _screen.currentRoomId())
        return 0;
    const std::optional<QString> anchor = resolveUnreadAnchor(in.allMessages, in.currentUserId);
    if (!anchor)
        return 0;
    return unreadBelowView(in.allMessages, *anchor, in.currentUserId,
                           [this](const ChatMessage& message) { return _screen.messageList()->belowView(message.id); });
}

void RoomUnreadJumps::onListScrolled(bool nearBottom)
{
    onListAtNewest(nearBottom);
    if (_jumpButtons)
        refreshJumpButtons();
}

void RoomUnreadJumps::resetUnreadStateFor(const ChatRoom& room)
{
    _openUnreadCount = room.unreadCount;
    _unreadAnchor.reset();
    _anchorRoomId.reset();
    _unreadClearedRoomId.reset();
    _mentionsRoomId.reset();
    _unreadMentionIds.clear();
    _lastReadMessageId.reset();
}

QList<ChatMessage> ChatDetailScreen::currentRoomRows() const
{
    QList<ChatMessage> rows;
    if (!_currentRoomId)
        return rows;
    for (const ChatMessage& message : _state.read(chatMessagesProvider).state().items) {
        if (message.roomId == _currentRoomId)
            rows.append(message);
    }
    return rows;
}

std::optional<QString> RoomUnreadJumps::resolveUnreadAnchor(const QList<ChatMessage>& transcript,
                                                             const std::optional<QString>& userId)
{
    if (_anchorRoomId && _anchorRoomId == _screen.currentRoomId())
        return _unreadAnchor;
    if (transcript.isEmpty())
        return std::nullopt;
    _unreadAnchor = unreadDividerAnchor(transcript, userId, _openUnreadCount);
    // With unread messages open but none of them loaded yet (the transcript holds only the user's
    // own newest rows, say), "none" is no answer for the visit: the history that follows has them.
    if (_unreadAnchor || _openUnreadCount < 1)
        _anchorRoomId = _screen.currentRoomId();
    return _unreadAnchor;
}

qint64 RoomUnreadJumps::unreadBelowDividerOf(const QList<ChatMessage>& transcript,
                                              const std::optional<QString>& userId)
{
    std::optional<QString> anchor;
    if (_openUnreadCount > 0)
        anchor = resolveUnreadAnchor(transcript, userId);
    return unreadBelowDivider(transcript, anchor, userId, _openUnreadCount);
}

void RoomUnreadJumps::clearUnreadState()
{
    _unreadClearedRoomId = _screen.currentRoomId();
    if (_openUnreadCount <= 0 && _unreadMentionIds.isEmpty())
        return;
    // The anchor's room stays: the anchor keeps none for the rest of the visit.
    _openUnreadCount = 0;
    _unreadMentionIds.clear();
    _unreadAnchor.reset();
    _s.redrawLater();
}

void RoomUnreadJumps::raiseOpenUnreadFromReadPoint(const ChatRoom& room, const QList<ChatMessage>& transcript)
{
    if (!_screen.isPrimary() || room.id != _screen.currentRoomId() || room.id == _unreadClearedRoomId || !_screen.hasChatHolder())
        return;
    ChatNotifier& chat = ChatNotifier::of(_s.state);
    // A visit that caught up may raise once more, then never again.
    if (chat.state().visitCaughtUpChatIds.contains(room.id))
        _unreadClearedRoomId = room.id;
    const qint64 unread = unreadAfterReadSeq(transcript, _s.state.read(chatViewerIdProvider).state(),
                                             chat.visits().visitReadSeq(room.id), room.id);
    if (_openUnreadCount >= unread)
        return;
    _openUnreadCount = unread;
    _unreadAnchor.reset();
    _anchorRoomId.reset();
    _mentionsRoomId.reset();
}

void RoomUnreadJumps::calculateUnreadMentions(const ChatRoom& room, const QList<ChatMessage>& transcript)
{
    if (_mentionsRoomId == room.id || isMessageCacheStale(transcript, room.lastMessageAt))
        return;
    const std::optional<QString> userId = _s.state.read(chatViewerIdProvider).state();
    std::optional<QString> anchor;
    if (_openUnreadCount >= 1)
        anchor = resolveUnreadAnchor(transcript, userId);
    std::optional<QString> name;
    if (_screen.hasChatHolder())
        name = ChatNotifier::of(_s.state).signedInDisplayName();
    const std::optional<QStringList> ids = tolvik::unreadMentionIds(transcript, anchor, userId, name, _openUnreadCount);
    if (!ids)
        return; // tried again at the next drawing
    _mentionsRoomId = room.id;
    if (!ids->isEmpty() || !_unreadMentionIds.isEmpty())
        _unreadMentionIds = *ids;
}

void RoomUnreadJumps::showUnreadSince(qint64 count)
{
    _openUnreadCount = count;
    _unreadAnchor.reset();
    _anchorRoomId.reset();
    const std::optional<QString> anchor =
        resolveUnreadAnchor(_s.currentRoomRows(), _s.state.read(chatViewerIdProvider).state());
    _s.redrawLater();
    if (!anchor)
        return;
    const QString id = *anchor;
    QTimer::singleShot(0, this, [this, id] { jumpToMessage(id); });
}

void RoomUnreadJumps::onListAtNewest(bool atNewest)
{
    if (atNewest == _atNewest)
        return;
    _atNewest = atNewest;
    if (atNewest)
        clearUnreadState();
    _s.redrawLater();
}

void ChatDetailScreen::redrawLater()
{
    _redrawLater.request();
}

void ChatDetailScreen::showNotice(const QString& text, int ms)
{
    showSnackNotice(this, _env.notice, text, ms);
}

void RoomUnreadJumps::handleMentionButtonTap()
{
    if (_unreadMentionIds.isEmpty() || !_screen.messageList()->initialScrollDone()) {
        _s.showNotice(QStringLiteral("No more mentions"), kUnreadNoticeMs);
        return;
    }
    const QString first = _unreadMentionIds.takeFirst();
    jumpToMessage(first);
    _s.redrawLater();
    const qint64 left = _unreadMentionIds.size();
    _s.showNotice(left == 0 ? QStringLiteral("Jumped to last mention")
                         : QStringLiteral("Jumped to mention (%1 remaining - tap @ again for next)").arg(left),
               kUnreadNoticeMs);
}

void RoomUnreadJumps::handleScrollDownButtonTap()
{
    if (_s.listShown())
        _screen.messageList()->setOffsetFromNewest(0);
    clearUnreadState();
}

void RoomUnreadJumps::handleInputFocused()
{
    if (_s.listShown() && _screen.messageList()->offsetFromNewest() > 0)
        _screen.messageList()->slideToNewest();
    clearUnreadState();
}

void RoomUnreadJumps::takeJumpRequest()
{
    auto& requests = _s.state.read(jumpToMessageProvider);
    const std::optional<QString> selectedId = [this]() -> std::optional<QString> {
        const std::optional<ChatRoom> selected = _s.state.read(selectedChatProvider).state();
        return selected ? std::optional<QString>(selected->id) : std::nullopt;
    }();
    // A request for another room stays for a pane that shows it.
    const std::optional<QString> messageId = jumpTargetFor(requests.state(), selectedId);
    if (!messageId)
        return;
    requests.setState(std::nullopt);
    const QString id = *messageId;
    QTimer::singleShot(0, this, [this, id] { jumpToMessage(id); });
}

void RoomUnreadJumps::jumpToMessage(QString messageId)
{
    spawn(runJump(QPointer<RoomUnreadJumps>(this), std::move(messageId)), "jump to message");
}

QCoro::Task<void> RoomUnreadJumps::runJump(QPointer<RoomUnreadJumps> self, QString messageId)
{
    if (!self)
        co_return;
    const std::shared_ptr<ChatNodeSource> source = self->_s.source;
    for (int wait = 0; wait < kUnreadTranscriptWaits && self->_s.currentRoomRows().isEmpty(); ++wait) {
        co_await schedulerDelay(kUnreadTranscriptWaitMs);
        if (!self)
            co_return;
    }
    std::function<QCoro::Task<std::optional<bool>>()> loadOlder;
    if (source)
        loadOlder = [source] { return source->loadOlder(); };
    std::function<QList<ChatMessage>()> read = [self]() {
        return self ? self->_s.currentRoomRows() : QList<ChatMessage>{};
    };
    co_await pageUntilLoaded(std::move(loadOlder), messageId, std::move(read));
    if (!self)
        co_return;
    self->_s.draw();
    // The list's own row of the message: hidden rows make list positions differ from the transcript's.
    if (!self->_s.listShown() || !self->_screen.messageList()->rowKeyOf(messageId)) {
        self->_s.showNotice(QStringLiteral("Original message not found"), kUnreadNotFoundMs);
        co_return;
    }
    self->_jumpHighlightId = messageId;
    self->_s.draw();
    self->_screen.messageList()->scrollToMessage(messageId);
    QPointer<RoomUnreadJumps> guard = self;
    Scheduler::instance().singleShot(kJumpHighlightDelayMs + kJumpHighlightMs, [guard, messageId] {
        if (!guard || guard->_jumpHighlightId != messageId)
            return;
        guard->_jumpHighlightId.reset();
        guard->_s.draw();
    });
}

void RoomUnreadJumps::fetchLastSeen(const QString& roomId)
{
    QPointer<RoomUnreadJumps> self(this);
    auto fetch = _s.env.lastReadMessageId;
    spawn(
        [](QPointer<RoomUnreadJumps> jumps, decltype(fetch) read, QString room) -> QCoro::Task<void> {
            std::optional<QString> id;
            try {
                id = co_await read(room);
            } catch (const std::exception&) {
                co_return; // the list then opens without a read position
            }
            if (!jumps || !id || jumps->_screen.currentRoomId() != room)
                co_return;
            jumps->_lastReadMessageId = id;
            jumps->_s.draw();
        }(self, fetch, roomId),
        "last read message");
}

} // namespace tolvik
