#pragma once

#include "services/backend/backend_json_client.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class VideoSiteClient;

// Finds a direct stream address for a video of the feed: the backend's answer first, else the
// video site's client. Nothing is thrown; a source that fails answers none.
class KnowledgeStreamLookup
{
public:
    static constexpr qint64 kReceiveTimeoutMs = 15000;

    struct Deps
    {
        AccessTokenSource tokens; // nobody signed in: the backend is not asked
        // A client opened for one look-up and closed after it; empty: the site is not asked.
        std::function<std::unique_ptr<VideoSiteClient>()> makeVideoClient;
    };

    explicit KnowledgeStreamLookup(Deps deps);

    // GET "/api/v1/dashboard/stream-url" with "video_id" at the configured backend: its "url".
    [[nodiscard]] QCoro::Task<std::optional<QString>> fetchStreamFromBackend(QString videoId) const;
    // The site client's muxed streams: the first 720 high, else the first at most 1080, else the highest.
    [[nodiscard]] QCoro::Task<std::optional<QString>> fetchStreamLocal(QString videoId) const;
    // The backend's address, else the site client's.
    [[nodiscard]] QCoro::Task<std::optional<QString>> streamFor(QString videoId) const;

private:
    Deps _deps;
    AliveToken _alive;
};

} // namespace tolvik
