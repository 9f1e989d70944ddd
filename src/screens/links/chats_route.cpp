#include "screens/links/chats_route.h"

#include "core/routing/route_table.h"
#include "screens/chats/chats_page.h"
#include "screens/links/chat_link_screen.h"

namespace tolvik {

namespace {

QString chatsRouteRoomId(const RouteMatch& match)
{
    return match.queryValue(QStringLiteral("id")).value_or(QString()).trimmed();
}

} // namespace

QWidget* buildChatsRoutePage(StateContainer& state, const RouteMatch& match)
{
    const QString roomId = chatsRouteRoomId(match);
    if (roomId.isEmpty())
        return new ChatsPage(state);
    auto* link = new ChatLinkScreen(state, roomId, match.queryValue(QStringLiteral("msg")));
    link->setThreadId(match.queryValue(QStringLiteral("thread")).value_or(QString()));
    return link;
}

bool retargetChatsRoutePage(QWidget* page, const RouteMatch& match)
{
    // A location naming a room opens it through its link page first.
    return dynamic_cast<ChatsPage*>(page) && chatsRouteRoomId(match).isEmpty();
}

} // namespace tolvik
