#pragma once

#include "core/chat/gap_detector.h"
#include "services/chat/ordered_message_store.h"
#include "services/chat/sync/i_message_source.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// Keeps one room's ordered store complete against the server's numbering:
// stores every message event, records the room sequences seen, and reads the
// missing ranges and the tail past the newest held message from the source.
class SyncReconciler
{
public:
    // One tail fill reads at most this many sequences; a longer tail takes later fills.
    static constexpr qint64 kTailWindow = 500;

    // The room's cleared-at time (ISO-8601) as the chat state holds it, or none.
    using ClearedAtOf = std::function<std::optional<QString>()>;

    SyncReconciler(QString roomId, std::shared_ptr<OrderedMessageStore> store,
                   std::shared_ptr<GapDetector> gapDetector, std::shared_ptr<IMessageSource> source,
                   ClearedAtOf clearedAtOf);
    ~SyncReconciler();
    SyncReconciler(const SyncReconciler&) = delete;
    SyncReconciler& operator=(const SyncReconciler&) = delete;

    // Stores one event at once: a deletion (or any later kind) as a tombstone.
    void onEvent(const MessageEvent& event);
    // Every gap once, then the tail. A failed read leaves its range missing for
    // the next fill; the fill itself never fails for it.
    [[nodiscard]] QCoro::Task<void> gapFill();
    // A fill still running stops at its next read; nothing is written after this.
    void dispose();

    const QString& roomId() const;
    const std::shared_ptr<OrderedMessageStore>& store() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace tolvik
