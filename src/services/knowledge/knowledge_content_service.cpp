#include "services/knowledge/knowledge_content_service.h"

#include "core/config/app_constants.h"
#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "services/knowledge/knowledge_text.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <stdexcept>

namespace tolvik {

Q_LOGGING_CATEGORY(lcKnowledgeFeed, "tolvik.knowledge")

namespace {

namespace ks = knowledge_sources;
using Query = QList<QPair<QString, QString>>;

QString knowledgeHost(const char* key, const char* fallback)
{
    const std::optional<QString> configured = AppConstants::environmentValue(QString::fromLatin1(key));
    return configured && !configured->trimmed().isEmpty() ? configured->trimmed() : QString::fromLatin1(fallback);
}

QUrl knowledgeUrl(const QString& host, const QString& path, const Query& query)
{
    QString base = host;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + path);
    QUrlQuery items;
    for (const auto& [key, value] : query)
        items.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(items.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// One public request: no credentials, JSON asked for, 15 s to connect, 20 s of silence at most.
// A status other than 2xx or no answer at all is a failure.
QCoro::Task<QByteArray> knowledgeGet(HttpTransport& transport, QUrl url)
{
    HttpRequest request;
    request.url = std::move(url);
    request.connectTimeoutMs = 15000;
    request.receiveTimeoutMs = 20000;
    request.setHeader("Accept", "application/json");
    const HttpResponse response = co_await transport.send(std::move(request));
    if (!response.isSuccess())
        throw ks::KnowledgeSourceFormatError("public source answered " + std::to_string(response.status));
    co_return response.body;
}

Json knowledgeJson(const QByteArray& body)
{
    Json decoded = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (decoded.is_discarded())
        throw ks::KnowledgeSourceFormatError("public source answered no JSON");
    return decoded;
}

// The public sources answer fallbacks on failure; a line at debug level says why.
void knowledgeNote(const char* what)
{
    logCaughtFailure(lcKnowledgeFeed(), what, QtDebugMsg);
}

int knowledgeShare(int perPage, double part)
{
    return static_cast<int>(std::ceil(perPage * part - 1e-9));
}

KnowledgeItems knowledgeFirst(const KnowledgeItems& items, qsizetype count)
{
    return items.mid(0, count);
}

} // namespace

const PaginatedResult& PaginatedResult::empty()
{
    static const PaginatedResult none;
    return none;
}

KnowledgeSourceHosts KnowledgeSourceHosts::fromEnvironment()
{
    KnowledgeSourceHosts hosts;
    hosts.trivia = knowledgeHost("KNOWLEDGE_TRIVIA_URL", "https://opentdb.com");
    hosts.quotes = knowledgeHost("KNOWLEDGE_QUOTES_URL", "https://zenquotes.io");
    hosts.devArticles = knowledgeHost("KNOWLEDGE_DEV_ARTICLES_URL", "https://dev.to");
    hosts.news = knowledgeHost("KNOWLEDGE_NEWS_URL", "https://hn.algolia.com");
    hosts.papers = knowledgeHost("KNOWLEDGE_PAPERS_URL", "https://export.arxiv.org");
    hosts.openLibrary = knowledgeHost("KNOWLEDGE_OPEN_LIBRARY_URL", "https://openlibrary.org");
    hosts.covers = knowledgeHost("KNOWLEDGE_COVERS_URL", "https://covers.openlibrary.org");
    hosts.archiveReader = knowledgeHost("KNOWLEDGE_ARCHIVE_URL", "https://archive.org");
    hosts.googleBooks = knowledgeHost("KNOWLEDGE_GOOGLE_BOOKS_URL", "https://www.googleapis.com");
    hosts.podcasts = knowledgeHost("KNOWLEDGE_PODCASTS_URL", "https://itunes.apple.com");
    hosts.videoSite = knowledgeHost("KNOWLEDGE_VIDEO_SITE_URL", "https://www.youtube.com");
    hosts.videoImages = knowledgeHost("KNOWLEDGE_VIDEO_IMAGES_URL", "https://i.ytimg.com");
    hosts.videoSiteApi = knowledgeHost("VIDEO_SITE_API_URL", "");
    return hosts;
}

KnowledgeSourceHosts KnowledgeSourceHosts::standIn(const QString& base)
{
    QString root = base;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const auto at = [&root](const char* source) -> QString { return root + QStringLiteral("/fixtures/knowledge/") + QLatin1String(source); };
    KnowledgeSourceHosts hosts;
    hosts.trivia = at("trivia");
    hosts.quotes = at("quotes");
    hosts.devArticles = at("dev");
    hosts.news = at("news");
    hosts.papers = at("papers");
    hosts.openLibrary = at("openlibrary");
    hosts.covers = at("covers");
    hosts.archiveReader = at("archive");
    hosts.googleBooks = at("googlebooks");
    hosts.podcasts = at("podcasts");
    hosts.videoSite = at("videosite");
    hosts.videoImages = at("videoimages");
    hosts.videoSiteApi = at("videosite");
    return hosts;
}

JsonVideoSiteClient::JsonVideoSiteClient(HttpTransport& transport, QString apiBase)
    : _transport(transport)
    , _apiBase(std::move(apiBase))
{
}

QCoro::Task<QList<ks::SiteVideo>> JsonVideoSiteClient::search(QString words, bool thisMonthOnly)
{
    if (_apiBase.isEmpty() || _closed)
        co_return QList<ks::SiteVideo>{};
    Query query{{QStringLiteral("q"), words}};
    if (thisMonthOnly)
        query.append({QStringLiteral("upload_date"), QStringLiteral("month")});
    QCoro::Task<QByteArray> knowledgeRequest1 = knowledgeGet(_transport, knowledgeUrl(_apiBase, QStringLiteral("/api/search"), query));
    const QByteArray body = co_await std::move(knowledgeRequest1);
    co_return ks::siteVideos(knowledgeJson(body));
}

QCoro::Task<QList<ks::MuxedStream>> VideoSiteClient::streams(QString)
{
    co_return QList<ks::MuxedStream>{};
}

QCoro::Task<QList<ks::MuxedStream>> JsonVideoSiteClient::streams(QString videoId)
{
    if (_apiBase.isEmpty() || _closed)
        co_return QList<ks::MuxedStream>{};
    QCoro::Task<QByteArray> manifest = knowledgeGet(
        _transport, knowledgeUrl(_apiBase, QStringLiteral("/api/streams"), Query{{QStringLiteral("video_id"), videoId}}));
    const QByteArray body = co_await std::move(manifest);
    co_return ks::muxedStreams(knowledgeJson(body));
}

KnowledgeContentService::KnowledgeContentService(Deps deps) : _deps(std::move(deps)), _hosts(_deps.hosts)
{
    if (!_deps.clock || !_deps.transport)
        throw std::invalid_argument("KnowledgeContentService needs a clock and a transport");
}

KnowledgeContentService::~KnowledgeContentService()
{
    if (_videoClient)
        _videoClient->close();
}

Instant KnowledgeContentService::now() const
{
    return _deps.clock->now();
}

std::optional<KnowledgeItems> KnowledgeContentService::cached(KnowledgeContentType type) const
{
    const auto found = _cache.constFind(type);
    if (found == _cache.constEnd() || now().microsSince(found->storedAt) >= kCacheMicros)
        return std::nullopt;
    return found->items;
}

void KnowledgeContentService::store(KnowledgeContentType type, KnowledgeItems items)
{
    _cache.insert(type, CachedPage{std::move(items), now()});
}

void KnowledgeContentService::clearCache()
{
    _cache.clear();
    _seenQuotes.clear();
    _smartQueries.clear();
    _smartQueriesAt.reset();
    if (_videoClient) {
        _videoClient->close();
        _videoClient.reset();
    }
}

VideoSiteClient& KnowledgeContentService::videoClient()
{
    if (!_videoClient)
        _videoClient = _deps.makeVideoClient ? _deps.makeVideoClient()
                                             : std::make_unique<JsonVideoSiteClient>(*_deps.transport, _hosts.videoSiteApi);
    return *_videoClient;
}

QCoro::Task<KnowledgeItems> KnowledgeContentService::backendFeed(QString word, int limit, bool typed)
{
    if (!_deps.tokens || !_deps.tokens())
        co_return KnowledgeItems{};
    const BackendJsonClient client(_deps.tokens, QStringLiteral("/api/v1"), typed ? 20000 : 15000);
    BackendExchange call;
    call.path = QStringLiteral("/dashboard/knowledge");
    call.query = Json::object();
    call.query["limit"] = limit;
    if (!word.isEmpty())
        call.query["content_type"] = word.toStdString();
    const BackendAnswer answer = co_await client.exchange(std::move(call));
    if (answer.status != 200)
        co_return KnowledgeItems{};
    co_return ks::backendFeedItems(answer.body, typed);
}

QCoro::Task<PaginatedResult> KnowledgeContentService::fetchByType(KnowledgeContentType type, int page)
{
    using T = KnowledgeContentType;
    switch (type) {
    case T::all:
        co_return co_await mixedFeed(page);
    case T::saved:
        if (page >= 2 || !_deps.bookmarks)
            co_return PaginatedResult::empty();
    {
        KnowledgeItems saved = co_await _deps.bookmarks();
        co_return PaginatedResult{std::move(saved), false};
    }
    case T::quotes:
        co_return co_await fetchQuotes(page);
    case T::flashcards:
        co_return co_await fetchFlashcards(page);
    default:
        break;
    }
    if (page == 1) {
        static const QHash<T, QString> kWords{{T::articles, QStringLiteral("article")}, {T::videos, QStringLiteral("video")},
                                              {T::shorts, QStringLiteral("video")},     {T::books, QStringLiteral("book")},
                                              {T::papers, QStringLiteral("paper")},     {T::podcasts, QStringLiteral("podcast")}};
        const AliveGuard alive = _alive.guard();
        KnowledgeItems items;
        try {
            items = co_await backendFeed(kWords.value(type), 20, true);
        } catch (...) {
            knowledgeNote("reading the typed knowledge feed");
        }
        if (!alive)
            throw CancelledError();
        if (type == T::shorts)
            items.removeIf([](const KnowledgeItem& item) { return !ks::backendShortFits(item); });
        if (!items.isEmpty())
            co_return PaginatedResult{std::move(items), true};
    }
    switch (type) {
    case T::articles:
        co_return co_await fetchArticles(page);
    case T::books:
        co_return co_await fetchBooks(page);
    case T::videos:
        co_return co_await fetchVideos(page);
    case T::shorts:
        co_return co_await fetchShorts(page);
    case T::podcasts:
        co_return co_await fetchPodcasts(page, 15, true);
    case T::papers:
        co_return co_await fetchPapers(page);
    default:
        co_return PaginatedResult::empty();
    }
}

QCoro::Task<PaginatedResult> KnowledgeContentService::mixedFeed(int page)
{
    const AliveGuard alive = _alive.guard();
    if (page == 1) {
        KnowledgeItems items;
        try {
            items = co_await backendFeed(QString(), 30, false);
        } catch (...) {
            knowledgeNote("reading the mixed knowledge feed");
        }
        if (!alive)
            throw CancelledError();
        if (!items.isEmpty())
            co_return PaginatedResult{std::move(items), true};
    }
    // Started together, awaited in turn.
    QCoro::Task<PaginatedResult> quotes = fetchQuotes(page, 2);
    QCoro::Task<PaginatedResult> articles = fetchArticles(page, 3);
    QCoro::Task<PaginatedResult> books = fetchBooks(page, 2);
    QCoro::Task<PaginatedResult> videos = fetchVideos(page, 3);
    QCoro::Task<PaginatedResult> shorts = fetchShorts(page, 2);
    QCoro::Task<PaginatedResult> podcasts = fetchPodcasts(page, 2);
    QCoro::Task<PaginatedResult> papers = fetchPapers(page, 1);
    std::array<PaginatedResult, 7> parts;
    parts[0] = co_await std::move(quotes);
    parts[1] = co_await std::move(articles);
    parts[2] = co_await std::move(books);
    parts[3] = co_await std::move(videos);
    parts[4] = co_await std::move(shorts);
    parts[5] = co_await std::move(podcasts);
    parts[6] = co_await std::move(papers);
    PaginatedResult mixed;
    qsizetype longest = 0;
    for (const PaginatedResult& part : parts) {
        longest = std::max(longest, part.results.size());
        mixed.hasMore = mixed.hasMore || part.hasMore;
    }
    for (qsizetype i = 0; i < longest; ++i) {
        for (const PaginatedResult& part : parts) {
            if (i < part.results.size())
                mixed.results.append(part.results.at(i));
        }
    }
    co_return mixed;
}

QCoro::Task<PaginatedResult> KnowledgeContentService::fetchFlashcards(int page)
{
    if (page == 1) {
        if (std::optional<KnowledgeItems> hit = cached(KnowledgeContentType::flashcards))
            co_return PaginatedResult{std::move(*hit), true};
    }
    const AliveGuard alive = _alive.guard();
    std::optional<KnowledgeItems> cards;
    try {
        QCoro::Task<QByteArray> knowledgeRequest2 = knowledgeGet(*_deps.transport, knowledgeUrl(
            _hosts.trivia, QStringLiteral("/api.php"), {{QStringLiteral("amount"), QStringLiteral("15")}, {QStringLiteral("type"), QStringLiteral("multiple")}}));
        const QByteArray body = co_await std::move(knowledgeRequest2);
        cards = ks::triviaCards(knowledgeJson(body), page);
    } catch (...) {
        knowledgeNote("reading trivia questions");
    }
    if (!alive)
        throw CancelledError();
    if (!cards)
        co_return page == 1 ? PaginatedResult{ks::fallbackFlashcards(), false} : PaginatedResult::empty();
    if (page == 1)
        store(KnowledgeContentType::flashcards, *cards);
    co_return PaginatedResult{std::move(*cards), true};
}

QCoro::Task<PaginatedResult> KnowledgeContentService::fetchQuotes(int page, int perPage)
{
    if (page == 1) {
        if (std::optional<KnowledgeItems> hit = cached(KnowledgeContentType::quotes))
            co_return PaginatedResult{std::move(*hit), true};
    }
    const AliveGuard alive = _alive.guard();
    std::optional<KnowledgeItems> all;
    try {
        QCoro::Task<QByteArray> knowledgeRequest3 = knowledgeGet(*_deps.transport, knowledgeUrl(_hosts.quotes, QStringLiteral("/api/quotes"), {}));
        all = ks::quoteItems(knowledgeJson(co_await std::move(knowledgeRequest3)));
    } catch (...) {
        knowledgeNote("reading quotes");
    }
    if (!alive)
        throw CancelledError();
    if (!all)
        co_return PaginatedResult{ks::fallbackQuotes(), false};
    KnowledgeItems fresh;
    for (KnowledgeItem& quote : *all) {
        if (_seenQuotes.contains(quote.id))
            continue;
        _seenQuotes.insert(quote.id);
        fresh.append(std::move(quote));
    }
    const bool more = fresh.size() > perPage;
    KnowledgeItems shown = knowledgeFirst(fresh, perPage);
    if (page == 1)
        store(KnowledgeContentType::quotes, shown);
    co_return PaginatedResult{std::move(shown), more};
}

QCoro::Task<PaginatedResult> KnowledgeContentService::searchQuotes(QString query)
{
    try {
        QCoro::Task<QByteArray> knowledgeRequest4 = knowledgeGet(*_deps.transport, knowledgeUrl(_hosts.quotes, QStringLiteral("/api/quotes"), {}));
        const KnowledgeItems all = ks::quoteItems(knowledgeJson(co_await std::move(knowledgeRequest4)));
        const QString needle = query.toLower();
        KnowledgeItems found;
        for (const KnowledgeItem& quote : all) {
            if (found.size() >= 6)
                break;
            if (quote.title.toLower().contains(needle) || quote.author.value_or(QString()).toLower().contains(needle))
                found.append(quote);
        }
        co_return PaginatedResult{std::move(found), false};
    } catch (...) {
        knowledgeNote("searching quotes");
    }
    co_return PaginatedResult::empty();
}

QCoro::Task<PaginatedResult> KnowledgeContentService::fetchArticles(int page, int perPage)
{
    if (page == 1) {
        if (std::optional<KnowledgeItems> hit = cached(KnowledgeContentType::articles))
            co_return PaginatedResult{std::move(*hit), true};
    }
    const AliveGuard alive = _alive.guard();
    const int dev = knowledgeShare(perPage, 0.7);
    const int news = perPage - dev;
    std::optional<KnowledgeItems> items;
    try {
        QCoro::Task<QByteArray> devAnswer = knowledgeGet(*_deps.transport, knowledgeUrl(
            _hosts.devArticles, QStringLiteral("/api/articles"),
            {{QStringLiteral("per_page"), QString::number(dev)}, {QStringLiteral("page"), QString::number(page)}, {QStringLiteral("top"), QStringLiteral("7")}}));
        QCoro::Task<QByteArray> newsAnswer = knowledgeGet(*_deps.transport, knowledgeUrl(
            _hosts.news, QStringLiteral("/api/v1/search"),
            {{QStringLiteral("tags"), QStringLiteral("story")}, {QStringLiteral("hitsPerPage"), QString::number(news)}, {QStringLiteral("page"), QString::number(page - 1)}}));
        const QByteArray devBody = co_await std::move(devAnswer);
        const QByteArray newsBody = co_await std::move(newsAnswer);
        items = ks::devArticleItems(knowledgeJson(devBody)) + ks::newsHitItems(knowledgeJson(newsBody));
    } catch (...) {
        knowledgeNote("reading articles");
    }
    if (!alive)
        throw CancelledError();
    if (!items)
        co_return page == 1 ? PaginatedResult{ks::fallbackArticles(now()), false} : PaginatedResult::empty();
    if (page == 1)
        store(KnowledgeContentType::articles, *items);
    const bool more = items->size() >= perPage;
    co_return PaginatedResult{std::move(*items), more};
}

QCoro::Task<PaginatedResult> KnowledgeContentService::searchArticles(QString query)
{
    try {
        QCoro::Task<QByteArray> devAnswer = knowledgeGet(*_deps.transport, knowledgeUrl(
            _hosts.devArticles, QStringLiteral("/api/articles"), {{QStringLiteral("per_page"), QStringLiteral("6")}, {QStringLiteral("q"), query}}));
        QCoro::Task<QByteArray> newsAnswer = knowledgeGet(*_deps.transport, knowledgeUrl(
            _hosts.news, QStringLiteral("/api/v1/search"),
            {{QStringLiteral("query"), query}, {QStringLiteral("tags"), QStringLiteral("story")}, {QStringLiteral("hitsPerPage"), QStringLiteral("5")}}));
        const QByteArray devBody = co_await std::move(devAnswer);
        const QByteArray newsBody = co_await std::move(newsAnswer);
        co_return PaginatedResult{ks::devArticleItems(knowledgeJson(devBody), false) + ks::newsHitItems(knowledgeJson(newsBody), false), false};
    } catch (...) {
        knowledgeNote("searching articles");
    }
    co_return PaginatedResult::empty();
}

QCoro::Task<PaginatedResult> KnowledgeContentService::fetchPapers(int page, int perPage)
{
    if (page == 1) {
        if (std::optional<KnowledgeItems> hit = cached(KnowledgeContentType::papers))
            co_return PaginatedResult{std::move(*hit), true};
    }
    const AliveGuard alive = _alive.guard();
    const qint64 start = qint64(perPage) * (page - 1);
    std::optional<ks::PaperFeed> feed;
    try {
        QCoro::Task<QByteArray> knowledgeRequest5 = knowledgeGet(*_deps.transport, knowledgeUrl(
            _hosts.papers, QStringLiteral("/api/query"),
            {{QStringLiteral("search_query"), QStringLiteral("all:machine learning productivity")},
             {QStringLiteral("start"), QString::number(start)},
             {QStringLiteral("max_results"), QString::number(perPage)}}));
        const QByteArray body = co_await std::move(knowledgeRequest5);
        feed = ks::paperFeed(body);
    } catch (...) {
        knowledgeNote("reading papers");
    }
    if (!alive)
        throw CancelledError();
    if (!feed)
        co_return page == 1 ? PaginatedResult{ks::fallbackPapers(), false} : PaginatedResult::empty();
    if (page == 1)
        store(KnowledgeContentType::papers, feed->items);
    const bool more = start + feed->items.size() < feed->total;
    co_return PaginatedResult{std::move(feed->items), more};
}

QCoro::Task<PaginatedResult> KnowledgeContentService::searchPapers(QString query)
{
    try {
        QCoro::Task<QByteArray> knowledgeRequest6 = knowledgeGet(*_deps.transport, knowledgeUrl(
            _hosts.papers, QStringLiteral("/api/query"),
            {{QStringLiteral("search_query"), QStringLiteral("all:") + query}, {QStringLiteral("start"), QStringLiteral("0")}, {QStringLiteral("max_results"), QStringLiteral("5")}}));
        const QByteArray body = co_await std::move(knowledgeRequest6);
        co_return PaginatedResult{ks::paperFeed(body, false).items, false};
    } catch (...) {
        knowledgeNote("searching papers");
    }
    co_return PaginatedResult::empty();
}

QCoro::Task<KnowledgeItems> KnowledgeContentService::booksOpenLibrary(QString query, int count, int page)
{
    // Taken before the wait: the feed may end with its session meanwhile, and its caller drops
    // the answer then.
    const QString covers = _hosts.covers;
    const QString reader = _hosts.archiveReader;
    try {
        QCoro::Task<QByteArray> knowledgeRequest7 = knowledgeGet(*_deps.transport, knowledgeUrl(
            _hosts.openLibrary, QStringLiteral("/search.json"),
            {{QStringLiteral("q"), query},
             {QStringLiteral("has_fulltext"), QStringLiteral("true")},
             {QStringLiteral("limit"), QString::number(count)},
             {QStringLiteral("offset"), QString::number(qint64(count) * (page - 1))},
             {QStringLiteral("fields"), QStringLiteral("key,title,author_name,cover_i,first_publish_year,ia,number_of_pages_median,subject")},
             {QStringLiteral("sort"), QStringLiteral("new")}}));
        const QByteArray body = co_await std::move(knowledgeRequest7);
        co_return ks::openLibraryBooks(knowledgeJson(body), covers, reader);
    } catch (...) {
        knowledgeNote("reading the open catalogue");
    }
    co_return KnowledgeItems{};
}

QCoro::Task<KnowledgeItems> KnowledgeContentService::booksGoogle(QString query, int count, int page)
{
    try {
        QCoro::Task<QByteArray> knowledgeRequest8 = knowledgeGet(*_deps.transport, knowledgeUrl(
            _hosts.googleBooks, QStringLiteral("/books/v1/volumes"),
            {{QStringLiteral("q"), query},
             {QStringLiteral("startIndex"), QString::number(qint64(count) * (page - 1))},
             {QStringLiteral("maxResults"), QString::number(count)},
             {QStringLiteral("orderBy"), QStringLiteral("relevance")},
             {QStringLiteral("printType"), QStringLiteral("books")}}));
        const QByteArray body = co_await std::move(knowledgeRequest8);
        co_return ks::googleBooks(knowledgeJson(body));
    } catch (...) {
        knowledgeNote("reading the books catalogue");
    }
    co_return KnowledgeItems{};
}

QCoro::Task<PaginatedResult> KnowledgeContentService::fetchBooks(int page, int perPage)
{
    if (page == 1) {
        if (std::optional<KnowledgeItems> hit = cached(KnowledgeContentType::books))
            co_return PaginatedResult{std::move(*hit), true};
    }
    const AliveGuard alive = _alive.guard();
    const QString topic = QStringLiteral("productivity self improvement");
    QCoro::Task<KnowledgeItems> open = booksOpenLibrary(topic, knowledgeShare(perPage, 0.6), page);
    QCoro::Task<KnowledgeItems> google = booksGoogle(topic, knowledgeShare(perPage, 0.4), page);
    KnowledgeItems items = co_await std::move(open);
    items += co_await std::move(google);
    if (!alive)
        throw CancelledError();
    if (items.isEmpty())
        co_return page == 1 ? PaginatedResult{ks::fallbackBooks(_hosts.archiveReader), false} : PaginatedResult::empty();
    if (page == 1)
        store(KnowledgeContentType::books, items);
    const bool more = items.size() >= perPage;
    co_return PaginatedResult{std::move(items), more};
}

QCoro::Task<PaginatedResult> KnowledgeContentService::searchBooks(QString query)
{
    QCoro::Task<KnowledgeItems> open = booksOpenLibrary(query, 4, 1);
    QCoro::Task<KnowledgeItems> google = booksGoogle(query, 4, 1);
    KnowledgeItems items = co_await std::move(open);
    items += co_await std::move(google);
    co_return PaginatedResult{std::move(items), false};
}

QCoro::Task<PaginatedResult> KnowledgeContentService::fetchPodcasts(int page, int perPage, bool raise)
{
    if (page == 1) {
        if (std::optional<KnowledgeItems> hit = cached(KnowledgeContentType::podcasts))
            co_return PaginatedResult{std::move(*hit), true};
    }
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    KnowledgeItems items;
    qsizetype returned = 0;
    try {
        QCoro::Task<QByteArray> knowledgeRequest9 = knowledgeGet(*_deps.transport, knowledgeUrl(
            _hosts.podcasts, QStringLiteral("/search"),
            {{QStringLiteral("term"), QStringLiteral("technology programming productivity")},
             {QStringLiteral("media"), QStringLiteral("podcast")},
             {QStringLiteral("entity"), QStringLiteral("podcastEpisode")},
             {QStringLiteral("limit"), QString::number(perPage)},
             {QStringLiteral("offset"), QString::number(qint64(perPage) * (page - 1))}}));
        const QByteArray body = co_await std::move(knowledgeRequest9);
        // The directory may send its JSON as a text body.
        items = ks::podcastEpisodes(knowledge_text::parseJson(body));
        returned = items.size();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        throw CancelledError();
    if (failure) {
        // The podcasts tab tells a failed first page; the mixed feed goes on without it.
        if (raise && page == 1)
            std::rethrow_exception(failure);
        knowledgeNote("reading podcasts");
        co_return PaginatedResult::empty();
    }
    if (page == 1 && !items.isEmpty())
        store(KnowledgeContentType::podcasts, items);
    co_return PaginatedResult{std::move(items), returned >= perPage};
}

QCoro::Task<KnowledgeItems> KnowledgeContentService::searchPodcasts(QString query)
{
    try {
        QCoro::Task<QByteArray> knowledgeRequest10 = knowledgeGet(*_deps.transport, knowledgeUrl(
            _hosts.podcasts, QStringLiteral("/search"),
            {{QStringLiteral("term"), query}, {QStringLiteral("media"), QStringLiteral("podcast")},
             {QStringLiteral("entity"), QStringLiteral("podcastEpisode")}, {QStringLiteral("limit"), QStringLiteral("5")}}));
        const QByteArray body = co_await std::move(knowledgeRequest10);
        co_return ks::podcastEpisodes(knowledge_text::parseJson(body), true);
    } catch (...) {
        knowledgeNote("searching podcasts");
    }
    co_return KnowledgeItems{};
}

QCoro::Task<PaginatedResult> KnowledgeContentService::fetchVideos(int page, int perPage)
{
    const KnowledgeContentType type = KnowledgeContentType::videos;
    if (page == 1) {
        if (std::optional<KnowledgeItems> hit = cached(type))
            co_return PaginatedResult{std::move(*hit), true};
    }
    const AliveGuard alive = _alive.guard();
    if (page == 1) {
        KnowledgeItems backend;
        try {
            backend = co_await backendFeed(QStringLiteral("video"), perPage, true);
        } catch (...) {
            knowledgeNote("reading the backend's videos");
        }
        if (!alive)
            throw CancelledError();
        if (!backend.isEmpty()) {
            store(type, backend);
            co_return PaginatedResult{std::move(backend), true};
        }
    }
    std::optional<KnowledgeItems> items;
    try {
        const QList<ks::SiteVideo> found = co_await videoClient().search(QStringLiteral("technology programming tutorial"), true);
        if (!alive)
            throw CancelledError();
        KnowledgeItems taken;
        for (const ks::SiteVideo& video : found.mid(0, perPage))
            taken.append(ks::videoItem(video, false, _hosts.videoSite));
        items = std::move(taken);
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        knowledgeNote("searching the video site");
    }
    if (!alive)
        throw CancelledError();
    if (!items || items->isEmpty())
        co_return page == 1 ? PaginatedResult{ks::fallbackVideos(now(), _hosts.videoSite, _hosts.videoImages), false}
                            : PaginatedResult::empty();
    if (page == 1)
        store(type, *items);
    const bool more = items->size() >= perPage;
    co_return PaginatedResult{std::move(*items), more};
}

QCoro::Task<PaginatedResult> KnowledgeContentService::fetchShorts(int page, int perPage)
{
    const KnowledgeContentType type = KnowledgeContentType::shorts;
    if (page == 1) {
        if (std::optional<KnowledgeItems> hit = cached(type))
            co_return PaginatedResult{std::move(*hit), true};
    }
    const AliveGuard alive = _alive.guard();
    if (page == 1) {
        KnowledgeItems backend;
        try {
            backend = co_await backendFeed(QStringLiteral("video"), perPage, true);
        } catch (...) {
            knowledgeNote("reading the backend's videos");
        }
        if (!alive)
            throw CancelledError();
        if (!backend.isEmpty()) {
            for (KnowledgeItem& item : backend)
                item = item.copyWith({.type = KnowledgeContentType::shorts});
            store(type, backend);
            co_return PaginatedResult{std::move(backend), true};
        }
    }
    std::optional<KnowledgeItems> items;
    try {
        const QList<ks::SiteVideo> found = co_await videoClient().search(QStringLiteral("quick tips programming science shorts"), true);
        if (!alive)
            throw CancelledError();
        KnowledgeItems taken;
        for (const ks::SiteVideo& video : found) {
            if (taken.size() >= perPage)
                break;
            if (ks::isShortLength(video.lengthSeconds))
                taken.append(ks::videoItem(video, true, _hosts.videoSite));
        }
        items = std::move(taken);
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        knowledgeNote("searching the video site for shorts");
    }
    if (!alive)
        throw CancelledError();
    if (!items || items->isEmpty())
        co_return page == 1 ? PaginatedResult{ks::fallbackShorts(now(), _hosts.videoSite, _hosts.videoImages), false}
                            : PaginatedResult::empty();
    if (page == 1)
        store(type, *items);
    const bool more = items->size() >= perPage;
    co_return PaginatedResult{std::move(*items), more};
}

QCoro::Task<PaginatedResult> KnowledgeContentService::searchVideos(QString query, bool shorts)
{
    const AliveGuard alive = _alive.guard();
    try {
        QString asked = shorts ? query + QStringLiteral(" shorts") : query;
        const QList<ks::SiteVideo> found = co_await videoClient().search(std::move(asked), false);
        if (!alive)
            throw CancelledError();
        KnowledgeItems items;
        for (const ks::SiteVideo& video : found) {
            if (items.size() >= 8)
                break;
            if (!shorts || ks::isShortLength(video.lengthSeconds))
                items.append(ks::videoItem(video, shorts, _hosts.videoSite));
        }
        co_return PaginatedResult{std::move(items), false};
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        knowledgeNote("searching videos");
    }
    co_return PaginatedResult::empty();
}

QCoro::Task<KnowledgeSearchResults> KnowledgeContentService::searchByQuery(QString query)
{
    const QString words = query.trimmed();
    if (words.isEmpty())
        co_return KnowledgeSearchResults{};
    const AliveGuard alive = _alive.guard();
    QCoro::Task<PaginatedResult> quotes = searchQuotes(words);
    QCoro::Task<PaginatedResult> articles = searchArticles(words);
    QCoro::Task<PaginatedResult> books = searchBooks(words);
    QCoro::Task<PaginatedResult> papers = searchPapers(words);
    QCoro::Task<PaginatedResult> videos = searchVideos(words, false);
    QCoro::Task<PaginatedResult> shorts = searchVideos(words, true);
    KnowledgeSearchResults results;
    using T = KnowledgeContentType;
    PaginatedResult quotesFound = co_await std::move(quotes);
    results.append({T::quotes, std::move(quotesFound.results)});
    PaginatedResult articlesFound = co_await std::move(articles);
    results.append({T::articles, std::move(articlesFound.results)});
    PaginatedResult booksFound = co_await std::move(books);
    results.append({T::books, std::move(booksFound.results)});
    PaginatedResult papersFound = co_await std::move(papers);
    results.append({T::papers, std::move(papersFound.results)});
    PaginatedResult videosFound = co_await std::move(videos);
    results.append({T::videos, std::move(videosFound.results)});
    PaginatedResult shortsFound = co_await std::move(shorts);
    results.append({T::shorts, std::move(shortsFound.results)});
    if (!alive)
        throw CancelledError();
    KnowledgeItems podcastsFound = co_await searchPodcasts(words);
    results.append({T::podcasts, std::move(podcastsFound)});
    if (!alive)
        throw CancelledError();
    const PaginatedResult cards = co_await fetchFlashcards(1);
    const QString needle = words.toLower();
    KnowledgeItems matching;
    for (const KnowledgeItem& card : cards.results) {
        if (card.title.toLower().contains(needle) || card.category.value_or(QString()).toLower().contains(needle))
            matching.append(card);
    }
    results.append({T::flashcards, std::move(matching)});
    co_return results;
}

QCoro::Task<QHash<QString, QString>> KnowledgeContentService::getSmartQueries()
{
    if (_smartQueriesAt && now().microsSince(*_smartQueriesAt) < kSmartQueriesMicros && !_smartQueries.isEmpty())
        co_return QHash<QString, QString>(_smartQueries); // a copy: the promise takes what it is given
    if (_smartQueriesBusy)
        co_return QHash<QString, QString>(_smartQueries); // a copy: the promise takes what it is given
    if (!_deps.tokens || !_deps.tokens())
        co_return QHash<QString, QString>(_smartQueries); // a copy: the promise takes what it is given
    _smartQueriesBusy = true;
    const AliveGuard alive = _alive.guard();
    std::optional<QHash<QString, QString>> read;
    try {
        const BackendJsonClient client(_deps.tokens, QStringLiteral("/api/v1"), 10000);
        BackendExchange call;
        call.path = QStringLiteral("/dashboard/context");
        const BackendAnswer answer = co_await client.exchange(std::move(call));
        if (answer.status == 200 && answer.body.is_object()) {
            QHash<QString, QString> queries;
            if (const auto found = answer.body.find("search_queries"); found != answer.body.end() && found->is_object()) {
                for (const auto& [key, value] : found->items())
                    queries.insert(QString::fromStdString(key),
                                   value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                     : QString::fromStdString(value.dump()));
            }
            read = std::move(queries);
        }
    } catch (...) {
        knowledgeNote("reading the smart queries");
    }
    if (!alive)
        co_return QHash<QString, QString>{};
    if (read) {
        _smartQueries = std::move(*read);
        _smartQueriesAt = now();
    }
    _smartQueriesBusy = false;
    co_return QHash<QString, QString>(_smartQueries); // a copy: the promise takes what it is given
}

} // namespace tolvik
