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

// Previews of web links in chat messages, kept for 24 hours (200 links):
// posts of the X service from its syndication endpoint, else its oEmbed one;
// Instagram posts from their embed page; X profiles without a request; any
// other page from its meta tags. Links come from other people's messages, so
// only http and https addresses of public hosts are fetched, on every redirect
// hop (at most 5), and at most 1 MiB of an HTML answer is read.
class LinkPreviewService : public LinkPreviewLookup
{
public:
    static constexpr qint64 kFetchTimeoutMs = 5000;
    static constexpr qint64 kSpecialTimeoutMs = 8000;
    static constexpr qint64 kMaxPageBytes = 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    // The endpoints come from the settings ("X_SYNDICATION_URL", "X_OEMBED_URL",
    // "INSTAGRAM_URL"), else the services' own hosts.
    LinkPreviewService();
    ~LinkPreviewService() override = default;
    // The session's previews, made on first use (a test may adopt its own first).
    static LinkPreviewService& of(AccountSession& session);

    // Always a preview: a link that is refused (not http or https, a host that
    // is not public) or whose page cannot be fetched or read gives the
    // fallback, which is not cached, so the next call tries again. Never throws.
    [[nodiscard]] QCoro::Task<std::optional<LinkPreview>> fetchPreview(QString url) override;
    // A preview already held for the address.
    std::optional<LinkPreview> cachedPreview(const QString& url) override;

    virtual void clearCache() { _cache.clear(); }

    // Where the X service's posts are read: the base of "/tweet-result" and of "/oembed".
    void setXPostEndpoint(QUrl syndicationBase) { _syndicationBase = std::move(syndicationBase); }
    void setXOEmbedEndpoint(QUrl oembedBase) { _oembedBase = std::move(oembedBase); }
    // The base of Instagram's embed pages ("/<kind>/<code>/embed/captioned/").
    void setInstagramEndpoint(QUrl base) { _instagramBase = std::move(base); }
    const QUrl& xPostEndpoint() const { return _syndicationBase; }

private:
    [[nodiscard]] QCoro::Task<std::optional<LinkPreview>> load(QString url);
    [[nodiscard]] QCoro::Task<std::optional<LinkPreview>> loadPage(QString url);
    [[nodiscard]] QCoro::Task<std::optional<LinkPreview>> fetchTweetSyndication(QString url);
    [[nodiscard]] QCoro::Task<std::optional<LinkPreview>> fetchTweetOEmbed(QString url);
    [[nodiscard]] QCoro::Task<std::optional<LinkPreview>> fetchInstagramPreview(QString url);

    QUrl _syndicationBase;
    QUrl _oembedBase;
    QUrl _instagramBase;

    TtlLruCache<QString, LinkPreview> _cache;
    // One fetch per address while it runs: rows built again meanwhile share it.
    QHash<QString, std::shared_ptr<SharedResult<std::optional<LinkPreview>>>> _flights;
    // Dies with the service: a page that lands after the session ended is not cached.
    AliveToken _alive;
};

} // namespace tolvik
