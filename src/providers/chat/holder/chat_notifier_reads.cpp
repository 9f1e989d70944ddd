// Own reads and delivery acknowledgements of the chat state holder: the parts
// that own that state are made here and reached through these members.
#include "providers/chat/holder/chat_notifier.h"

#include "providers/auth/auth_notifier.h"
#include "providers/chat/sends/own_message_ticks.h"
#include "providers/chat/sends/own_reads.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <QGuiApplication>
#include <QWindow>

namespace tolvik {

namespace {

QCoro::Task<void> chatReadsNoBanners(QString)
{
    co_return;
}

QCoro::Task<QSet<QString>> chatReadsNoBannerRooms()
{
    co_return QSet<QString>{};
}

// On screen unless the application is hidden or suspended, or every window of
// it is hidden or minimised; merely inactive counts as on screen.
bool chatReadsAppOnScreen()
{
    const Qt::ApplicationState appState = QGuiApplication::applicationState();
    if (appState == Qt::ApplicationHidden || appState == Qt::ApplicationSuspended)
        return false;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    bool anyWindow = false;
    for (const QWindow* window : windows) {
        if (window->type() != Qt::Window)
            continue;
        anyWindow = true;
        if (window->isVisible() && window->visibility() != QWindow::Minimized)
            return true;
    }
    return !anyWindow;
}

} // namespace

struct ChatNotifier::ReadParts
{
    std::unique_ptr<OwnMessageTicks> ticks;
    std::unique_ptr<OwnReads> reads; // uses `ticks`: declared after it, so it goes first
};

void ChatNotifier::ReadPartsDeleter::operator()(ReadParts* parts) const
{
    delete parts;
}

void ChatNotifier::ensureReadParts()
{
    if (_readParts)
        return;
    ChatReceiptsHost host;
    host.signedInUserId = [this] { return signedInUserId(); };
    host.selectedChatId = [this] { return _selectedChatId; };
    host.selectedChat = [this] { return isDisposed() ? std::nullopt : state().selectedChat; };
    host.setSelectedChat = [this](const ChatRoom& room) {
        setChatState({.selectedChat = std::optional<ChatRoom>(room)});
    };
    host.participants = [this] { return isDisposed() ? QList<ChatParticipant>{} : state().participants; };
    host.clearSelectedChat = [this] {
        if (_readPartsHooks.clearSelectedChat)
            _readPartsHooks.clearSelectedChat();
    };
    host.appOnScreen = [this] {
        return _readPartsHooks.appOnScreen ? _readPartsHooks.appOnScreen() : chatReadsAppOnScreen();
    };
    host.clearBannersForRoom = [this](QString roomId) {
        return _readPartsHooks.clearBannersForRoom ? _readPartsHooks.clearBannersForRoom(std::move(roomId))
                                                   : chatReadsNoBanners(std::move(roomId));
    };
    host.roomsWithDeliveredBanners = [this] {
        return _readPartsHooks.roomsWithDeliveredBanners ? _readPartsHooks.roomsWithDeliveredBanners()
                                                         : chatReadsNoBannerRooms();
    };
    host.clearMissedCallRoom = [this](const QString& roomId) {
        if (_readPartsHooks.clearMissedCallRoom)
            _readPartsHooks.clearMissedCallRoom(roomId);
    };
    _readParts.reset(new ReadParts);
    _readParts->ticks = std::make_unique<OwnMessageTicks>(host, *_ref, *_history, *_chatDb, *_chatService);
    _readParts->reads =
        std::make_unique<OwnReads>(std::move(host), *_ref, *_readParts->ticks, *_chatDb, *_chatService);

    // Another account: what was asked and accepted for the last one goes.
    _readPartsUserId = signedInUserId();
    listen(_ref->read(authProvider), this, [this](const AppAuthState&) {
        const std::optional<QString> user = signedInUserId();
        if (user == _readPartsUserId || !_readParts)
            return;
        _readPartsUserId = user;
        _readParts->ticks->clear();
        _readParts->reads->clear();
    });
    connect(this, &StateNotifierBase::disposing, this, [this] {
        _readParts->ticks->dispose();
        _readParts->reads->dispose();
    });
    _hooks.sendReadHeldWhileAway = [this] { sendReadHeldWhileAway(); };
}

OwnMessageTicks& ChatNotifier::ownTicks()
{
    ensureReadParts();
    return *_readParts->ticks;
}

OwnReads& ChatNotifier::ownReads()
{
    ensureReadParts();
    return *_readParts->reads;
}

QCoro::Task<bool> ChatNotifier::sendRoomRead(QString roomId)
{
    return ownReads().sendRoomRead(std::move(roomId));
}

void ChatNotifier::releasePendingReadRoom(const QString& roomId)
{
    ownReads().releasePendingReadRoom(roomId);
}

void ChatNotifier::restorePendingReads()
{
    spawn(ownReads().restorePendingReads(), "chat.state pending reads");
}

bool ChatNotifier::holdsLocalRead(const QString& roomId)
{
    return ownReads().holdsLocalRead(roomId);
}

void ChatNotifier::noteLocalRead(const QString& roomId)
{
    ownReads().noteLocalRead(roomId);
}

void ChatNotifier::scheduleOpenRoomRead(const QString& roomId, const QString& userId, const QString& messageId)
{
    ownReads().scheduleOpenRoomRead(roomId, userId, messageId);
}

void ChatNotifier::sendReadHeldWhileAway()
{
    ownReads().sendReadHeldWhileAway();
}

void ChatNotifier::acknowledgeDelivery(const QString& roomId, const Json& data)
{
    ownReads().acknowledgeDelivery(roomId, data);
}

QCoro::Task<void> ChatNotifier::markRoomReadLocally(QString roomId, std::optional<QString> forUser)
{
    return ownReads().markRoomReadLocally(std::move(roomId), std::move(forUser));
}

QCoro::Task<bool> ChatNotifier::markAsUnread(QString roomId)
{
    return ownReads().markAsUnread(std::move(roomId));
}

void ChatNotifier::applyMarkedUnread(const QString& roomId, bool value)
{
    ownReads().applyMarkedUnread(roomId, value);
}

} // namespace tolvik
