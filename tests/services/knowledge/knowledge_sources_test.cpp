#include "services/knowledge/knowledge_sources.h"
#include "services/knowledge/knowledge_text.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

namespace ks = knowledge_sources;
namespace kt = knowledge_text;

Json sourcesJson(const char* text)
{
    return Json::parse(text);
}

TEST(KnowledgeTextTest, HashDecodeStripAndIntegers)
{
    EXPECT_EQ(kt::textHash(QStringLiteral("abc")), 756227931u);
    EXPECT_EQ(kt::textHash(QString()), 1u); // 0 becomes 1
    EXPECT_EQ(kt::decodeHtml(QStringLiteral("&amp;lt; Tom&#039;s &ldquo;x&rdquo; &mdash; &copy;")),
              QStringLiteral("< Tom's \u201Cx\u201D \u2014 &copy;"));
    EXPECT_EQ(kt::stripHtml(QStringLiteral("<p>two&nbsp;words</p> ")), QStringLiteral("two words"));
    EXPECT_EQ(kt::stripHtml(QStringLiteral("a < b and <b>c</b> &amp;")), QStringLiteral("a c &amp;"));

    const Json values = Json::parse(R"({"real": 12.9, "negative": -3.7, "text": "42", "bad": "4x", "list": [1]})");
    EXPECT_EQ(kt::toInt(&values["real"]), 12);
    EXPECT_EQ(kt::toInt(&values["negative"]), -3);
    EXPECT_EQ(kt::toInt(&values["text"]), 42);
    EXPECT_EQ(kt::toInt(&values["bad"]), 0);
    EXPECT_EQ(kt::toInt(&values["list"]), 0);
    EXPECT_EQ(kt::toInt(nullptr), 0);
    EXPECT_EQ(kt::parseJson("{oops"), Json::object());
}

TEST(KnowledgeSourcesTest, TriviaDecodesShownTextAndHashesWhatCame)
{
    const Json answer = sourcesJson(R"({"response_code": 0, "results": [
        {"category": "Art &amp; Film", "question": "Who&#039;s there?", "correct_answer": "Me &amp; you",
         "incorrect_answers": ["&quot;Him&quot;"]},
        {"question": "Q2", "correct_answer": "A", "incorrect_answers": [], "difficulty": "hard"}]})");
    const std::optional<KnowledgeItems> cards = ks::triviaCards(answer, 2);
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 2);
    const KnowledgeItem& first = cards->at(0);
    EXPECT_EQ(first.title, QStringLiteral("Who's there?"));
    EXPECT_EQ(first.id, QStringLiteral("flash_p2_0_%1").arg(kt::textHash(QStringLiteral("Who&#039;s there?"))));
    EXPECT_EQ(first.correctAnswer, QStringLiteral("Me & you"));
    EXPECT_EQ(first.incorrectAnswers, QStringList{QStringLiteral("\"Him\"")});
    EXPECT_EQ(first.category, QStringLiteral("Art &amp; Film")); // as received
    EXPECT_EQ(first.tags, QStringList{QStringLiteral("medium")});
    EXPECT_EQ(cards->at(1).tags, QStringList{QStringLiteral("hard")});

    EXPECT_EQ(ks::triviaCards(sourcesJson(R"({"response_code": 1, "results": []})"), 1), std::nullopt);
    EXPECT_THROW(ks::triviaCards(sourcesJson(R"({"response_code": 0, "results": {}})"), 1), ks::KnowledgeSourceFormatError);
}

TEST(KnowledgeSourcesTest, QuoteIdsComeFromTheTextHash)
{
    const KnowledgeItems quotes = ks::quoteItems(sourcesJson(R"([{"q": "abc", "a": ""}, {"a": "Anon"}])"));
    ASSERT_EQ(quotes.size(), 2);
    EXPECT_EQ(quotes[0].id, QStringLiteral("quote_756227931"));
    EXPECT_EQ(quotes[0].author, std::nullopt);
    EXPECT_EQ(quotes[1].title, QString());
    EXPECT_THROW(ks::quoteItems(sourcesJson(R"({"q": "abc"})")), ks::KnowledgeSourceFormatError);
}

