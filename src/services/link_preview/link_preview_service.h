#pragma once

#include "services/link_preview/link_preview.h"
#include "utils/async/alive_token.h"
#include "utils/async/shared_result.h"
#include "utils/cache/ttl_lru_cache.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;

// Previews of web links in chat messages, fetched from the linked page and
// kept for 24 hours (200 addresses). Links come from other people's messages,
// so only http and https addresses of public hosts are fetched, on every
// redirect hop, and only an HTML answer of at most 1 MiB is read.
class LinkPreviewService : public LinkPreviewLookup
{
public:
    static constexpr qint64 kFetchTimeoutMs = 5000;
    static constexpr qint64 kMaxPageBytes = 1024 * 1024;

    ~LinkPreviewService() override = default;
    // The session's previews, made on first use (a test may adopt its own first).
    static LinkPreviewService& of(AccountSession& session);

    // None for an address that is not http or https or names a host that is
    // not public (nothing is sent); a page that cannot be fetched or read
    // gives the fallback preview. Never throws.
    [[nodiscard]] QCoro::Task<std::optional<LinkPreview>> fetchPreview(QString url) override;
    // A preview already held for the address.
    std::optional<LinkPreview> cachedPreview(const QString& url) override;

    virtual void clearCache() { _cache.clear(); }

    // Where posts of the X service are read: its public post endpoint. A post
    // gets its own card only when that endpoint answers; else the fallback.
    void setXPostEndpoint(QUrl endpoint) { _xPostEndpoint = std::move(endpoint); }
    const QUrl& xPostEndpoint() const { return _xPostEndpoint; }

private:
    [[nodiscard]] QCoro::Task<std::optional<LinkPreview>> load(QUrl address, QString url);
    [[nodiscard]] QCoro::Task<LinkPreview> loadXPost(QUrl address, QString postId);

    QUrl _xPostEndpoint{QStringLiteral("https://cdn.syndication.twimg.com/tweet-result")};

    TtlLruCache<QString, LinkPreview> _cache;
    // One fetch per address while it runs: rows built again meanwhile share it.
    QHash<QString, std::shared_ptr<SharedResult<std::optional<LinkPreview>>>> _flights;
    // Dies with the service: a page that lands after the session ended is not cached.
    AliveToken _alive;
};

} // namespace tolvik
