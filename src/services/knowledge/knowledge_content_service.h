#pragma once

#include "models/knowledge/knowledge_item.h"
#include "services/backend/backend_json_client.h"
#include "services/knowledge/knowledge_sources.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class Clock;
class HttpTransport;

struct PaginatedResult
{
    KnowledgeItems results;
    bool hasMore = false;
    static const PaginatedResult& empty();
};

// Per type, in the order quotes, articles, books, papers, videos, shorts, podcasts, flashcards.
using KnowledgeSearchResults = QList<QPair<KnowledgeContentType, KnowledgeItems>>;

// The video site, searched without a key. An implementation that cannot reach the site answers
// nothing, and the feed shows its built-in videos.
class VideoSiteClient
{
public:
    virtual ~VideoSiteClient() = default;
    [[nodiscard]] virtual QCoro::Task<QList<knowledge_sources::SiteVideo>> search(QString words, bool thisMonthOnly) = 0;
    // The video's muxed streams; none when the client cannot read its manifest.
    [[nodiscard]] virtual QCoro::Task<QList<knowledge_sources::MuxedStream>> streams(QString videoId);
    virtual void close() = 0;
};

// Reads the site's JSON search at a configured address ("VIDEO_SITE_API_URL"): GET "/api/search"
// with "q" and, for this month only, "upload_date" "month". Without an address it answers nothing.
class JsonVideoSiteClient final : public VideoSiteClient
{
public:
    JsonVideoSiteClient(HttpTransport& transport, QString apiBase);
    [[nodiscard]] QCoro::Task<QList<knowledge_sources::SiteVideo>> search(QString words, bool thisMonthOnly) override;
    // GET "/api/streams" with "video_id".
    [[nodiscard]] QCoro::Task<QList<knowledge_sources::MuxedStream>> streams(QString videoId) override;
    void close() override { _closed = true; }

private:
    HttpTransport& _transport;
    QString _apiBase;
    bool _closed = false;
};

// Where the public sources are read; each an ".env" setting with the public default.
struct KnowledgeSourceHosts
{
    QString trivia;         // KNOWLEDGE_TRIVIA_URL
    QString quotes;         // KNOWLEDGE_QUOTES_URL
    QString devArticles;    // KNOWLEDGE_DEV_ARTICLES_URL
    QString news;           // KNOWLEDGE_NEWS_URL
    QString papers;         // KNOWLEDGE_PAPERS_URL
    QString openLibrary;    // KNOWLEDGE_OPEN_LIBRARY_URL
    QString covers;         // KNOWLEDGE_COVERS_URL
    QString archiveReader;  // KNOWLEDGE_ARCHIVE_URL
    QString googleBooks;    // KNOWLEDGE_GOOGLE_BOOKS_URL
    QString podcasts;       // KNOWLEDGE_PODCASTS_URL
    QString videoSite;      // KNOWLEDGE_VIDEO_SITE_URL: watch pages
    QString videoImages;    // KNOWLEDGE_VIDEO_IMAGES_URL: thumbnails
    QString videoSiteApi;   // VIDEO_SITE_API_URL: the search client's address; none by default

    static KnowledgeSourceHosts fromEnvironment();
    // Every source at `base` + "/fixtures/knowledge/<source>" (the stand-in's public-sources mode).
    static KnowledgeSourceHosts standIn(const QString& base);
};

// What the Explore state asks of the feed; a seam so the state can be driven without a server.
class KnowledgeFeed
{
public:
    virtual ~KnowledgeFeed() = default;
    [[nodiscard]] virtual QCoro::Task<PaginatedResult> fetchByType(KnowledgeContentType type, int page) = 0;
    [[nodiscard]] virtual QCoro::Task<KnowledgeSearchResults> searchByQuery(QString query) = 0;
    [[nodiscard]] virtual QCoro::Task<QHash<QString, QString>> getSmartQueries() = 0;
    virtual void clearCache() = 0;
};

