#pragma once

class QWidget;

namespace tolvik {

class StateContainer;
struct RouteMatch;

// The page of "/chats". With a room in "id" (a search hit's location, with
// "thread" for a thread and "msg" for a message) it opens that room as a chat
// link does, then gives way to the chats page; without one it is the chats page.
QWidget* buildChatsRoutePage(StateContainer& state, const RouteMatch& match);
// "/chats" again over the chats page keeps it: it follows the selected room itself.
bool retargetChatsRoutePage(QWidget* page, const RouteMatch& match);

} // namespace tolvik
