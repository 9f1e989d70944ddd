#include "screens/chat_list/chat_detail_page.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "utils/paths/url_parts.h"
#include "widgets/layout/window_column.h"
#include "widgets/panels/docks_on_widen.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// The window's room pages. Only the main window shows them, so one list serves.
QList<ChatDetailPage*>& chatDetailPagesMounted()
{
    static QList<ChatDetailPage*> pages;
    return pages;
}

QSet<QString>& chatDetailPagesOpening()
{
    static QSet<QString> opening;
    return opening;
}

QString chatDetailRouteName(const QString& roomId)
{
    return QStringLiteral("ChatDetailPage:") + roomId;
}

// Pops until the route is on top; stops at the first route.
void chatDetailPopUntil(Navigator& navigator, quint64 routeId)
{
    while (navigator.canPop() && navigator.routes().last().id != routeId)
        navigator.pop();
}

} // namespace

ChatPageOpenAction chatPageOpenAction(const QString& chatId, const QList<ChatPageFacts>& pages,
                                      const QSet<QString>& opening)
{
    if (opening.contains(chatId))
        return ChatPageOpenAction::none;
    for (qsizetype i = pages.size() - 1; i >= 0; --i) {
        if (pages[i].chatId == chatId)
            return pages[i].isCurrent ? ChatPageOpenAction::none : ChatPageOpenAction::returnToMounted;
    }
    return pages.isEmpty() ? ChatPageOpenAction::push : ChatPageOpenAction::replaceTop;
}

QString ChatDetailPage::location(const QString& roomId)
{
    return QStringLiteral("/chats/") + encodeRouteId(roomId);
}

void ChatDetailPage::open(RouterView& router, StateContainer& state, const QString& roomId)
{
    if (Navigator* navigator = router.rootNavigator())
        open(*navigator, state, roomId);
}

void ChatDetailPage::open(Navigator& navigator, StateContainer& state, const QString& roomId, ChatDetailPageHooks hooks)
{
    QList<ChatPageFacts> facts;
    for (const ChatDetailPage* page : std::as_const(chatDetailPagesMounted()))
        facts.append({page->_chatId, page->isCurrent()});
    switch (chatPageOpenAction(roomId, facts, chatDetailPagesOpening())) {
    case ChatPageOpenAction::none:
        return;
    case ChatPageOpenAction::returnToMounted: {
        const QList<ChatDetailPage*> pages = chatDetailPagesMounted();
        for (qsizetype i = pages.size() - 1; i >= 0; --i) {
            ChatDetailPage* page = pages[i];
            if (page->_chatId != roomId)
                continue;
            if (page->_navigator && page->_routeId)
                chatDetailPopUntil(*page->_navigator, page->_routeId);
            return;
        }
        return;
    }
    case ChatPageOpenAction::replaceTop: {
        ChatDetailPage* top = chatDetailPagesMounted().last();
        Navigator* target = top->_navigator ? top->_navigator.data() : &navigator;
        const quint64 topRoute = top->_routeId;
        if (topRoute && !top->isCurrent())
            chatDetailPopUntil(*target, topRoute);
        ChatDetailPage* page = build(*target, state, roomId, hooks);
        chatDetailPagesOpening().insert(roomId);
        page->_routeId = target->replace(topRoute ? topRoute : target->routes().last().id, page, false,
                                         chatDetailRouteName(roomId));
        return;
    }
    case ChatPageOpenAction::push: {
        ChatDetailPage* page = build(navigator, state, roomId, hooks);
        chatDetailPagesOpening().insert(roomId);
        const NavigatorPage route = hooks.slideIn ? buildAdaptiveRoute(page) : buildNoTransitionPage(page);
        page->_routeId = navigator.push(route, chatDetailRouteName(roomId));
        return;
    }
    }
}

