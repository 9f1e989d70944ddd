#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

enum class ThreadReferenceKind { pointer, share };

// The card a message shows for a thread that lives elsewhere or was shared here.
struct ThreadReference
{
    ThreadReferenceKind kind = ThreadReferenceKind::pointer;
    QString threadRoomId; // never empty
    QString title;        // "a conversation" when none was given
    QString preview;
    qint64 messageCount = 0;

    // From a message's metadata: needs a "thread_reference" object of version 1
    // with a non-empty "thread_room_id".
    static std::optional<ThreadReference> fromMetadata(const Json* metadata);

    bool operator==(const ThreadReference&) const = default;
};

} // namespace tolvik
