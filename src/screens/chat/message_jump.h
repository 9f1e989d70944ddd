#pragma once

#include "models/chat/messages/chat_message.h"
#include "providers/chat/rooms/open_room_views.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// Paging stops after this many older pages or this long, whichever comes first.
inline constexpr int kJumpMaxPages = 40;
inline constexpr qint64 kJumpMaxWaitMs = 30'000;

// The message a jump request asks this room to show; none for another room.
std::optional<QString> jumpTargetFor(const std::optional<JumpToMessageTarget>& target,
                                     const std::optional<QString>& roomId);

// Loads older pages until the transcript holds `messageId`, the history ends
// (`loadOlder` does not report more) or the limits above are reached. True
// when the message is loaded.
[[nodiscard]] QCoro::Task<bool> pageUntilLoaded(std::function<QCoro::Task<std::optional<bool>>()> loadOlder,
                                                QString messageId,
                                                std::function<QList<ChatMessage>()> readTranscript);

} // namespace tolvik
