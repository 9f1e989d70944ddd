#pragma once

#include <QString>

#include <compare>
#include <cstddef>

namespace tolvik {

struct ChatMessage;

// The display order of one message in a room: position time in microseconds
// (placement, else move, else creation), then position sequence (placement,
// else server, else 0), then the id as text. The id makes keys of different
// messages distinct.
struct MessageKey
{
    qint64 time = 0;
    qint64 sequence = 0;
    QString messageId;

    static MessageKey of(const ChatMessage& message);

    // Negative, zero or positive; ids compare by UTF-16 code unit.
    int compareTo(const MessageKey& other) const;
    bool operator<(const MessageKey& other) const { return compareTo(other) < 0; }
    bool operator==(const MessageKey& other) const = default;
};

size_t qHash(const MessageKey& key, size_t seed = 0);

} // namespace tolvik
