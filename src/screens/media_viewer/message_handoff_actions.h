#pragma once

#include "screens/media_viewer/wendo_room.h"
#include "providers/chat/media/chat_media_saves.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class MessageMediaOps;
class StateContainer;
class SystemShareSheet;
struct ChatMessage;

// What the hand-off actions use; an empty media or share sheet takes the process's own. Saving
// to the device needs the account's downloads (and media ops that have them, for pictures).
struct MessageHandoffEnv
{
    const MessageMediaOps* media = nullptr;
    SystemShareSheet* shareSheet = nullptr;
    std::optional<ChatMediaSaves> downloads;
};

// The actions that take a message out of its conversation, shared by the
// options sheet and the hover bar. Each reports in the snack bar of
// `context`'s window and never throws to its caller.

// Savable media as a file, else the trimmed words through the share sheet
// anchored at the window's upper half; nothing for neither.
[[nodiscard]] QCoro::Task<void> shareMessage(QWidget* context, ChatMessage message, MessageHandoffEnv env = {});
// The message's file under its share name, with its words as the caption.
[[nodiscard]] QCoro::Task<void> shareMediaExternally(QWidget* context, ChatMessage message, MessageHandoffEnv env = {});
// Every album item that has a file, in album order; nothing when none has.
[[nodiscard]] QCoro::Task<void> shareAlbum(QWidget* context, QList<ChatMessage> album, MessageHandoffEnv env = {});
// Pictures as pictures, audio as MP3, anything else as a file ("file" without a name), saved
// through `env.downloads`; without it (a caller's wiring fault) it throws std::invalid_argument.
[[nodiscard]] QCoro::Task<void> saveMessageToDevice(QWidget* context, ChatMessage message, MessageHandoffEnv env = {});

// Asks the open room's composer to prepare `message` for its external
// people; nothing when the message is not of the open room.
void sendExternallyFromComposer(StateContainer& state, const ChatMessage& message);

// The row's forward, if it offers one: the whole album for an album head.
std::optional<std::function<void()>> forwardAction(const ChatMessage& message, bool embedRoom, bool headsAlbum,
                                                   std::function<void(const ChatMessage&)> onForward,
                                                   std::function<void(const QList<ChatMessage>&)> onForwardMessages,
                                                   QList<ChatMessage> albumMessages);
// "Ask Wendo about this", if the row offers it.
std::optional<std::function<void()>> askWendoAction(QWidget* context, StateContainer& state,
                                                    const ChatMessage& message, bool embedRoom, bool headsAlbum,
                                                    AssistantRoomFinder finder = {});

} // namespace tolvik
