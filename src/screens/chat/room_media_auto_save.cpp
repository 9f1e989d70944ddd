#include "screens/chat/room_media_auto_save.h"

#include "providers/preferences/media_storage_settings.h"
#include "services/cache/chat_media_download_service.h"
#include "services/media/download_save_service.h"
#include "utils/async/serial_queue.h"
#include "utils/async/spawn.h"

#include <algorithm>

namespace tolvik {

namespace {

QCoro::Task<void> roomAutoSaveOne(ChatMessage message)
{
    ChatMediaDownloadService& downloads = ChatMediaDownloadService::instance();
    const QString url = *message.fileUrl;
    if (message.messageType == MessageType::image) {
        DownloadImageOptions options;
        options.intoGallery = true;
        options.messageId = message.id;
        options.trackSaved = true;
        co_await downloads.downloadImage(nullptr, url, options);
        co_return;
    }
    DownloadFileOptions options;
    options.gallery = MediaGalleryKind::video;
    options.messageId = message.id;
    options.silent = true;
    const QString name = message.fileName && !message.fileName->isEmpty()
        ? *message.fileName
        : QStringLiteral("video_") + message.id + QStringLiteral(".mp4");
    co_await downloads.downloadFile(nullptr, url, name, options);
}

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

// A named coroutine rather than a lambda: GCC 12 mishandles by-value parameters of coroutine lambdas.
QCoro::Task<void> roomAutoSaveQueued(std::shared_ptr<SerialQueue> queue, RoomMediaAutoSaveDeps deps,
                                     QList<ChatMessage> batch)
{
    try {
        co_await queue->enqueue([deps, batch]() { return roomAutoSaveRun(deps, batch); });
    } catch (const std::exception&) {
        // A failed run is not retried; the chain goes on.
    }
}

} // namespace

RoomMediaAutoSave::RoomMediaAutoSave(RoomMediaAutoSaveDeps deps)
    : _deps(std::move(deps)), _chain(std::make_shared<SerialQueue>())
{
    if (!_deps.isEnabled)
        _deps.isEnabled = [] { return MediaStorageSettingsNotifier::isEnabled(); };
    if (!_deps.hasLibraryAccess)
        _deps.hasLibraryAccess = [] { return DownloadSaveService::photoLibraryAddAccess(); };
    if (!_deps.save)
        _deps.save = roomAutoSaveOne;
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
    QList<ChatMessage> roomMessages;
    for (const ChatMessage& message : transcript) {
        if (message.roomId == *roomId)
            roomMessages.append(message);
    }
    if (roomMessages.isEmpty())
        return {};
    if (!_baseline) {
        _baseline = std::min_element(roomMessages.cbegin(), roomMessages.cend(),
                                     [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt < b.createdAt; })
                        ->createdAt;
    }
    if (!enabled)
        return {};
    QList<ChatMessage> candidates;
    for (const ChatMessage& message : std::as_const(roomMessages)) {
        if (!(message.createdAt < *_baseline) && !_attempted.contains(message.id))
            candidates.append(message);
    }
    QList<ChatMessage> batch;
    for (const ChatMessage& message : ChatMediaDownloadService::chatMediaToAutoSave(candidates, userId)) {
        if (_attempted.contains(message.id))
            continue;
        _attempted.insert(message.id);
        batch.append(message);
    }
    if (batch.isEmpty())
        return batch;
    // The queue lives on with the run, so a queued batch finishes after its owner went.
    std::shared_ptr<SerialQueue> chain = _chain;
    RoomMediaAutoSaveDeps deps = _deps;
    spawn(roomAutoSaveQueued(std::move(chain), std::move(deps), batch), "auto-save received media");
    return batch;
}

} // namespace tolvik
