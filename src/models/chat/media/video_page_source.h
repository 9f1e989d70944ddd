#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <optional>

namespace tolvik {

// Where one video of the viewer comes from.
struct VideoPageSource
{
    QString url;
    QString messageId;
    // Only the viewer's own messages may name a file of this device.
    bool ownMessage = false;
    bool autoplay = true;
};

// The signed-in account's videos behind one door: the chat file cache, the signer and the
// network. The video pages and inline previews read their addresses through it.
class VideoSourceResolver
{
public:
    virtual ~VideoSourceResolver() = default;

    // The address the player plays: the viewer's own local file, a cached copy, else (online)
    // the signed address. None when the video cannot be had; throws when the signer fails.
    virtual QCoro::Task<std::optional<QUrl>> resolve(VideoPageSource source) = 0;
    // The resolved address as a file on disk, a remote one fetched into the cache first
    // (Qt's decoders would open it on the calling thread). None when the fetch fails.
    virtual QCoro::Task<std::optional<QUrl>> onDisk(QUrl resolved, VideoPageSource source) = 0;
    // The path of the cached copy of `address` (a message's stored address), if one is on disk;
    // throws when the account has no file cache.
    virtual std::optional<QString> cachedFile(const QString& address) = 0;
};

} // namespace tolvik
