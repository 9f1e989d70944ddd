#include "screens/links/chat_link_screen.h"

#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/links/link_targets.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "screens/chat_list/open_chat_room.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcChatLinkScreen, "tolvik.chat.link_screen")

// Outside coroutines: the logging macro's holder type has no linkage to keep in a frame.
void chatLinkLogCacheFailure(const char* what)
{
    qCDebug(lcChatLinkScreen) << "cached room lookup failed:" << what;
}

constexpr char32_t kChatLinkScreenCloudOff = 0xE08D;
constexpr char32_t kChatLinkScreenNotFound = 0xE4AD; // search-x

} // namespace

ChatLinkScreen::ChatLinkScreen(StateContainer& state, QString roomId, std::optional<QString> messageId,
                               ChatLinkScreenEnv env, QWidget* parent)
    : QWidget(parent), _state(state), _roomId(std::move(roomId)), _messageId(messageId.value_or(QString())),
      _env(std::move(env))
{
    setObjectName(QStringLiteral("chatLinkScreen"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);

    auto* waiting = new QWidget(this);
    waiting->setObjectName(QStringLiteral("chatLinkWaiting"));
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new AppSpinner(AppSpinnerSize::md, waiting), 0, Qt::AlignCenter);
    waitingColumn->addStretch(1);
    _stack->addWidget(waiting);

    _missing = new QWidget(this);
    _missing->setObjectName(QStringLiteral("chatLinkNotAvailable"));
    auto* missingColumn = new QVBoxLayout(_missing);
    missingColumn->setContentsMargins(24, 24, 24, 24);
    auto* notice = new AppEmptyState(QStringLiteral("This chat isn't on this device yet"), AppEmptyStateVariant::panel,
                                     _missing);
    notice->setObjectName(QStringLiteral("chatLinkNotice"));
    notice->setIcon(kChatLinkScreenCloudOff);
    notice->setMessage(QStringLiteral("Connect to the internet to open it."));
    auto* back = new AppButton(QStringLiteral("Go to chats"));
    back->setObjectName(QStringLiteral("chatLinkGoToChats"));
    back->setVariant(AppButtonVariant::link);
    connect(back, &AppInteraction::tapped, this, [this] { go(QStringLiteral("/chats")); });
    notice->setAction(back);
    missingColumn->addStretch(1);
    missingColumn->addWidget(notice, 0, Qt::AlignCenter);
    missingColumn->addStretch(1);
    _stack->addWidget(_missing);
    _stack->setCurrentIndex(0);

    QPointer<ChatLinkScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            spawn(run(self), "open a chat link");
    });
}

QCoro::Task<bool> ChatLinkScreen::knownHere()
{
    for (const ChatRoom& room : _state.read(allRoomsProvider).state()) {
        if (room.id == _roomId)
            co_return true;
    }
    // A cache that cannot be read knows no room; online the chat state can still fetch it.
    co_return co_await linkedRoomCached(_state, _roomId, _env.database,
                                        [](const char* why) { chatLinkLogCacheFailure(why); });
}

QCoro::Task<void> ChatLinkScreen::run(QPointer<ChatLinkScreen> screen)
{
    if (!screen)
        co_return;
    const bool known = co_await screen->knownHere();
    if (!screen)
        co_return;
    const bool online =
        screen->_env.isOnline ? screen->_env.isOnline() : screen->_state.read(connectivityProvider).state();
    if (!known && !online) {
        screen->markNotAvailable();
        co_return;
    }
    if (!known) {
        // Opening a room the server does not have would show an empty stand-in whose sends fail.
        RoomLookup lookup = RoomLookup::unknown;
        try {
            if (screen->_env.lookUpRoom)
                lookup = co_await screen->_env.lookUpRoom(screen->_roomId);
            else
                lookup = co_await linkedRoomLookUp(screen->_state, screen->_roomId);
        } catch (...) {
            logCaughtFailure(lcChatLinkScreen(), "looking the linked room up failed", QtDebugMsg);
        }
        if (!screen)
            co_return;
        if (lookup == RoomLookup::missing) {
            screen->markNotFound();
            co_return;
        }
    }
    screen->open();
}

void ChatLinkScreen::open()
{
    if (!_messageId.isEmpty())
        _state.read(jumpToMessageProvider).setState(JumpToMessageTarget{_roomId, _messageId});
    if (_env.openRoom) {
        _env.openRoom(_roomId);
        return;
    }
    // Going to "/chats" replaces this page: nothing here is touched afterwards.
    StateContainer& state = _state;
    const QString threadId = _threadId;
    spawn(openChatRoom(routerViewAbove(this), _state, _roomId), "open a linked chat");
    openThreadBeside(state, threadId);
}

void ChatLinkScreen::openThreadBeside(StateContainer& state, const QString& threadId)
{
    if (threadId.isEmpty())
        return;
    // The room screen that now shows the parent opens it beside; an unknown thread leaves the parent alone.
    for (const ChatRoom& room : state.read(allRoomsProvider).state()) {
        if (room.id == threadId) {
            state.read(autoOpenThreadProvider).setState(room);
            return;
        }
    }
}

void ChatLinkScreen::markNotAvailable()
{
    _notAvailable = true;
    _stack->setCurrentWidget(_missing);
}

void ChatLinkScreen::markNotFound()
{
    _notFound = true;
    if (auto* notice = _missing->findChild<AppEmptyState*>(QStringLiteral("chatLinkNotice"))) {
        notice->titleLabel()->setText(QStringLiteral("Chat not found"));
        notice->setMessage(QStringLiteral("It may have been deleted, or you are not a member of it."));
        notice->setIcon(kChatLinkScreenNotFound);
    }
    _stack->setCurrentWidget(_missing);
}

void ChatLinkScreen::go(const QString& location)
{
    if (_env.navigate) {
        _env.navigate(location);
        return;
    }
    if (RouterView* router = routerViewAbove(this))
        router->go(location);
}

} // namespace tolvik
