#include "providers/chat/holder/chat_reads.h"

#include "providers/chat/history/room_history_stores.h"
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

struct ChatReads::ReadParts
{
    std::unique_ptr<OwnMessageTicks> ticks;
    std::unique_ptr<OwnReads> reads; // uses `ticks`: declared after it, so it goes first
};

void ChatReads::ReadPartsDeleter::operator()(ReadParts* parts) const
{
    delete parts;
}

ChatReads::ChatReads(ChatNotifier& chat, ChatSteps& steps)
    : _chat(chat)
    , _steps(steps)
{
}

ChatReads::~ChatReads() = default;

void ChatReads::ensureReadParts()
{
    if (_readParts)
        return;
    ChatReceiptsHost host;
    host.signedInUserId = [this] { return _chat.signedInUserId(); };
    host.selectedChatId = [this] { return _steps.selectedChatId(); };
    host.selectedChat = [this] { return _chat.isDisposed() ? std::nullopt : _chat.state().selectedChat; };
    host.setSelectedChat = [this](const ChatRoom& room) {
        _steps.setChatState({.selectedChat = std::optional<ChatRoom>(room)});
    };
    host.participants = [this] { return _chat.isDisposed() ? QList<ChatParticipant>{} : _chat.state().participants; };
    host.clearSelectedChat = [this] {
        if (_hooks.clearSelectedChat)
            _hooks.clearSelectedChat();
    };
    host.appOnScreen = [this] {
        return _hooks.appOnScreen ? _hooks.appOnScreen() : chatReadsAppOnScreen();
    };
    host.clearBannersForRoom = [this](QString roomId) {
        return _hooks.clearBannersForRoom ? _hooks.clearBannersForRoom(std::move(roomId))
                                          : chatReadsNoBanners(std::move(roomId));
    };
    host.roomsWithDeliveredBanners = [this] {
        return _hooks.roomsWithDeliveredBanners ? _hooks.roomsWithDeliveredBanners() : chatReadsNoBannerRooms();
    };
    host.clearMissedCallRoom = [this](const QString& roomId) {
        if (_hooks.clearMissedCallRoom)
            _hooks.clearMissedCallRoom(roomId);
    };
    StateContainer& container = _steps.container();
    _readParts.reset(new ReadParts);
    _readParts->ticks =
        std::make_unique<OwnMessageTicks>(host, container, _chat.history().stores(), _steps.chatDb(), _steps.chatService());
    _readParts->reads =
        std::make_unique<OwnReads>(std::move(host), container, *_readParts->ticks, _steps.chatDb(), _steps.chatService());

    // Another account: what was asked and accepted for the last one goes.
    _readPartsUserId = _chat.signedInUserId();
    listen(container.read(authProvider), &_chat, [this](const AppAuthState&) {
        const std::optional<QString> user = _chat.signedInUserId();
        if (user == _readPartsUserId || !_readParts)
            return;
        _readPartsUserId = user;
        _readParts->ticks->clear();
        _readParts->reads->clear();
    });
    QObject::connect(&_chat, &StateNotifierBase::disposing, &_chat, [this] {
        _readParts->ticks->dispose();
        _readParts->reads->dispose();
    });
    _steps.hooks().sendReadHeldWhileAway = [this] { own().sendReadHeldWhileAway(); };
}

OwnMessageTicks& ChatReads::ticks()
{
    ensureReadParts();
    return *_readParts->ticks;
}

OwnReads& ChatReads::own()
{
    ensureReadParts();
    return *_readParts->reads;
}

} // namespace tolvik
