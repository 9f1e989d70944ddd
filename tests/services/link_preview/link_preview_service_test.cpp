#include "services/link_preview/link_page.h"
#include "services/link_preview/link_preview_service.h"
#include "services/link_preview/x_post_preview.h"

#include "core/text/link_recognition.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "support/pump_until.h"
#include "support/fakes/tracking_transport.h"

#include <gtest/gtest.h>

#include <QHostAddress>

namespace tolvik {
namespace {

TEST(LinkPreviewPage, ReadsMetaTagsInTheirOrderAndOnlyTheFirstElementOfEach)
{
    const QByteArray html = R"html(<html><head><title> Plain  title </title>
<meta property="og:title" content="Graph title">
<meta property="og:description" content="  ">
<meta name="description" content=" Plain description ">
<meta name="og:site_name" content="">
<meta name="og:site_name" content="Second of its selector">
<meta property="og:image" content="/img/cover.png">
<link rel="shortcut icon" href="javascript:alert(1)">
</head><body><script><meta property="og:site_name" content="not me"></script></body></html>)html";
    const LinkPage page(html);
    ASSERT_TRUE(page.isParsed());
    EXPECT_EQ(extractMetaTag(page, {"og:title", "twitter:title", "title"}), QStringLiteral("Graph title"));
    // An empty og:description gives way to the plain description, trimmed.
    EXPECT_EQ(extractMetaTag(page, {"og:description", "twitter:description", "description"}),
              QStringLiteral("Plain description"));
    // The first meta of a selector is empty: the later one of the same selector is not read.
    EXPECT_EQ(extractMetaTag(page, {"og:site_name"}), std::nullopt);
    EXPECT_EQ(extractTitleTag(page), QStringLiteral("Plain title"));

