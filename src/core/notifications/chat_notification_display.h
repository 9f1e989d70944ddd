#pragma once

#include "utils/time/instant.h"

#include <QString>

namespace tolvik {

// How chat shows up in notification-style previews.
class ChatNotificationDisplay
{
public:
    ChatNotificationDisplay() = delete;

    // "📷 Photo", "🎥 Video", "🎤 Voice message", "📊 Poll", else "📎 Attachment";
    // the type is compared in lower case.
    static QString mediaLabel(const QString& mediaType);
};

// A realtime message is worth acting on unless it was created more than 30 s
// before listening started, or more than 30 s ahead of now.
bool isLiveEnoughToNotify(Instant createdAt, Instant listeningStart, Instant now);

} // namespace tolvik
