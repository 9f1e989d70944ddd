// The knowledge feed's outside answers: public sources, the backend's feed and engagement,
// video stream manifests and bookmark snapshots. A reader either gives items or refuses with its format error.
#include "support/fuzz_support.h"

#include "services/backend/backend_json_client.h"
#include "services/knowledge/content_interaction_service.h"
#include "services/knowledge/knowledge_sources.h"
#include "services/knowledge/knowledge_text.h"

namespace {

namespace ks = tolvik::knowledge_sources;

template <typename Read>
void knowledgeFuzzRead(Read&& read)
{
    try {
        read();
    } catch (const ks::KnowledgeSourceFormatError&) {
        // A refused answer: the loader falls back.
        return;
    } catch (const tolvik::JsonFormatError&) {
        return;
    }
}

void knowledgeFuzzCheck(const tolvik::KnowledgeItems& items, const char* what)
{
    for (const tolvik::KnowledgeItem& item : items) {
        if (item.type == tolvik::KnowledgeContentType::all || item.type == tolvik::KnowledgeContentType::saved)
            tolvik::fuzz::fail("an item's type is never a view", QString::fromLatin1(what));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = tolvik::fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(body);
    if (tolvik::knowledge_text::textHash(text) == 0 || tolvik::knowledge_text::textHash(text) > 0x3FFFFFFFu)
        tolvik::fuzz::fail("a text hash has 30 bits and is never 0", text);
    const QString stripped = tolvik::knowledge_text::stripHtml(text);
    if (stripped.contains(QLatin1Char('<')) && stripped.contains(QLatin1Char('>')) &&
        stripped.indexOf(QLatin1Char('<')) < stripped.lastIndexOf(QLatin1Char('>')))
        tolvik::fuzz::fail("no tag survives stripping", stripped);
    (void)tolvik::knowledge_text::decodeHtml(text);

    knowledgeFuzzRead([&] { knowledgeFuzzCheck(ks::paperFeed(body).items, "papers"); });
    const tolvik::Json answer = tolvik::knowledge_text::parseJson(body);
    (void)tolvik::knowledge_text::toInt(&answer);
    knowledgeFuzzRead([&] {
        if (const auto cards = ks::triviaCards(answer, 1))
            knowledgeFuzzCheck(*cards, "trivia");
    });
    knowledgeFuzzRead([&] { knowledgeFuzzCheck(ks::quoteItems(answer), "quotes"); });
    knowledgeFuzzRead([&] { knowledgeFuzzCheck(ks::devArticleItems(answer), "articles"); });
    knowledgeFuzzRead([&] { knowledgeFuzzCheck(ks::newsHitItems(answer), "news"); });
    knowledgeFuzzRead([&] { knowledgeFuzzCheck(ks::openLibraryBooks(answer, QStringLiteral("https://c"), QStringLiteral("https://a")), "books"); });
    knowledgeFuzzRead([&] { knowledgeFuzzCheck(ks::googleBooks(answer), "books"); });
    knowledgeFuzzRead([&] { knowledgeFuzzCheck(ks::podcastEpisodes(answer), "podcasts"); });
    knowledgeFuzzRead([&] {
        for (const ks::SiteVideo& video : ks::siteVideos(answer)) {
            const tolvik::KnowledgeItem item = ks::videoItem(video, ks::isShortLength(video.lengthSeconds), QStringLiteral("https://v"));
            if (item.description && item.description->size() > 500)
                tolvik::fuzz::fail("a video description is cut to 500", *item.description);
        }
    });
    knowledgeFuzzRead([&] {
        const QList<ks::MuxedStream> streams = ks::muxedStreams(answer);
        const std::optional<QString> picked = ks::pickMuxedStream(streams);
        if (picked.has_value() == streams.isEmpty())
            tolvik::fuzz::fail("a manifest with streams always yields one", QString::number(streams.size()));
        for (const ks::MuxedStream& stream : streams)
            if (stream.url.isEmpty() || stream.height < 0)
                tolvik::fuzz::fail("a stream has an address and a height of at least 0", stream.url);
    });
    knowledgeFuzzRead([&] { knowledgeFuzzCheck(ks::backendFeedItems(answer, true), "feed"); });
    knowledgeFuzzRead([&] { (void)tolvik::ContentInteractionService::engagementFrom(answer); });
    knowledgeFuzzRead([&] {
        if (const auto item = tolvik::ContentInteractionService::itemFromSnapshot(QStringLiteral("id"), QStringLiteral("books"), answer)) {
            if (item->title.isEmpty())
                tolvik::fuzz::fail("a bookmark is rebuilt only with a title", item->id);
        }
    });
    return 0;
}
