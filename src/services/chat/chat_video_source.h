#pragma once

#include "models/chat/media/video_page_source.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class SignedMediaUrlService;
class StableKeyCacheManager;

// What a video page reads besides the address: the account's chat file cache and signer. Without
// the cache nothing is found or fetched into it; without the signer a remote message video is not
// played.
struct VideoPageDeps
{
    StableKeyCacheManager* fileCache = nullptr;
    SignedMediaUrlService* signer = nullptr;
    // Whether the device has any network; absent: what the platform reports.
    std::function<bool()> online;
};

// The address the player plays: the viewer's own local file, a copy in the
// chat file cache, else (online) the signed address. None when the video
// cannot be had: another sender's device path, a missing file, no network,
// an address outside the chat storage, a refused signature.
[[nodiscard]] QCoro::Task<std::optional<QUrl>> resolveVideoPageSource(VideoPageSource source, VideoPageDeps deps = {});

// The resolved address as a file on disk: a remote one is fetched into the
// chat file cache under the source's stored address first, because Qt's
// decoders open a remote address on the calling thread and would hold the
// window until it answers. None when the fetch fails.
[[nodiscard]] QCoro::Task<std::optional<QUrl>> videoSourceOnDisk(QUrl resolved, VideoPageSource source,
                                                                 VideoPageDeps deps = {});

// Whether the device reports any network; true when it cannot tell.
bool videoSourceDeviceOnline();

// The account's videos read through `deps`: what the screens hand the video widgets.
[[nodiscard]] std::shared_ptr<VideoSourceResolver> accountVideoSources(VideoPageDeps deps);

} // namespace tolvik
