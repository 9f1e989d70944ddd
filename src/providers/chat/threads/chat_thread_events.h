#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <optional>

namespace tolvik {

class ChatAnalytics;

// The thread events a window's screens report to product analytics: opened, deleted, shared.
// Nothing to hold, so its state is a constant.
class ChatThreadEvents final : public StateNotifier<bool>
{
public:
    explicit ChatThreadEvents(ChatAnalytics& analytics);

    // `surface`: "primary", "secondary", "rail", "column" or "page".
    void opened(const std::optional<QString>& parentRoomId, const QString& surface, const QString& threadId);
    void deleted(bool success, const QString& threadId);
    void shared(bool success, const QString& threadId);

private:
    ChatAnalytics& _analytics;
};

// Over the process's chat analytics.
extern const Provider<ChatThreadEvents> chatThreadEventsProvider;

} // namespace tolvik