TEST(KnowledgeSourcesTest, ArticlesAndNewsHits)
{
    const KnowledgeItems dev = ks::devArticleItems(sourcesJson(R"([{"id": 7, "title": "T", "cover_image": null,
        "social_image": "s.png", "reading_time_minutes": 5, "tag_list": ["a", "b"], "user": {"name": "N"},
        "published_at": "2026-01-02T03:04:05Z"}])"));
    ASSERT_EQ(dev.size(), 1);
    EXPECT_EQ(dev[0].id, QStringLiteral("article_devto_7"));
    EXPECT_EQ(dev[0].imageUrl, QStringLiteral("s.png"));
    EXPECT_EQ(dev[0].readTime, QStringLiteral("5 min read"));
    EXPECT_EQ(dev[0].category, QStringLiteral("a"));
    EXPECT_TRUE(dev[0].publishedAt);
    EXPECT_THROW(ks::devArticleItems(sourcesJson(R"([{"id": 1, "tag_list": "a"}])")), ks::KnowledgeSourceFormatError);

    const KnowledgeItems hits = ks::newsHitItems(sourcesJson(R"({"hits": [
        {"objectID": "1", "title": "No link"},
        {"objectID": "2", "title": "Hosted", "url": "https://blog.example/x"},
        {"objectID": "3", "title": "Bare", "url": "not a url"}]})"), false);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].id, QStringLiteral("article_hn_2"));
    EXPECT_EQ(hits[0].sourceName, QStringLiteral("blog.example"));
    EXPECT_EQ(hits[0].category, std::nullopt); // search results carry no category
    EXPECT_EQ(hits[1].sourceName, QStringLiteral("Hacker News"));
}

TEST(KnowledgeSourcesTest, PaperFeedReadsEntriesTotalAndLinks)
{
    const QByteArray xml = R"(<feed xmlns="http://www.w3.org/2005/Atom" xmlns:opensearch="http://a9.com/-/spec/opensearch/1.1/">
<opensearch:totalResults>40</opensearch:totalResults>
<entry><id>http://arxiv.example/abs/1</id><title> A
 title </title><summary>Sum</summary><published>2024-01-02T00:00:00Z</published>
<author><name>A</name></author><author><name></name></author><author><name>B</name></author>
<author><name>C</name></author><author><name>D</name></author>
<link href="http://arxiv.example/abs/1" type="text/html"/><link href="http://arxiv.example/pdf/1" type="application/pdf"/></entry>
<entry><id>http://arxiv.example/abs/2</id></entry>
</feed>)";
    const ks::PaperFeed feed = ks::paperFeed(xml);
    EXPECT_EQ(feed.total, 40);
    ASSERT_EQ(feed.items.size(), 2);
    EXPECT_EQ(feed.items[0].title, QStringLiteral("A  title"));
    EXPECT_EQ(feed.items[0].author, QStringLiteral("A, B, C"));
    EXPECT_EQ(feed.items[0].url, QStringLiteral("http://arxiv.example/pdf/1"));
    EXPECT_EQ(feed.items[0].id, QStringLiteral("paper_%1").arg(kt::textHash(QStringLiteral("http://arxiv.example/abs/1"))));
    // Without a PDF link the entry's own address is opened.
    EXPECT_EQ(feed.items[1].url, QStringLiteral("http://arxiv.example/abs/2"));
    EXPECT_EQ(feed.items[1].author, std::nullopt);
    EXPECT_THROW(ks::paperFeed("<feed><entry>"), ks::KnowledgeSourceFormatError);
}

TEST(KnowledgeSourcesTest, BooksFromBothCatalogues)
{
    const KnowledgeItems open = ks::openLibraryBooks(sourcesJson(R"({"docs": [
        {"title": "No scan"},
        {"title": "Plain", "ia": ["plain00"]},
        {"title": "Full", "ia": ["full00", "x"], "cover_i": 12, "subject": ["S1", "S2", "S3"], "first_publish_year": 1990}]})"),
                                                     QStringLiteral("https://covers.example"), QStringLiteral("https://archive.example"));
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].imageUrl, std::nullopt);
    EXPECT_EQ(open[0].description, QString());
    EXPECT_EQ(open[0].tags, QStringList{QStringLiteral("readable")});
    EXPECT_EQ(open[1].id, QStringLiteral("book_ol_full00"));
    EXPECT_EQ(open[1].imageUrl, QStringLiteral("https://covers.example/b/id/12-L.jpg"));
    EXPECT_EQ(open[1].url, QStringLiteral("https://archive.example/embed/full00"));
    EXPECT_EQ(open[1].tags, (QStringList{QStringLiteral("readable"), QStringLiteral("S1"), QStringLiteral("S2")}));

    const QString longText(1000, QLatin1Char('x'));
    Json google = sourcesJson(R"({"items": [{"id": "g1", "volumeInfo": {"imageLinks": {"thumbnail": "http://b.example/t.jpg"},
        "publishedDate": "2019-04"}}, {"volumeInfo": {"publishedDate": "2019-04-02"}}]})");
    google["items"][0]["volumeInfo"]["description"] = longText.toStdString();
    const KnowledgeItems books = ks::googleBooks(google);
    ASSERT_EQ(books.size(), 2);
    EXPECT_EQ(books[0].title, QStringLiteral("Unknown Title"));
    EXPECT_EQ(books[0].description->size(), 300);
    EXPECT_EQ(books[0].imageUrl, QStringLiteral("https://b.example/t.jpg"));
    EXPECT_EQ(books[0].publishedAt, std::nullopt); // a year and month alone
    EXPECT_EQ(books[1].id, QStringLiteral("book_gb_"));
    EXPECT_TRUE(books[1].publishedAt);
}

