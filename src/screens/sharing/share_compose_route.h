#pragma once

#include "utils/json/json.h"

#include <QString>

#include <optional>

class QWidget;

namespace tolvik {

class RouterView;
class StateContainer;
struct RouteMatch;

// Opens "/share-compose" for the item, with a chat to tick first.
void openShareCompose(RouterView& router, StateContainer& state, Json item,
                      const std::optional<QString>& preselectedChatId = std::nullopt);

// The page of "/share-compose": the send-to screen for the item the route
// was opened with (an empty text item when there is none) and the
// "preselectedChatId" query value.
QWidget* buildShareComposeRoute(StateContainer& state, RouterView* router, const RouteMatch& match);

} // namespace tolvik