// The one loader of the knowledge feed for an account: the backend's feed when it has items,
// else the public sources (with built-in items when one fails); page 1 of each type is kept for
// 15 minutes. Only the saved view, a failed podcast page 1 and the mixed view (when one of its
// loaders raises) fail.
class KnowledgeContentService : public KnowledgeFeed
{
public:
    static constexpr qint64 kCacheMicros = 15LL * 60 * 1000000;
    static constexpr qint64 kSmartQueriesMicros = 45LL * 60 * 1000000;

    struct Deps
    {
        AccessTokenSource tokens; // read at each request: nobody signed in, nothing asked
        std::function<QCoro::Task<KnowledgeItems>()> bookmarks;
        Clock* clock = nullptr;          // required
        HttpTransport* transport = nullptr; // required: the public sources' requests
        KnowledgeSourceHosts hosts;
        std::function<std::unique_ptr<VideoSiteClient>()> makeVideoClient; // empty: JsonVideoSiteClient
    };

    explicit KnowledgeContentService(Deps deps);
    ~KnowledgeContentService() override;

    [[nodiscard]] QCoro::Task<PaginatedResult> fetchByType(KnowledgeContentType type, int page) override;
    [[nodiscard]] QCoro::Task<KnowledgeSearchResults> searchByQuery(QString query) override;
    [[nodiscard]] QCoro::Task<QHash<QString, QString>> getSmartQueries() override;
    void clearCache() override;

    [[nodiscard]] QCoro::Task<PaginatedResult> fetchFlashcards(int page = 1);
    [[nodiscard]] QCoro::Task<PaginatedResult> fetchQuotes(int page, int perPage = 15);
    [[nodiscard]] QCoro::Task<PaginatedResult> fetchArticles(int page, int perPage = 15);
    [[nodiscard]] QCoro::Task<PaginatedResult> fetchPapers(int page, int perPage = 15);
    [[nodiscard]] QCoro::Task<PaginatedResult> fetchBooks(int page, int perPage = 15);
    // `raise`: a failure throws instead of answering an empty page (the podcasts tab shows it).
    [[nodiscard]] QCoro::Task<PaginatedResult> fetchPodcasts(int page, int perPage = 15, bool raise = false);
    [[nodiscard]] QCoro::Task<PaginatedResult> fetchVideos(int page, int perPage = 15);
    [[nodiscard]] QCoro::Task<PaginatedResult> fetchShorts(int page, int perPage = 15);
    [[nodiscard]] QCoro::Task<KnowledgeItems> searchPodcasts(QString query);

    const KnowledgeSourceHosts& hosts() const { return _hosts; }

private:
    struct CachedPage
    {
        KnowledgeItems items;
        Instant storedAt;
    };

    std::optional<KnowledgeItems> cached(KnowledgeContentType type) const;
    void store(KnowledgeContentType type, KnowledgeItems items);
    VideoSiteClient& videoClient();
    [[nodiscard]] QCoro::Task<KnowledgeItems> backendFeed(QString word, int limit, bool typed);
    [[nodiscard]] QCoro::Task<PaginatedResult> mixedFeed(int page);
    [[nodiscard]] QCoro::Task<PaginatedResult> searchQuotes(QString query);
    [[nodiscard]] QCoro::Task<PaginatedResult> searchArticles(QString query);
    [[nodiscard]] QCoro::Task<PaginatedResult> searchPapers(QString query);
    [[nodiscard]] QCoro::Task<PaginatedResult> searchBooks(QString query);
    [[nodiscard]] QCoro::Task<PaginatedResult> searchVideos(QString query, bool shorts);
    [[nodiscard]] QCoro::Task<KnowledgeItems> booksOpenLibrary(QString query, int count, int page);
    [[nodiscard]] QCoro::Task<KnowledgeItems> booksGoogle(QString query, int count, int page);
    Instant now() const;

    Deps _deps;
    KnowledgeSourceHosts _hosts;
    QHash<KnowledgeContentType, CachedPage> _cache;
    QSet<QString> _seenQuotes;
    QHash<QString, QString> _smartQueries;
    std::optional<Instant> _smartQueriesAt;
    bool _smartQueriesBusy = false;
    std::unique_ptr<VideoSiteClient> _videoClient;
    AliveToken _alive;
};

} // namespace tolvik
