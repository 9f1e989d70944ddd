#include "screens/chats/chats_route.h"

#include "core/routing/route_table.h"
#include "screens/chats/chats_page.h"
#include "screens/links/chat_link_screen.h"

namespace tolvik {

QWidget* buildChatsRoutePage(StateContainer& state, const RouteMatch& match)
{
    const QString roomId = match.queryValue(QStringLiteral("id")).value_or(QString()).trimmed();
    if (roomId.isEmpty())
        return new ChatsPage(state);
    auto* link = new ChatLinkScreen(state, roomId, match.queryValue(QStringLiteral("msg")));
    link->setThreadId(match.queryValue(QStringLiteral("thread")).value_or(QString()));
    return link;
}

} // namespace tolvik