ChatDetailPage* ChatDetailPage::build(Navigator& navigator, StateContainer& state, const QString& chatId,
                                      const ChatDetailPageHooks& hooks)
{
    auto* page = new ChatDetailPage(navigator, state, chatId, hooks);
    // Like a page route, the page's own state comes to life once the push has been handled.
    QTimer::singleShot(0, page, [page] { page->mount(); });
    return page;
}

ChatDetailPage::ChatDetailPage(Navigator& navigator, StateContainer& state, QString chatId, ChatDetailPageHooks hooks)
    : _navigator(&navigator), _state(&state), _chatId(std::move(chatId)), _hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("chatDetailPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

void ChatDetailPage::mount()
{
    if (_mounted)
        return;
    _mounted = true;
    chatDetailPagesOpening().remove(_chatId);
    chatDetailPagesMounted().append(this);
    // The chat state as it is now, kept so the selection can be handed back after the page went.
    if (_state && _state->contains(chatProvider))
        _chat = &_state->read(chatProvider);

    const std::optional<QString> selected =
        _hooks.selectedChat ? _hooks.selectedChat()
        : _chat && _chat->opening().currentSelectedChat() ? std::optional<QString>(_chat->opening().currentSelectedChat()->id)
                                                 : std::nullopt;
    if (selected != _chatId) {
        if (_hooks.selectChat)
            _hooks.selectChat(_chatId);
        else if (_state)
            _state->read(chatSelectHookProvider).selectChat(_chatId);
    }

    QWidget* body = nullptr;
    if (_hooks.content) {
        body = _hooks.content(_chatId);
    } else if (_state) {
        auto* column = new WindowColumn(0);
        auto* inner = new QVBoxLayout(column);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(new ChatDetailScreen(*_state, {}, column));
        body = column;
    }
    if (body)
        layout()->addWidget(body);

    QPointer<ChatDetailPage> self(this);
    _docking = new DocksOnWiden(
        this,
        [self] {
            if (self && self->_navigator)
                self->_navigator->remove(self->_routeId);
        },
        [self] {
            if (!self || !self->_navigator)
                return false;
            for (const NavigatorRoute& route : self->_navigator->routes())
                if (route.id == self->_routeId)
                    return true;
            return false;
        });
    _docking->onDock = [self] {
        if (self)
            self->_docked = true;
    };
}

bool ChatDetailPage::isCurrent() const
{
    return _navigator && _routeId && !_navigator->routes().isEmpty() && _navigator->routes().last().id == _routeId;
}

ChatDetailPage* ChatDetailPage::topPage()
{
    const QList<ChatDetailPage*>& pages = chatDetailPagesMounted();
    for (qsizetype i = pages.size() - 1; i >= 0; --i)
        if (pages[i]->isCurrent())
            return pages[i];
    return nullptr;
}

QList<ChatDetailPage*> ChatDetailPage::mountedPages()
{
    return chatDetailPagesMounted();
}

bool ChatDetailPage::isPageRoute(const QString& routeName)
{
    return routeName.startsWith(chatDetailRouteName(QString()));
}

bool ChatDetailPage::isShowing(const QString& chatId)
{
    const ChatDetailPage* top = topPage();
    return top && top->_chatId == chatId;
}

ChatDetailPage::~ChatDetailPage()
{
    if (!_mounted) {
        chatDetailPagesOpening().remove(_chatId);
        return;
    }
    chatDetailPagesMounted().removeAll(this);
    if (_docked)
        return;
    // Once the current event is handled, so a page that replaced this one counts as the fallback.
    auto release = _hooks.releaseSelection;
    QPointer<ChatNotifier> chat = _chat;
    const QString released = _chatId;
    QTimer::singleShot(0, QCoreApplication::instance(), [release, chat, released] {
        const QList<ChatDetailPage*>& pages = chatDetailPagesMounted();
        const std::optional<QString> fallback =
            pages.isEmpty() ? std::nullopt : std::optional<QString>(pages.last()->chatId());
        if (release)
            release(released, fallback);
        else if (chat)
            chat->opening().releaseSelectedChat(released, fallback);
    });
}

} // namespace tolvik
