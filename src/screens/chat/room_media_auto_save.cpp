#include "screens/chat/room_media_auto_save.h"
#include "providers/chat/media/chat_media_saves.h"

#include "models/chat/messages/chat_message.h"
#include "providers/preferences/media_storage_settings.h"
#include "utils/async/serial_queue.h"
#include "utils/async/spawn.h"

#include <algorithm>
#include <stdexcept>

namespace tolvik {

namespace {

QCoro::Task<void> roomAutoSaveRun(RoomMediaAutoSaveDeps deps, QList<ChatMessage> batch)
{
    if (!deps.hasLibraryAccess())
        co_return;
    for (const ChatMessage& message : std::as_const(batch)) {
        if (!deps.isEnabled())
            co_return; // turned off meanwhile: the rest of the batch waits for the next visit
        if (!message.fileUrl || message.fileUrl->isEmpty())
            continue;
        co_await deps.save(message);
    }
}

// Awaits a queued run so that its failure is swallowed and the chain goes on.
// Takes only the task: GCC 12 destroys a by-value coroutine parameter that a
// lambda in the coroutine's body captures one time too many, freeing the
// batch under its other holders.
QCoro::Task<void> roomAutoSaveSwallowing(QCoro::Task<void> queued)
{
    try {
        co_await std::move(queued);
    } catch (const std::exception&) {
        // A failed run is not retried.
    }
}

} // namespace

RoomMediaAutoSave::RoomMediaAutoSave(RoomMediaAutoSaveDeps deps)
    : _deps(std::move(deps)), _chain(std::make_shared<SerialQueue>())
{
    if (!_deps.isEnabled)
        _deps.isEnabled = [] { return MediaStorageSettingsNotifier::isEnabled(); };
    if (!_deps.hasLibraryAccess)
        _deps.hasLibraryAccess = [] { return ChatMediaSaves::mayAddToLibrary(); };
    if (!_deps.save)
        throw std::invalid_argument("the room's media auto-save needs its save");
}

RoomMediaAutoSave::~RoomMediaAutoSave() = default;

void RoomMediaAutoSave::roomSwitched()
{
    _attempted.clear();
    _baseline.reset();
}

bool RoomMediaAutoSave::isIdle() const
{
    return _chain->isIdle();
}

QList<ChatMessage> RoomMediaAutoSave::take(const std::optional<QString>& roomId, const QList<ChatMessage>& transcript,
                                           const QString& userId, bool enabled)
{
    if (!roomId)
        return {};
    // Read in place, never copied whole: this runs at every change of the transcript, and a burst
    // of arrivals makes a change each batch.
    const ChatMessage* earliest = nullptr;
    for (const ChatMessage& message : transcript) {
        if (message.roomId == *roomId && (!earliest || message.createdAt < earliest->createdAt))
            earliest = &message;
    }
    if (!earliest)
        return {};
    if (!_baseline)
        _baseline = earliest->createdAt;
    if (!enabled)
        return {};
    // Only a message with a file can be saved; the rest are not handed on.
    QList<ChatMessage> candidates;
    for (const ChatMessage& message : transcript) {
        if (message.roomId == *roomId && message.fileUrl && !message.fileUrl->isEmpty()
            && !(message.createdAt < *_baseline) && !_attempted.contains(message.id))
            candidates.append(message);
    }
    QList<ChatMessage> batch;
    for (const ChatMessage& message : ChatMediaSaves::toSaveIntoLibrary(candidates, userId)) {
        if (_attempted.contains(message.id))
            continue;
        _attempted.insert(message.id);
        batch.append(message);
    }
    if (batch.isEmpty())
        return batch;
    // Each queued job holds the queue, so batches already queued finish in
    // order after their owner went; the deps they use own everything they read.
    auto job = [queue = _chain, deps = _deps, run = batch]() { return roomAutoSaveRun(deps, run); };
    spawn(roomAutoSaveSwallowing(_chain->enqueue(std::move(job))), "auto-save received media");
    return batch;
}

} // namespace tolvik
