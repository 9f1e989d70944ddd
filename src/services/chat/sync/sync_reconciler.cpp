#include "services/chat/sync/sync_reconciler.h"

#include "models/chat/messages/message_placements.h"
#include "services/chat/message_merger.h"
#include "services/chat/sync/catchup_cursor.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcSyncReconciler, "tolvik.chat.sync")

} // namespace

struct SyncReconciler::State
{
    QString roomId;
    std::shared_ptr<OrderedMessageStore> store;
    std::shared_ptr<GapDetector> gapDetector;
    std::shared_ptr<IMessageSource> source;
    ClearedAtOf clearedAtOf;
    bool disposed = false;

    // Each message's sequence in this room, so a placed copy records its placement.
    void observeRoomSequences(const QList<ChatMessage>& messages) const
    {
        for (const ChatMessage& message : messages) {
            if (const std::optional<qint64> seq = roomSeqOf(message, roomId))
                gapDetector->observe(*seq);
        }
    }
};

namespace {

QCoro::Task<void> syncReconcilerTailFill(std::shared_ptr<SyncReconciler::State> state,
                                         std::optional<QString> clearedAt)
{
    const std::optional<qint64> cursor = nextCatchupSeqCursor(state->store->toList(), state->roomId);
    if (!cursor)
        co_return;
    QList<ChatMessage> tail;
    try {
        tail = co_await state->source->fetchRange(state->roomId, *cursor + 1, *cursor + SyncReconciler::kTailWindow,
                                                  clearedAt);
    } catch (...) {
        logCaughtFailure(lcSyncReconciler(), "reading a room's tail", QtInfoMsg);
        co_return;
    }
    if (state->disposed || tail.isEmpty())
        co_return;
    state->store->upsertAll(tail);
    state->observeRoomSequences(tail);
}

QCoro::Task<void> syncReconcilerGapFill(std::shared_ptr<SyncReconciler::State> state)
{
    const QList<SeqRange> gaps = state->gapDetector->detectGaps();
    const std::optional<QString> clearedAt = state->clearedAtOf ? state->clearedAtOf() : std::nullopt;
    for (const SeqRange& gap : gaps) {
        if (state->disposed)
            co_return;
        QList<ChatMessage> found;
        try {
            found = co_await state->source->fetchRange(state->roomId, gap.first, gap.last, clearedAt);
        } catch (...) {
            logCaughtFailure(lcSyncReconciler(), "reading a gap of a room", QtInfoMsg);
            continue; // it stays a gap for the next fill
        }
        if (state->disposed)
            co_return;
        if (found.isEmpty()) {
            // Nothing there for this viewer: never ask for the range again.
            state->gapDetector->observeRange(gap.first, gap.last);
            continue;
        }
        for (const ChatMessage& message : found)
            state->store->upsert(message);
        state->observeRoomSequences(found);
    }
    if (!state->disposed)
        co_await syncReconcilerTailFill(state, clearedAt);
}

} // namespace

SyncReconciler::SyncReconciler(QString roomId, std::shared_ptr<OrderedMessageStore> store,
                               std::shared_ptr<GapDetector> gapDetector, std::shared_ptr<IMessageSource> source,
                               ClearedAtOf clearedAtOf)
    : _state(std::make_shared<State>(State{std::move(roomId), std::move(store), std::move(gapDetector),
                                           std::move(source), std::move(clearedAtOf)}))
{
}

SyncReconciler::~SyncReconciler()
{
    dispose();
}

void SyncReconciler::onEvent(const MessageEvent& event)
{
    if (_state->disposed)
        return;
    const bool tombstone = static_cast<int>(event.type) >= static_cast<int>(MessageEventType::deleted);
    _state->store->upsert(tombstone ? entomb(event.message) : event.message);
    _state->observeRoomSequences({event.message});
}

QCoro::Task<void> SyncReconciler::gapFill()
{
    return syncReconcilerGapFill(_state);
}

void SyncReconciler::dispose()
{
    _state->disposed = true;
}

const QString& SyncReconciler::roomId() const
{
    return _state->roomId;
}

const std::shared_ptr<OrderedMessageStore>& SyncReconciler::store() const
{
    return _state->store;
}

} // namespace tolvik
