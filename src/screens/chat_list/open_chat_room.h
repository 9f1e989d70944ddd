#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <optional>

namespace tolvik {

class RouterView;
class StateContainer;

// Windows narrower than this show a room as a page of its own.
inline constexpr int kChatPhoneLayoutMaxWidth = 768;

// Opens a room from anywhere: "chats" becomes the active feature, the chat
// state selects the room, the window goes to "/chats", and in the phone
// layout (the flag, else a window narrower than 768) the room's page is
// pushed one event-loop turn later, while the router still exists.
[[nodiscard]] QCoro::Task<void> openChatRoom(QPointer<RouterView> router, StateContainer& state, QString roomId,
                                             std::optional<bool> phone = std::nullopt);

// Lends openChatRoom to the pages the chat screens sit above (chatWindowHooksProvider).
void installChatRoomOpener(StateContainer& state);

} // namespace tolvik
