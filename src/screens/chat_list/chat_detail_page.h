#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class ChatNotifier;
class DocksOnWiden;
class Navigator;
class RouterView;
class StateContainer;

// What opening a room's page does with the pages already there.
enum class ChatPageOpenAction { none, returnToMounted, replaceTop, push };

// A mounted room page as the decision sees it.
struct ChatPageFacts
{
    QString chatId;
    bool isCurrent = false;
};

// `pages` oldest first; `opening`: rooms whose page is pushed but not built yet.
ChatPageOpenAction chatPageOpenAction(const QString& chatId, const QList<ChatPageFacts>& pages,
                                      const QSet<QString>& opening);

// What a room page reaches; every empty one is the chat state's.
struct ChatDetailPageHooks
{
    // The page's body; none: the room screen in a window column.
    std::function<QWidget*(const QString& chatId)> content;
    std::function<std::optional<QString>()> selectedChat;
    std::function<void(const QString& chatId)> selectChat;
    std::function<void(const QString& released, const std::optional<QString>& fallback)> releaseSelection;
    // A pushed page slides in unless told otherwise (fixtures show it in place).
    bool slideIn = true;
};

// A room as a page of its own, for narrow windows. The window's room pages
// are never stacked twice for one room: opening a room returns to its page,
// replaces the room page on top, or pushes a page. A page keeps its room
// selected while it lives and hands the selection back to the page below when
// it goes; once the window widens to desktop width it takes itself off the
// stack and the room stays open in the wide layout.
class ChatDetailPage : public QWidget
{
public:
    ~ChatDetailPage() override;

    // The route of a room's page ("/chats/<encoded id>").
    static QString location(const QString& roomId);
    // Opens the room as a page on the router's root navigator.
    static void open(RouterView& router, StateContainer& state, const QString& roomId);
    static void open(Navigator& navigator, StateContainer& state, const QString& roomId,
                     ChatDetailPageHooks hooks = {});
    // Whether a route of a navigator is a room page.
    static bool isPageRoute(const QString& routeName);
    // The top room page shows the room.
    static bool isShowing(const QString& chatId);
    // The newest mounted page that is its navigator's top route, or none.
    static ChatDetailPage* topPage();
    // The mounted pages, oldest first.
    static QList<ChatDetailPage*> mountedPages();

    QString chatId() const { return _chatId; }
    bool isMounted() const { return _mounted; }
    bool isCurrent() const;
    bool docked() const { return _docked; }
    quint64 routeId() const { return _routeId; }

private:
    ChatDetailPage(Navigator& navigator, StateContainer& state, QString chatId, ChatDetailPageHooks hooks);
    static ChatDetailPage* build(Navigator& navigator, StateContainer& state, const QString& chatId,
                                 const ChatDetailPageHooks& hooks);
    void mount();

    QPointer<Navigator> _navigator;
    QPointer<StateContainer> _state;
    QPointer<ChatNotifier> _chat;
    QString _chatId;
    ChatDetailPageHooks _hooks;
    DocksOnWiden* _docking = nullptr;
    quint64 _routeId = 0;
    bool _mounted = false;
    bool _docked = false;
};

} // namespace tolvik
