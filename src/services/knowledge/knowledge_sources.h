#pragma once

#include "models/knowledge/knowledge_item.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <stdexcept>

// Readers of the knowledge feed's outside answers (the public sources and the backend's feed).
// Each turns one answer into items and throws KnowledgeSourceFormatError when the answer is not
// the shape it needs; the loaders turn that into their fallback.
namespace tolvik::knowledge_sources {

class KnowledgeSourceFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Trivia: the page's cards when "response_code" is 0, none for any other code.
std::optional<KnowledgeItems> triviaCards(const Json& answer, int page);

// Quotes: every element of the list, in order (the caller drops the seen ones).
KnowledgeItems quoteItems(const Json& answer);

// Developer articles: the answer list; news hits: the "hits" that have a url and a title.
// `withDates` false leaves out dates and categories (search results).
KnowledgeItems devArticleItems(const Json& answer, bool withDates = true);
KnowledgeItems newsHitItems(const Json& answer, bool withDates = true);
// The developer site's short display name.
QString devSiteName();

struct PaperFeed
{
    qint64 total = 0;
    KnowledgeItems items;
};
// An Atom feed of the preprint archive.
PaperFeed paperFeed(QByteArrayView xml, bool withDates = true);

// Book catalogues.
KnowledgeItems openLibraryBooks(const Json& answer, const QString& coverHost, const QString& readerHost);
KnowledgeItems googleBooks(const Json& answer);

// Podcast episodes of the "results" list; `search` takes fewer fallbacks for image and text.
KnowledgeItems podcastEpisodes(const Json& answer, bool search = false);

// One video of the video site.
struct SiteVideo
{
    QString id;
    QString title;
    QString channel;
    std::optional<qint64> lengthSeconds;
    std::optional<Instant> uploadedAt;
    QString description;
    QString thumbnailUrl;
};
// "3:07" under an hour, "1:02:09" from an hour on.
QString videoDuration(qint64 seconds);
// Anything under 4:00.
bool isShortLength(const std::optional<qint64>& seconds);
KnowledgeItem videoItem(const SiteVideo& video, bool shortVideo, const QString& siteHost);
// The stand-in's and the client's search answer: {"videos": [{"id", "title", "channel",
// "length_seconds", "uploaded_at", "description", "thumbnail"}]}.
QList<SiteVideo> siteVideos(const Json& answer);

// One muxed stream of a video (picture and sound together) and its picture height.
struct MuxedStream
{
    int height = 0;
    QString url;
};
// The site client's stream manifest: {"streams": [{"height", "url"}]}; entries without an
// address are left out.
QList<MuxedStream> muxedStreams(const Json& answer);
// The stream played: the first 720 pixels high, else the first at most 1080, else the highest.
std::optional<QString> pickMuxedStream(QList<MuxedStream> streams);

// The backend's knowledge feed: the mixed form (`typed` false) or the typed one.
KnowledgeItems backendFeedItems(const Json& answer, bool typed);
// A backend video fits the shorts tab: no duration, or at most 3 whole minutes before the first ":".
bool backendShortFits(const KnowledgeItem& item);

// Built-in items for a source that fails; times count back from `now`.
KnowledgeItems fallbackFlashcards();
KnowledgeItems fallbackQuotes();
KnowledgeItems fallbackArticles(Instant now);
KnowledgeItems fallbackPapers();
KnowledgeItems fallbackBooks(const QString& readerHost);
KnowledgeItems fallbackVideos(Instant now, const QString& siteHost, const QString& imageHost);
KnowledgeItems fallbackShorts(Instant now, const QString& siteHost, const QString& imageHost);

} // namespace tolvik::knowledge_sources
