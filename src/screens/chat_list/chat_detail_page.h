#pragma once

#include <QString>

namespace tolvik {

class RouterView;

// A room as a page of its own, for narrow windows.
struct ChatDetailPage
{
    // The route of a room's page ("/chats/<encoded id>").
    static QString location(const QString& roomId);
    // Pushes the room's page on the root navigator; a page of that room that is
    // already open is brought back instead of stacking a second one.
    static void open(RouterView& router, const QString& roomId);
};

} // namespace tolvik