    const LinkPreview preview = readLinkPreviewPage(html, QStringLiteral("https://www.site.io/a/b"));
    EXPECT_EQ(preview.title, QStringLiteral("Graph title"));
    EXPECT_EQ(preview.description, QStringLiteral("Plain description"));
    EXPECT_EQ(preview.imageUrl, QStringLiteral("https://www.site.io/img/cover.png"));
    // No site name on the page: the host; a script icon is refused for the site's own.
    EXPECT_EQ(preview.siteName, QStringLiteral("site.io"));
    EXPECT_EQ(preview.faviconUrl, QStringLiteral("https://www.site.io/favicon.ico"));
    EXPECT_FALSE(preview.isXPost);
}

TEST(LinkPreviewPage, TitleFallsBackToTheTitleElementThenTheLink)
{
    struct Case
    {
        const char* name;
        QByteArray html;
        QString title;
    };
    const QString link = QStringLiteral("https://www.site.io/guides/harbour");
    const Case cases[] = {
        {"only a title element", "<title>  Hello </title>", QStringLiteral("Hello")},
        {"a meta named title wins", "<title>Element</title><meta name=title content=Meta>", QStringLiteral("Meta")},
        {"blank title element", "<title>   </title>", titleFromUrl(link)},
        {"no title at all", "<p>words</p>", titleFromUrl(link)},
        {"not a page", "\xff\xfe<<<", titleFromUrl(link)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readLinkPreviewPage(c.html, link).title, c.title);
    }
}

TEST(LinkPreviewPage, IconsComeFromWholeRelValuesResolvedAgainstThePage)
{
    struct Case
    {
        const char* name;
        QByteArray html;
        const char* page;
        std::optional<QString> icon;
    };
    const Case cases[] = {
        // "/" takes the page's scheme and host, not its port.
        {"root path", R"(<link rel="icon" href="/i.png">)", "https://h:8443/a/b", QStringLiteral("https://h/i.png")},
        {"scheme relative", R"(<link rel="icon" href="//cdn/x.png">)", "https://h:8443/a/b", QStringLiteral("https://cdn/x.png")},
        {"path relative", R"(<link rel="icon" href="x.png">)", "https://h:8443/a/b", QStringLiteral("https://h:8443/a/x.png")},
        {"absolute", R"(<link rel="icon" href="http://other/i.png">)", "https://h/a", QStringLiteral("http://other/i.png")},
        {"apple touch first", R"(<link rel="icon" href="/plain.png"><link rel="apple-touch-icon" href="/touch.png">)",
         "https://h/", QStringLiteral("https://h/touch.png")},
        {"empty href falls through", R"(<link rel="apple-touch-icon" href=""><link rel="shortcut icon" href="/s.ico">)",
         "https://h/", QStringLiteral("https://h/s.ico")},
        // rel is compared whole: other words or another order do not match.
        {"rel with more words", R"(<link rel="icon shortcut" href="/s.ico"><link rel="alternate icon" href="/a.ico">)",
         "https://h:1/p", QStringLiteral("https://h/favicon.ico")},
        {"unreadable page address", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractFavicon(LinkPage(c.html), QUrl(QString::fromLatin1(c.page))), c.icon);
    }
    EXPECT_EQ(resolveUrl(QStringLiteral("x.png"), QUrl()), QStringLiteral("x.png"));
    EXPECT_EQ(extractDomainName(QStringLiteral("https://www.news.site.io/a")), QStringLiteral("news.site.io"));
    EXPECT_EQ(extractDomainName(QStringLiteral("not a link")), QStringLiteral("link"));
}

QByteArray linkPreviewTestRepeat(const QByteArray& part, qsizetype bytes)
{
    QByteArray page;
    page.reserve(bytes + part.size());
    while (page.size() < bytes)
        page.append(part);
    return page;
}

TEST(LinkPreviewPage, OrdinaryPagesReadTheSameThroughTheBoundedParser)
{
    struct Case
    {
        const char* name;
        QByteArray html;
        const char* title;
        const char* description;
        const char* image;
    };
    const QByteArray script = "<script>for (let i = 0; i<n && a<b; ++i) document.write('<div><div><div>');</script>";
    const Case cases[] = {
        {"open graph", R"(<html><head><meta property="og:title" content="Graph"><meta property="og:description" content="About">
<meta property="og:image" content="https://cdn.site.io/c.png"></head><body><p>x</p></body></html>)",
         "Graph", "About", "https://cdn.site.io/c.png"},
        {"twitter tags", R"(<meta name="twitter:title" content="Bird"><meta name="twitter:description" content="Tweet"><meta name="twitter:image" content="/t.jpg">)",
         "Bird", "Tweet", "https://www.site.io/t.jpg"},
        {"plain tags", "<head><title>Plain</title><meta name=description content='Words &amp; more'></head>", "Plain",
         "Words & more", ""},
        // Tags in scripts and comments neither count as nesting nor cut the page.
        {"scripts before the tags", linkPreviewTestRepeat(script, 64 * 1024) + "<!-- <div><div> --><title>After scripts</title><meta property='og:image' content='/late.png'>",
         "After scripts", "", "https://www.site.io/late.png"},
        {"deep but sane body", "<title>Sane</title>" + linkPreviewTestRepeat("<div>", 200 * 5) + "<meta property=og:description content=Deep>",
         "Sane", "Deep", ""},
        {"large body", "<title>Large</title><meta property=og:image content=/c.png>" + linkPreviewTestRepeat("<p>Words <b>bold</b></p>\n", 256 * 1024),
         "Large", "", "https://www.site.io/c.png"},
        {"quoted angle brackets", R"(<title>Q</title><img alt="<div><div>" src=x><meta name="description" content="a > b">)", "Q",
         "a > b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkPreview preview = readLinkPreviewPage(c.html, QStringLiteral("https://www.site.io/a"));
        EXPECT_EQ(preview.title, QString::fromUtf8(c.title));
        EXPECT_EQ(preview.description, QString::fromUtf8(c.description));
        EXPECT_EQ(preview.imageUrl, QString::fromUtf8(c.image));
    }
}

TEST(LinkPreviewPage, HostilePagesGiveTheFallbackOrWhatPrecedesTheAttack)
{
    const QUrl url(QStringLiteral("https://evil.io/p"));
    const LinkPreview fallback = fallbackLinkPreview(url.toString());
    QByteArray cloning = "<div>";
    for (int i = 0; i < 200; ++i)
        cloning += "<b id=" + QByteArray::number(i) + ">";
    cloning += "</div>" + linkPreviewTestRepeat("<p>x</p>", 600 * 1024) + "<title>Never</title>";
    struct Case
    {
        const char* name;
        QByteArray html;
        QString title;
    };
    const Case cases[] = {
        // Once fatal: a recursive walk and a parse quadratic in the depth (minutes, GBs).
        {"1 MiB of nested div", linkPreviewTestRepeat("<div>", 1024 * 1024), fallback.title},
        {"nested div after a title", "<title>Kept</title>" + linkPreviewTestRepeat("<div>", 1024 * 1024), QStringLiteral("Kept")},
        {"nested unclosed quotes", linkPreviewTestRepeat("<div x=a'>", 1024 * 1024), fallback.title},
        {"nested formatting", linkPreviewTestRepeat("<b><i><u><a>", 1024 * 1024), fallback.title},
        // Misnested formatting the parser clones for every paragraph: stopped by its memory limit.
        {"formatting clones", cloning, fallback.title},
        {"nested svg", "<svg>" + linkPreviewTestRepeat("<g>", 1024 * 1024), fallback.title},
        // In svg a title is markup, so what follows it nests.
        {"nested div in an svg title", "<svg><title>" + linkPreviewTestRepeat("<div>", 1024 * 1024), fallback.title},
        // An unclosed title takes the rest of the page, cut to a sane length.
        {"unclosed title", "<title>" + QByteArray(1024 * 1024, 'x'), QString(1000, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkPreview preview = readLinkPreviewPage(c.html, url.toString());
        EXPECT_EQ(preview.title, c.title);
        EXPECT_EQ(preview.siteName, fallback.siteName);
        EXPECT_TRUE(preview.description.isEmpty());
    }
}


TEST(LinkPreviewPage, FallbackNamesTheHostAndItsIcon)
{
    const LinkPreview preview = fallbackLinkPreview(QStringLiteral("https://www.a.io:8080/x/y"));
    EXPECT_EQ(preview.title, titleFromUrl(QStringLiteral("https://www.a.io:8080/x/y")));
    EXPECT_EQ(preview.siteName, QStringLiteral("a.io"));
    EXPECT_EQ(preview.faviconUrl, QStringLiteral("https://www.a.io/favicon.ico"));
    EXPECT_TRUE(preview.imageUrl.isEmpty() && preview.description.isEmpty() && !preview.isXPost);
    const LinkPreview unreadable = fallbackLinkPreview(QStringLiteral("no address"));
    EXPECT_EQ(unreadable.title, titleFromUrl(QStringLiteral("no address")));
    EXPECT_TRUE(unreadable.siteName.isEmpty() && unreadable.faviconUrl.isEmpty());
}

TEST(XPostPreview, SyndicationTokenMatchesTheEndpointsVectors)
{
    EXPECT_EQ(syndicationToken(QStringLiteral("20")), QStringLiteral("6dq1a2xwd93jfti9jfyq9f6r"));
    EXPECT_EQ(syndicationToken(QStringLiteral("1234567890123456789")), QStringLiteral("ic77uqyke67ncb9wqxgvi"));
    EXPECT_EQ(syndicationToken(QStringLiteral("abc")), QStringLiteral("a"));
    EXPECT_EQ(syndicationToken(QString()), QStringLiteral("a"));
}

TEST(XPostPreview, RecognisesPostLinksAndTheirIds)
{
    struct Case
    {
        const char* url;
        bool post;
        std::optional<QString> id;
    };
    const Case cases[] = {
        {"https://x.com/fieldnotes/status/1001", true, QStringLiteral("1001")},
        {"HTTP://WWW.TWITTER.COM/a/status/17?s=20", true, QStringLiteral("17")},
        {"https://x.com/a/status/7/photo/1", true, QStringLiteral("7")},
        {"https://mobile.x.com/a/status/7", false, QStringLiteral("7")},
        {"https://x.com/a/b/status/7", false, QStringLiteral("7")},
        {"https://x.com/fieldnotes", false, std::nullopt},
        // The first "/status/" followed by digits gives the id.
        {"https://x.com/status/x/status/42", false, QStringLiteral("42")},
        {"https://notx.com/a/status/1", false, QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isXPostUrl(QString::fromLatin1(c.url)), c.post);
        EXPECT_EQ(tweetIdFromUrl(QString::fromLatin1(c.url)), c.id);
    }
    EXPECT_EQ(handleFromUrl(QStringLiteral("https://twitter.com//fieldnotes/status/1")), QStringLiteral("@fieldnotes"));
    EXPECT_EQ(handleFromUrl(QStringLiteral("https://twitter.com/")), std::nullopt);
    EXPECT_EQ(handleFromUrl(QString()), std::nullopt);
}

TEST(XPostPreview, PostTextIsCutToItsDisplayRangeInCodePoints)
{
    struct Case
    {
        const char* name;
        Json answer;
        std::optional<QString> text;
    };
    // "@portwarden12 " is 14 code points, the rest 26.
    const std::string reply = "@portwarden12 Tide tables for this week.";
    const Case cases[] = {
        {"reply mention removed", {{"text", reply}, {"display_text_range", {14, 40}}}, QStringLiteral("Tide tables for this week.")},
        {"range past the end keeps the text", {{"text", "Short"}, {"display_text_range", {0, 99}}}, QStringLiteral("Short")},
        {"start after end keeps the text", {{"text", "Short"}, {"display_text_range", {4, 2}}}, QStringLiteral("Short")},
        // An emoji is one code point but two UTF-16 units.
        {"code points", {{"text", "\xF0\x9F\x8C\x8A waves"}, {"display_text_range", {2, 7}}}, QStringLiteral("waves")},
        {"null end is the length", {{"text", "@a hi"}, {"display_text_range", {3, nullptr}}}, QStringLiteral("hi")},
        {"trailing short link", {{"text", "Lights https://t.co/Ab12"}}, QStringLiteral("Lights")},
        {"only a short link", {{"text", "https://t.co/Ab12"}}, std::nullopt},
        {"no text", {{"display_text_range", {0, 1}}}, std::nullopt},
        {"not a list of two", {{"text", "Whole"}, {"display_text_range", {1}}}, QStringLiteral("Whole")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tweetTextFromSyndication(c.answer), c.text);
    }
}

TEST(XPostPreview, MediaIsTheFirstOfDetailsPhotosThenVideo)
{
    struct Case
    {
        const char* name;
        Json answer;
        std::optional<XPostMedia> media;
    };
    const Case cases[] = {
        {"video details", {{"mediaDetails", {{{"type", "video"}, {"media_url_https", "https://m/v.jpg"}}}}},
         XPostMedia{QStringLiteral("https://m/v.jpg"), true}},
        {"animation counts as video", {{"mediaDetails", {{{"type", "animated_gif"}, {"media_url_https", "https://m/g.jpg"}}}}},
         XPostMedia{QStringLiteral("https://m/g.jpg"), true}},
        {"photo details", {{"mediaDetails", {{{"type", "photo"}, {"media_url_https", "https://m/p.jpg"}}}}},
         XPostMedia{QStringLiteral("https://m/p.jpg"), false}},
        {"details without address fall to photos",
         {{"mediaDetails", {{{"type", "video"}}}}, {"photos", {{{"url", "https://m/ph.jpg"}}}}},
         XPostMedia{QStringLiteral("https://m/ph.jpg"), false}},
        {"video poster", {{"video", {{"poster", "https://m/poster.jpg"}}}}, XPostMedia{QStringLiteral("https://m/poster.jpg"), true}},
        {"nothing", {{"photos", Json::array()}, {"video", {{"poster", ""}}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mediaFromSyndication(c.answer), c.media);
    }
}

TEST(XPostPreview, SyndicationAndOEmbedAnswersMakePostCards)
{
    const QString link = QStringLiteral("https://x.com/fieldnotes/status/1001");
    const std::optional<LinkPreview> post = xPostFromSyndication(
        {{"__typename", "Tweet"},
         {"text", "Lights https://t.co/Ab12"},
         {"user", {{"name", " Field Notes "}, {"screen_name", "fieldnotes"}}},
         {"mediaDetails", {{{"type", "video"}, {"media_url_https", "https://pbs.example/v.jpg"}}}}},
        link);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->title, QStringLiteral("Field Notes (@fieldnotes)"));
    EXPECT_EQ(post->authorName, QStringLiteral("Field Notes"));
    EXPECT_EQ(post->postText, QStringLiteral("Lights"));
    EXPECT_EQ(post->description, QStringLiteral("Lights"));
    EXPECT_EQ(post->siteName, kXServiceDomain);
    EXPECT_TRUE(post->isXPost && post->mediaIsVideo);
    EXPECT_EQ(post->mediaImageUrl, QStringLiteral("https://pbs.example/v.jpg"));

    // No screen name: the handle from the link; no name: the handle alone.
    const std::optional<LinkPreview> bare = xPostFromSyndication({{"text", "Hi"}, {"user", "not an object"}}, link);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->title, QStringLiteral("@fieldnotes"));
    EXPECT_EQ(xPostFromSyndication({{"__typename", "TweetTombstone"}, {"text", "Hi"}}, link), std::nullopt);
    EXPECT_EQ(xPostFromSyndication({{"user", {{"screen_name", "a"}}}}, link), std::nullopt);
    // A media address that is not a web address is no media.
    EXPECT_EQ(xPostFromSyndication({{"mediaDetails", {{{"media_url_https", "file:///etc/passwd"}}}}}, link), std::nullopt);

    const std::optional<LinkPreview> embed = xPostFromOEmbed(
        {{"author_name", "Field Notes"},
         {"author_url", "https://twitter.com/fieldnotes"},
         {"html", "<blockquote><p lang=\"en\">Tide tables<BR />for the <b>week</b></p>&mdash; Field Notes</blockquote>"}},
        QStringLiteral("https://x.com/other/status/2001"));
    ASSERT_TRUE(embed);
    EXPECT_EQ(embed->title, QStringLiteral("Field Notes (@fieldnotes)"));
    EXPECT_EQ(embed->postText, QStringLiteral("Tide tables\nfor the week"));
    EXPECT_TRUE(embed->isXPost && embed->mediaImageUrl.isEmpty() && !embed->mediaIsVideo);
    EXPECT_EQ(xPostFromOEmbed({{"html", "<div>no paragraph</div>"}}, link), std::nullopt);
    EXPECT_EQ(tweetTextFromOEmbedHtml(QStringLiteral("<p>a<br>b<br/>c<br >d<brx>e</p>")), QStringLiteral("a\nb\nc\nde"));
}

TEST(InstagramPreview, ReadsTheEmbedPage)
{
    EXPECT_EQ(instagramMedia(QStringLiteral("https://www.instagram.com/reel/Ab_-9/?igsh=1")),
              (InstagramMedia{QStringLiteral("reel"), QStringLiteral("Ab_-9")}));
    EXPECT_EQ(instagramMedia(QStringLiteral("https://INSTAGRAM.com/p/Xy")), (InstagramMedia{QStringLiteral("p"), QStringLiteral("Xy")}));
    for (const char* other : {"https://instagram.com/fieldnotes", "https://evil.com/p/Xy", "https://m.instagram.com/p/Xy"})
        EXPECT_EQ(instagramMedia(QString::fromLatin1(other)), std::nullopt) << other;

    const QByteArray page = R"(<div><span class="x UsernameText">fieldnotes</span>
<img class="EmbeddedMediaImage" src="https://scontent.example/a.jpg">
<div class="Caption"><a>fieldnotes</a>  Harbour lights </div></div>)";
    const std::optional<LinkPreview> post = parseInstagramEmbed(page);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->title, QStringLiteral("fieldnotes"));
    EXPECT_EQ(post->description, QStringLiteral("Harbour lights"));
    EXPECT_EQ(post->imageUrl, QStringLiteral("https://scontent.example/a.jpg"));
    EXPECT_EQ(post->siteName, kInstagramDomain);
    EXPECT_FALSE(post->isXPost);

    const QString longCaption(301, QLatin1Char('c'));
    const std::optional<LinkPreview> cut =
        parseInstagramEmbed("<div class=Caption>" + longCaption.toUtf8() + "</div>");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->title, QStringLiteral("Instagram"));
    EXPECT_EQ(cut->description, QString(299, QLatin1Char('c')) + QChar(0x2026));
    // A caption that is only the user name, and no image: no preview.
    EXPECT_EQ(parseInstagramEmbed(R"(<b class=UsernameText>fieldnotes</b><div class=Caption>fieldnotes</div>)"), std::nullopt);
}

class LinkPreviewFetchTest : public test::ChatMediaBackendTest
{
protected:
    void SetUp() override
    {
        test::ChatMediaBackendTest::SetUp();
        service.setXPostEndpoint(QUrl(page(QStringLiteral("/fixtures/x"))));
        service.setXOEmbedEndpoint(QUrl(page(QStringLiteral("/fixtures/x"))));
        service.setInstagramEndpoint(QUrl(page(QStringLiteral("/fixtures/instagram"))));
    }
    void TearDown() override
    {
        HttpTransport::setHostResolverForTesting({});
        test::ChatMediaBackendTest::TearDown();
    }
    QString page(const QString& path) const { return backend.baseUrl().toString() + path; }
    int requestsTo(const QString& path) { return int(backend->requestsTo(path).size()); }

    LinkPreviewService service;
};

TEST_F(LinkPreviewFetchTest, ReadsThePageOnceAndAnswersFromTheCacheAfterwards)
{
    const QString url = page(QStringLiteral("/fixtures/web/article"));
    // Two rows asking while the page loads share one fetch.
    QCoro::Task<std::optional<LinkPreview>> first = service.fetchPreview(url);
    QCoro::Task<std::optional<LinkPreview>> second = service.fetchPreview(url);
    const std::optional<LinkPreview> preview = test::waitForTask(std::move(first));
    EXPECT_EQ(test::waitForTask(std::move(second)), preview);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title, QStringLiteral("Harbour lights: a field guide"));
    EXPECT_TRUE(preview->description.startsWith(QStringLiteral("Where to stand")));
    EXPECT_EQ(preview->siteName, QStringLiteral("Field Notes"));
    EXPECT_EQ(preview->imageUrl, page(QStringLiteral("/fixtures/web/cover.png")));
    EXPECT_EQ(preview->faviconUrl, page(QStringLiteral("/fixtures/web/icon.png")));
    // The phone browser's agent is what the page hears.
    const auto asked = backend->requestsTo(QStringLiteral("/fixtures/web/article"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().header("User-Agent").contains("iPhone OS 14_0"));

    EXPECT_EQ(test::waitForTask(service.fetchPreview(url)), preview);
    EXPECT_EQ(service.cachedPreview(url), preview);
    EXPECT_EQ(requestsTo(QStringLiteral("/fixtures/web/article")), 1);

    service.clearCache();
    EXPECT_EQ(service.cachedPreview(url), std::nullopt);
    EXPECT_EQ(test::waitForTask(service.fetchPreview(url)), preview);
    EXPECT_EQ(requestsTo(QStringLiteral("/fixtures/web/article")), 2);
}

// The session's previews can end while a page is out: the page still answers its waiter, and
// nothing is put in the gone service's cache.
TEST_F(LinkPreviewFetchTest, APageThatLandsAfterTheServiceEndedStillAnswersItsWaiter)
{
    const QString url = page(QStringLiteral("/fixtures/web/article"));
    auto ending = std::make_unique<LinkPreviewService>();
    backend->holdAnswers("GET", QStringLiteral("/fixtures/web/article"));
    QCoro::Task<std::optional<LinkPreview>> fetching = ending->fetchPreview(url);
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }));
    ending.reset();
    backend->stopHolding();
    const std::optional<LinkPreview> preview = test::waitForTask(std::move(fetching));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title, QStringLiteral("Harbour lights: a field guide"));
}