TEST(KnowledgeSourcesTest, PodcastEpisodes)
{
    const KnowledgeItems episodes = ks::podcastEpisodes(sourcesJson(R"({"results": [
        {"trackId": 5, "trackName": "E", "trackTimeMillis": 59000, "artworkUrl60": "60.jpg", "shortDescription": "<b>Short</b>"},
        {"trackName": "Nameless id"}]})"));
    ASSERT_EQ(episodes.size(), 2);
    EXPECT_EQ(episodes[0].id, QStringLiteral("pod_itunes_5"));
    EXPECT_EQ(episodes[0].duration, QStringLiteral("0 min"));
    EXPECT_EQ(episodes[0].imageUrl, QStringLiteral("60.jpg"));
    EXPECT_EQ(episodes[0].description, QStringLiteral("Short"));
    EXPECT_EQ(episodes[1].duration, std::nullopt);
    EXPECT_EQ(episodes[1].id, QString::number(kt::textHash(QStringLiteral("Nameless id"))));

    const KnowledgeItems searched = ks::podcastEpisodes(
        sourcesJson(R"({"results": [{"trackId": 6, "artworkUrl60": "60.jpg", "shortDescription": "S"}]})"), true);
    EXPECT_EQ(searched[0].imageUrl, std::nullopt);
    EXPECT_EQ(searched[0].description, QString());
}

TEST(KnowledgeSourcesTest, VideoDurationsAndShortLengths)
{
    EXPECT_EQ(ks::videoDuration(3725), QStringLiteral("1:02:05"));
    EXPECT_EQ(ks::videoDuration(65), QStringLiteral("1:05"));
    EXPECT_EQ(ks::videoDuration(187), QStringLiteral("3:07"));
    EXPECT_TRUE(ks::isShortLength(239));
    EXPECT_FALSE(ks::isShortLength(240));
    EXPECT_FALSE(ks::isShortLength(std::nullopt));

    KnowledgeItem backend;
    const struct
    {
        std::optional<QString> duration;
        bool fits;
    } cases[] = {{QStringLiteral("12:30"), false}, {QStringLiteral("3:59"), true}, {std::nullopt, true}, {QStringLiteral("x:10"), true}};
    for (const auto& c : cases) {
        backend.duration = c.duration;
        EXPECT_EQ(ks::backendShortFits(backend), c.fits) << c.duration.value_or(QStringLiteral("none")).toStdString();
    }
}

TEST(KnowledgeSourcesTest, BackendFeedMapsWordsAndForms)
{
    const Json answer = sourcesJson(R"({"items": [
        {"id": "k1", "title": "T1", "subtitle": "Sub", "timestamp": "2026-12-01T10:00:00Z",
         "metadata": {"contentType": "reddit_post", "duration": "3:00", "tags": ["x"]}},
        {"title": "T2", "metadata": {"contentType": "video", "source": "Feed", "duration": "4:00"}},
        {"id": "k3", "title": "T3"}]})");
    const KnowledgeItems mixed = ks::backendFeedItems(answer, false);
    ASSERT_EQ(mixed.size(), 3);
    EXPECT_EQ(mixed[0].type, KnowledgeContentType::articles);
    EXPECT_EQ(mixed[0].description, QStringLiteral("Sub"));
    EXPECT_EQ(mixed[0].sourceName, QStringLiteral("Smart Feed"));
    EXPECT_EQ(mixed[0].category, QStringLiteral("reddit_post"));
    EXPECT_EQ(mixed[0].duration, std::nullopt);
    EXPECT_EQ(mixed[1].id, QString());
    EXPECT_EQ(mixed[1].type, KnowledgeContentType::videos);
    EXPECT_EQ(mixed[2].category, std::nullopt);

    const KnowledgeItems typed = ks::backendFeedItems(answer, true);
    EXPECT_EQ(typed[0].duration, QStringLiteral("3:00"));
    EXPECT_EQ(typed[0].sourceName, std::nullopt);
    EXPECT_THROW(ks::backendFeedItems(sourcesJson(R"({"items": [{"title": 5}]})"), true), ks::KnowledgeSourceFormatError);
}

} // namespace
} // namespace tolvik
