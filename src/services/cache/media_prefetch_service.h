#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>

namespace tolvik {

class AccountSession;
class SignedMediaUrlService;
class StableKeyCacheManager;
struct ChatMessage;

// One account's signer and chat media caches; all required.
struct MediaPrefetchOptions
{
    SignedMediaUrlService* signer = nullptr;
    StableKeyCacheManager* images = nullptr;
    StableKeyCacheManager* audio = nullptr;
    StableKeyCacheManager* files = nullptr;
};

// Downloads the media of chat messages (images, voice messages, files; never
// videos) into the chat media caches before anyone opens them: newest first,
// at most three downloads at a time per call. Never fails.
class MediaPrefetchService
{
public:
    static constexpr int kConcurrentDownloads = 3;
    static constexpr int kMessagesPerRoom = 200;
    using Options = MediaPrefetchOptions;

    // Throws std::invalid_argument when a member is missing.
    explicit MediaPrefetchService(Options options);
    // The account's, over its signer and chat media caches.
    static MediaPrefetchService& of(AccountSession& session);

    // Whether the message has media a prefetch downloads; callers keep only those.
    static bool hasPrefetchedMedia(const ChatMessage& message);

    [[nodiscard]] QCoro::Task<void> prefetchForChat(QList<ChatMessage> messages);
    // The first 200 messages of each room's list, all rooms through one gate.
    [[nodiscard]] QCoro::Task<void> prefetchForChats(QMap<QString, QList<ChatMessage>> messagesByRoom);

private:
    [[nodiscard]] QCoro::Task<void> prefetch(QList<ChatMessage> messages);
    Options _options;
};

} // namespace tolvik
