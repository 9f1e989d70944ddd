#include "screens/chat/message_jump.h"

#include "utils/time/clock.h"

#include <algorithm>

namespace tolvik {

namespace {

bool messageJumpHolds(const QList<ChatMessage>& transcript, const QString& messageId)
{
    return std::any_of(transcript.cbegin(), transcript.cend(),
                       [&messageId](const ChatMessage& message) { return message.id == messageId; });
}

} // namespace

std::optional<QString> jumpTargetFor(const std::optional<JumpToMessageTarget>& target,
                                     const std::optional<QString>& roomId)
{
    if (!target || !roomId || target->roomId != *roomId || target->messageId.isEmpty())
        return std::nullopt;
    return target->messageId;
}

QCoro::Task<bool> pageUntilLoaded(std::function<QCoro::Task<std::optional<bool>>()> loadOlder, QString messageId,
                                  std::function<QList<ChatMessage>()> readTranscript)
{
    const qint64 started = Clock::instance().monotonicMicros();
    for (int pass = 0; pass < kJumpMaxPages; ++pass) {
        if (messageJumpHolds(readTranscript(), messageId))
            co_return true;
        if ((Clock::instance().monotonicMicros() - started) / 1000 > kJumpMaxWaitMs)
            co_return false;
        if (!loadOlder)
            break;
        std::optional<bool> more;
        try {
            more = co_await loadOlder();
        } catch (const std::exception&) {
            break; // a failed page ends the search like the end of history
        }
        if (more != true)
            break;
    }
    co_return messageJumpHolds(readTranscript(), messageId);
}

} // namespace tolvik
