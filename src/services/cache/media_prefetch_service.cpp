#include "services/cache/media_prefetch_service.h"

#include "models/chat/messages/chat_message.h"
#include "services/media/signed_media_url_service.h"
#include "services/media/stable_key_cache_manager.h"
#include "utils/async/run_with_concurrency.h"
#include "utils/time/clock.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tolvik {

namespace media_prefetch_detail {

struct MediaPrefetchTarget
{
    QString url;
    StableKeyCacheManager* cache = nullptr;
    Instant createdAt;
    QString messageId;
};

[[nodiscard]] QCoro::Task<void> prefetchOneTarget(MediaPrefetchTarget target, SignedMediaUrlService* signer)
{
    try {
        if (const std::optional<CachedMediaFile> cached = target.cache->getFileFromCache(target.url);
            cached && Clock::instance().now() < cached->validTill)
            co_return;
        SignedMediaUrlService::ResolveOptions options;
        options.confirmed = true;
        const std::optional<QString> address = co_await signer->resolve(target.messageId, target.url, options);
        if (!address)
            co_return;
        // Filed under the message's own address, so look-ups by it find the file.
        const std::optional<QString> key = StableKeyCacheManager::keyFor(target.url);
        co_await target.cache->downloadFile(*address, key);
    } catch (const std::exception&) {
        // The media show from the network when opened instead.
    }
}

} // namespace media_prefetch_detail

MediaPrefetchService::MediaPrefetchService(Options options)
    : _options(options)
{
    if (!_options.signer || !_options.images || !_options.audio || !_options.files)
        throw std::invalid_argument("MediaPrefetchService needs a signer and the three chat media caches");
}

bool MediaPrefetchService::hasPrefetchedMedia(const ChatMessage& message)
{
    if (!message.fileUrl || message.fileUrl->isEmpty())
        return false;
    return message.messageType == MessageType::image || message.messageType == MessageType::audio
           || message.messageType == MessageType::file;
}

QCoro::Task<void> MediaPrefetchService::prefetchForChat(QList<ChatMessage> messages)
{
    co_await prefetch(std::move(messages));
}

QCoro::Task<void> MediaPrefetchService::prefetchForChats(QMap<QString, QList<ChatMessage>> messagesByRoom)
{
    // Only the messages with media are copied: a room's text would be copied for nothing.
    QList<ChatMessage> all;
    for (auto it = messagesByRoom.cbegin(); it != messagesByRoom.cend(); ++it) {
        const QList<ChatMessage>& list = it.value();
        for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), kMessagesPerRoom); ++i) {
            if (hasPrefetchedMedia(list[i]))
                all.append(list[i]);
        }
    }
    co_await prefetch(std::move(all));
}

QCoro::Task<void> MediaPrefetchService::prefetch(QList<ChatMessage> messages)
{
    using media_prefetch_detail::MediaPrefetchTarget;
    std::vector<MediaPrefetchTarget> targets;
    for (const ChatMessage& message : messages) {
        if (!hasPrefetchedMedia(message))
            continue;
        StableKeyCacheManager* cache = nullptr;
        switch (message.messageType) {
        case MessageType::image:
            cache = _options.images;
            break;
        case MessageType::audio:
            cache = _options.audio;
            break;
        case MessageType::file:
            cache = _options.files;
            break;
        default:
            continue; // videos and everything else stay on the network
        }
        targets.push_back({*message.fileUrl, cache, message.createdAt, message.id});
    }
    if (targets.empty())
        co_return;
    std::stable_sort(targets.begin(), targets.end(),
                     [](const MediaPrefetchTarget& a, const MediaPrefetchTarget& b) { return b.createdAt < a.createdAt; });
    SignedMediaUrlService* signer = _options.signer;
    std::vector<std::function<QCoro::Task<void>()>> jobs;
    jobs.reserve(targets.size());
    for (const MediaPrefetchTarget& target : targets)
        jobs.push_back([target, signer] { return media_prefetch_detail::prefetchOneTarget(target, signer); });
    try {
        co_await runJobsWithConcurrency(std::move(jobs), kConcurrentDownloads);
    } catch (const std::exception&) {
        // Each job swallows its own failure; nothing is left to report.
    }
}

} // namespace tolvik