TEST_F(LinkPreviewFetchTest, AnswersThatAreNotAnHtmlPageGiveTheUncachedFallback)
{
    struct Case
    {
        QString path;
        devbackend::ScriptedAnswer answer;
    };
    const Case cases[] = {
        {QStringLiteral("/fixtures/web/picture"), {200, {{"Content-Type", "image/png"}}, "<title>Not a page</title>"}},
        {QStringLiteral("/fixtures/web/gone"), {404, {{"Content-Type", "text/html"}}, "<title>Missing</title>"}},
        {QStringLiteral("/fixtures/web/created"), {201, {{"Content-Type", "text/html"}}, "<title>Created</title>"}},
        {QStringLiteral("/fixtures/web/empty"), {200, {{"Content-Type", "text/html"}}, {}}},
        {QStringLiteral("/fixtures/web/broken"), {500, {{"Content-Type", "text/html"}}, "<title>Oops</title>"}},
        // A hop to a private address is not followed.
        {QStringLiteral("/fixtures/web/moved"), {302, {{"Location", "http://10.0.0.1/inside"}}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        backend->overrideRoute("GET", c.path, c.answer);
        const std::optional<LinkPreview> preview = test::waitForTask(service.fetchPreview(page(c.path)));
        ASSERT_TRUE(preview);
        EXPECT_EQ(*preview, fallbackLinkPreview(page(c.path)));
        EXPECT_EQ(preview->siteName, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(preview->faviconUrl, QStringLiteral("http://127.0.0.1/favicon.ico"));
        EXPECT_EQ(service.cachedPreview(page(c.path)), std::nullopt);
    }
    // Not cached: the page that failed is asked again, and read once it answers.
    const QString gone = QStringLiteral("/fixtures/web/gone");
    backend->overrideRoute("GET", gone, {200, {{"Content-Type", "text/html; charset=utf-8"}}, "<title>Back</title>"});
    EXPECT_EQ(test::waitForTask(service.fetchPreview(page(gone)))->title, QStringLiteral("Back"));
    EXPECT_EQ(requestsTo(gone), 2);
    // A page built to exhaust the parser, read on the CPU pool.
    const QString nested = QStringLiteral("/fixtures/web/nested");
    backend->overrideRoute("GET", nested, {200, {{"Content-Type", "text/html"}}, linkPreviewTestRepeat("<div>", 1024 * 1024)});
    EXPECT_EQ(test::waitForTask(service.fetchPreview(page(nested)))->title, titleFromUrl(page(nested)));
}

TEST_F(LinkPreviewFetchTest, ALargePageIsReadNoFurtherThanOneMebibyte)
{
    QByteArray big = "<html><head><title>Big</title></head><body>";
    big.append(QByteArray(3 * 1024 * 1024, 'x'));
    big.append("<meta property=og:description content=Beyond>");
    const QString path = QStringLiteral("/fixtures/web/big");
    backend->overrideRoute("GET", path, {200, {{"Content-Type", "text/html"}}, big});

    HttpRequest request;
    request.url = QUrl(page(path));
    request.maxBodyBytes = LinkPreviewService::kMaxPageBytes;
    const HttpResponse answer = test::waitForTask(HttpTransport::instance().send(request));
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.bodyTruncated);
    EXPECT_EQ(answer.body.size(), LinkPreviewService::kMaxPageBytes);
    EXPECT_TRUE(answer.body.startsWith("<html><head><title>Big"));

    backend->overrideRoute("GET", path, {200, {{"Content-Type", "text/html"}}, big});
    const std::optional<LinkPreview> preview = test::waitForTask(service.fetchPreview(page(path)));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title, QStringLiteral("Big"));
    EXPECT_TRUE(preview->description.isEmpty());
}

TEST_F(LinkPreviewFetchTest, LinksToHostsThatAreNotPublicGiveTheFallbackWithoutARequest)
{
    QStringList resolved;
    HttpTransport::setHostResolverForTesting([&resolved](QString host) -> QCoro::Task<QList<QHostAddress>> {
        resolved.append(host);
        co_return QList<QHostAddress>{host == QLatin1String("metadata.example") ? QHostAddress(QStringLiteral("169.254.169.254"))
                                                                                 : QHostAddress(QStringLiteral("93.184.216.34"))};
    });
    const QString port = QString::number(backend.baseUrl().port());
    // "localhost" names the stand-in but is not a trusted host: were it fetched, the stand-in would log it.
    const QString inside = QStringLiteral("http://localhost:") + port + QStringLiteral("/fixtures/web/article");
    const QString hop = QStringLiteral("/fixtures/web/hop");
    backend->overrideRoute("GET", hop, {302, {{"Location", inside.toUtf8()}}, {}}, std::nullopt);
    const QString toMetadata = QStringLiteral("/fixtures/web/to-metadata");
    backend->overrideRoute("GET", toMetadata, {302, {{"Location", "http://metadata.example/latest"}}, {}});
    {
        // Without the stand-in trusted, its own address is refused like any loopback one.
        HttpTransport::setTrustedHosts({});
        test::TrackingTransport transport;
        HttpTransport::setInstanceForTesting(&transport);
        for (const QString& url : {page(QStringLiteral("/fixtures/web/article")), QStringLiteral("http://10.0.0.5/admin"),
                                   QStringLiteral("http://[::1]/"), inside, QStringLiteral("file:///etc/passwd"),
                                   QStringLiteral("ftp://example.com/a"), QStringLiteral("javascript:alert(1)")}) {
            SCOPED_TRACE(url.toStdString());
            EXPECT_EQ(test::waitForTask(service.fetchPreview(url)), fallbackLinkPreview(url));
        }
        EXPECT_EQ(transport.started(), 0);
        HttpTransport::setInstanceForTesting(nullptr);
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
    }
    for (const QString& url : {QStringLiteral("http://metadata.example/latest/meta-data"), page(hop), page(toMetadata)}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(test::waitForTask(service.fetchPreview(url)), fallbackLinkPreview(url));
    }
    EXPECT_EQ(resolved.count(QStringLiteral("metadata.example")), 2);
    EXPECT_EQ(requestsTo(QStringLiteral("/fixtures/web/article")), 0);
}

TEST_F(LinkPreviewFetchTest, XPostsTrySyndicationThenOEmbedThenTheProfile)
{
    const QString photoUrl = QStringLiteral("https://x.com/fieldnotes/status/1001");
    const std::optional<LinkPreview> photo = test::waitForTask(service.fetchPreview(photoUrl));
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->isXPost);
    EXPECT_EQ(photo->title, QStringLiteral("Field Notes (@fieldnotes)"));
    EXPECT_EQ(photo->postText, QStringLiteral("Harbour lights tonight"));
    EXPECT_EQ(photo->mediaImageUrl, QStringLiteral("https://pbs.example/media/1001.jpg"));
    const auto asked = backend->requestsTo(QStringLiteral("/fixtures/x/tweet-result"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().queryValue(QStringLiteral("token")), syndicationToken(QStringLiteral("1001")));
    EXPECT_EQ(asked.front().queryValue(QStringLiteral("lang")), QStringLiteral("en"));
    // Cached afterwards.
    EXPECT_EQ(test::waitForTask(service.fetchPreview(photoUrl)), photo);
    EXPECT_EQ(requestsTo(QStringLiteral("/fixtures/x/tweet-result")), 1);

    // Unknown to syndication: the oEmbed endpoint, with its fixed query.
    const QString embedUrl = QStringLiteral("https://twitter.com/fieldnotes/status/2001");
    const std::optional<LinkPreview> embed = test::waitForTask(service.fetchPreview(embedUrl));
    ASSERT_TRUE(embed);
    EXPECT_EQ(embed->postText, QStringLiteral("Tide tables\nfor the week"));
    const auto embeds = backend->requestsTo(QStringLiteral("/fixtures/x/oembed"));
    ASSERT_EQ(embeds.size(), 1);
    EXPECT_EQ(embeds.front().queryValue(QStringLiteral("url")), embedUrl);
    EXPECT_EQ(embeds.front().queryValue(QStringLiteral("omit_script")), QStringLiteral("true"));

    // A post syndication calls no Tweet falls through to oEmbed.
    backend->overrideRoute("GET", QStringLiteral("/fixtures/x/tweet-result"),
                           devbackend::ScriptedAnswer::json(200, {{"__typename", "TweetTombstone"}, {"text", "gone"}}));
    const QString tombstone = QStringLiteral("https://x.com/fieldnotes/status/1002");
    EXPECT_EQ(test::waitForTask(service.fetchPreview(tombstone)), xProfilePreview(QStringLiteral("@fieldnotes")));
    EXPECT_EQ(requestsTo(QStringLiteral("/fixtures/x/oembed")), 2);

    // A profile needs no request.
    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(service.fetchPreview(QStringLiteral("https://x.com/fieldnotes"))),
              xProfilePreview(QStringLiteral("@fieldnotes")));
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(LinkPreviewFetchTest, InstagramPostsComeFromTheirEmbedPage)
{
    const QString url = QStringLiteral("https://www.instagram.com/p/Harb0ur/");
    const std::optional<LinkPreview> post = test::waitForTask(service.fetchPreview(url));
    ASSERT_TRUE(post);
    EXPECT_EQ(post->title, QStringLiteral("fieldnotes"));
    EXPECT_EQ(post->description, QStringLiteral("Harbour lights, long exposure"));
    EXPECT_EQ(post->imageUrl, QStringLiteral("https://scontent.example/harbour.jpg"));
    EXPECT_EQ(requestsTo(QStringLiteral("/fixtures/instagram/p/Harb0ur/embed/captioned/")), 1);
    EXPECT_EQ(service.cachedPreview(url), post);
}

} // namespace
} // namespace tolvik
