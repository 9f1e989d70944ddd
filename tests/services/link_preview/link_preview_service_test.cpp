#include "services/link_preview/link_preview_service.h"
#include "services/link_preview/x_post_preview.h"

#include "services/chat/chat_media_backend_fixture.h"
#include "support/pump_until.h"
#include "support/tracking_transport.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(LinkPreviewPage, ReadsOpenGraphTagsAndKeepsOnlyWebAddresses)
{
    const QByteArray html = R"html(<html><head><title> Plain  title </title>
<meta property="og:title" content="Graph title">
<meta name="description" content="Plain description">
<meta property="og:image" content="/img/cover.png">
<link rel="shortcut icon" href="javascript:alert(1)">
</head><body><script><meta property="og:site_name" content="not me"></script></body></html>)html";
    const LinkPreview page = readLinkPreviewPage(html, QUrl(QStringLiteral("https://www.site.io/a/b")));
    EXPECT_EQ(page.title, QStringLiteral("Graph title"));
    EXPECT_EQ(page.description, QStringLiteral("Plain description"));
    EXPECT_EQ(page.imageUrl, QStringLiteral("https://www.site.io/img/cover.png"));
    // No site name on the page: the host; a script icon is refused for the site's own.
    EXPECT_EQ(page.siteName, QStringLiteral("site.io"));
    EXPECT_EQ(page.faviconUrl, QStringLiteral("https://www.site.io/favicon.ico"));
    EXPECT_FALSE(page.isXPost);

    const LinkPreview titled = readLinkPreviewPage("<title>Only\n a title</title>", QUrl(QStringLiteral("http://x.io/")));
    EXPECT_EQ(titled.title, QStringLiteral("Only a title"));
    EXPECT_TRUE(titled.imageUrl.isEmpty());
    const LinkPreview broken = readLinkPreviewPage("\xff\xfe<<<", QUrl(QStringLiteral("http://x.io/p")));
    EXPECT_EQ(broken.title, QStringLiteral("/p"));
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
        const LinkPreview preview = readLinkPreviewPage(c.html, QUrl(QStringLiteral("https://www.site.io/a")));
        EXPECT_EQ(preview.title, QString::fromUtf8(c.title));
        EXPECT_EQ(preview.description, QString::fromUtf8(c.description));
        EXPECT_EQ(preview.imageUrl, QString::fromUtf8(c.image));
    }
}

TEST(LinkPreviewPage, HostilePagesGiveTheFallbackOrWhatPrecedesTheAttack)
{
    const QUrl url(QStringLiteral("https://evil.io/p"));
    const LinkPreview fallback = fallbackLinkPreview(url);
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
        const LinkPreview preview = readLinkPreviewPage(c.html, url);
        EXPECT_EQ(preview.title, c.title);
        EXPECT_EQ(preview.siteName, fallback.siteName);
        EXPECT_TRUE(preview.description.isEmpty());
    }
}

TEST(LinkPreviewPage, FallbackTitleComesFromThePathElseTheHost)
{
    struct Case
    {
        QString url;
        QString title;
    };
    const QString longPath = QStringLiteral("/") + QString(100, QLatin1Char('a'));
    const Case cases[] = {
        {QStringLiteral("https://www.a.io/x/y"), QStringLiteral("/x/y")},
        {QStringLiteral("https://www.a.io/"), QStringLiteral("www.a.io")},
        {QStringLiteral("https://a.io"), QStringLiteral("a.io")},
        {QStringLiteral("https://a.io") + longPath, longPath.left(79) + QChar(0x2026)},
        {QStringLiteral("https://a.io/") + QString(79, QLatin1Char('b')), QStringLiteral("/") + QString(79, QLatin1Char('b'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const LinkPreview preview = fallbackLinkPreview(QUrl(c.url));
        EXPECT_EQ(preview.title, c.title);
        EXPECT_EQ(preview.siteName, QStringLiteral("a.io"));
        EXPECT_TRUE(preview.faviconUrl.endsWith(QStringLiteral("/favicon.ico")));
        EXPECT_TRUE(preview.imageUrl.isEmpty() && preview.description.isEmpty());
    }
}

TEST(LinkPreviewService, RefusesOtherSchemesAndNonPublicHostsWithoutARequest)
{
    test::TrackingTransport transport;
    HttpTransport::setInstanceForTesting(&transport);
    LinkPreviewService service;
    for (const char* url : {"http://127.0.0.1:9/", "http://localhost/x", "http://10.0.0.5/", "http://169.254.169.254/latest",
                            "http://[::1]/", "file:///etc/passwd", "ftp://example.com/a", "javascript:alert(1)", "https://"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(test::waitForTask(service.fetchPreview(QString::fromLatin1(url))), std::nullopt);
    }
    EXPECT_EQ(transport.started(), 0);
    HttpTransport::setInstanceForTesting(nullptr);
}

class LinkPreviewFetchTest : public test::ChatMediaBackendTest
{
protected:
    QString page(const QString& path) const { return backend.baseUrl().toString() + path; }
    int requestsTo(const QString& path)
    {
        int count = 0;
        for (const auto& request : backend->requestLog())
            count += request.path == path ? 1 : 0;
        return count;
    }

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

TEST_F(LinkPreviewFetchTest, AnswersThatAreNotASmallHtmlPageGiveTheFallback)
{
    struct Case
    {
        QString path;
        devbackend::ScriptedAnswer answer;
    };
    QByteArray big = "<html><head><title>Big</title></head><body>";
    big.append(QByteArray(static_cast<int>(LinkPreviewService::kMaxPageBytes), 'x'));
    const Case cases[] = {
        {QStringLiteral("/fixtures/web/picture"), {200, {{"Content-Type", "image/png"}}, "<title>Not a page</title>"}},
        {QStringLiteral("/fixtures/web/big"), {200, {{"Content-Type", "text/html"}}, big}},
        {QStringLiteral("/fixtures/web/gone"), {404, {{"Content-Type", "text/html"}}, "<title>Missing</title>"}},
        // A hop to a private address is not followed.
        {QStringLiteral("/fixtures/web/moved"), {302, {{"Location", "http://10.0.0.1/inside"}}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        backend->overrideRoute("GET", c.path, c.answer);
        const std::optional<LinkPreview> preview = test::waitForTask(service.fetchPreview(page(c.path)));
        ASSERT_TRUE(preview);
        EXPECT_EQ(*preview, fallbackLinkPreview(QUrl(page(c.path))));
    }
    // A page built to exhaust the parser, read on the CPU pool.
    const QString nested = QStringLiteral("/fixtures/web/nested");
    backend->overrideRoute("GET", nested, {200, {{"Content-Type", "text/html"}}, linkPreviewTestRepeat("<div>", 1024 * 1024)});
    EXPECT_EQ(test::waitForTask(service.fetchPreview(page(nested))), fallbackLinkPreview(QUrl(page(nested))));
    // A page without any tags: its title from the address, still a preview.
    const std::optional<LinkPreview> bare = test::waitForTask(service.fetchPreview(page(QStringLiteral("/fixtures/web/bare"))));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->title, QStringLiteral("/fixtures/web/bare"));
}

TEST(XPostPreview, RecognisesPostAndProfileLinksOnly)
{
    struct Case
    {
        const char* url;
        std::optional<XLink::Kind> kind;
        const char* handle;
        const char* id;
    };
    const Case cases[] = {
        {"https://x.com/fieldnotes/status/1001", XLink::Kind::post, "fieldnotes", "1001"},
        {"https://twitter.com/field_notes/status/1790000000000000001?s=20", XLink::Kind::post, "field_notes",
         "1790000000000000001"},
        {"https://mobile.x.com/a/status/7/photo/1", XLink::Kind::post, "a", "7"},
        {"https://www.x.com/fieldnotes", XLink::Kind::profile, "fieldnotes", ""},
        {"https://x.com/home", std::nullopt, "", ""},
        {"https://x.com/i/status/12", std::nullopt, "", ""},
        {"https://x.com/fieldnotes/status/abc", std::nullopt, "", ""},
        {"https://x.com/", std::nullopt, "", ""},
        {"https://notx.com/fieldnotes/status/1", std::nullopt, "", ""},
        {"ftp://x.com/fieldnotes", std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<XLink> link = parseXLink(QUrl(QString::fromLatin1(c.url)));
        ASSERT_EQ(link.has_value(), c.kind.has_value());
        if (!link)
            continue;
        EXPECT_EQ(link->kind, *c.kind);
        EXPECT_EQ(link->handle, QString::fromLatin1(c.handle));
        EXPECT_EQ(link->postId, QString::fromLatin1(c.id));
    }
}

TEST(XPostPreview, ReadsThePostEndpointAnswer)
{
    const std::optional<LinkPreview> photo = readXPost(R"({"text":"Lights https://t.co/Ab12",
        "user":{"name":"Field Notes","screen_name":"fieldnotes"},
        "photos":[{"url":"https://pbs.example/p.jpg"}]})");
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->isXPost);
    EXPECT_EQ(photo->title, QStringLiteral("Field Notes (@fieldnotes)"));
    EXPECT_EQ(photo->authorName, QStringLiteral("Field Notes"));
    EXPECT_EQ(photo->postText, QStringLiteral("Lights"));
    EXPECT_EQ(photo->description, photo->postText);
    EXPECT_EQ(photo->mediaImageUrl, QStringLiteral("https://pbs.example/p.jpg"));
    EXPECT_FALSE(photo->mediaIsVideo);
    EXPECT_EQ(photo->siteName, kXServiceDomain);

    const std::optional<LinkPreview> video = readXPost(R"({"text":"Dusk","user":{"screen_name":"fieldnotes"},
        "video":{"poster":"https://pbs.example/v.jpg"}})");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->title, QStringLiteral("@fieldnotes"));
    EXPECT_TRUE(video->mediaIsVideo);
    EXPECT_EQ(video->mediaImageUrl, QStringLiteral("https://pbs.example/v.jpg"));
    // A media address that is not a web address is dropped.
    const std::optional<LinkPreview> local = readXPost(R"({"text":"x","user":{"name":"A"},
        "mediaDetails":[{"type":"photo","media_url_https":"file:///etc/passwd"}]})");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->title, QStringLiteral("A"));
    EXPECT_TRUE(local->mediaImageUrl.isEmpty());
    for (const char* json : {"{}", "[]", "not json", R"({"text":"no author"})"})
        EXPECT_EQ(readXPost(json), std::nullopt) << json;

    const QString token = xPostToken(QStringLiteral("1790000000000000001"));
    EXPECT_FALSE(token.isEmpty());
    EXPECT_FALSE(token.contains(QLatin1Char('0')) || token.contains(QLatin1Char('.')));
    EXPECT_EQ(token, xPostToken(QStringLiteral("1790000000000000001")));
    // Ids a double cannot tell apart share a token, as the endpoint computes it; others differ.
    EXPECT_NE(token, xPostToken(QStringLiteral("1690000000000000001")));
}

TEST_F(LinkPreviewFetchTest, XPostsComeFromThePostEndpointElseTheFallback)
{
    service.setXPostEndpoint(QUrl(page(QStringLiteral("/fixtures/x/tweet-result"))));
    const QString photoUrl = QStringLiteral("https://x.com/fieldnotes/status/1001");
    const std::optional<LinkPreview> photo = test::waitForTask(service.fetchPreview(photoUrl));
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->isXPost);
    EXPECT_EQ(photo->title, QStringLiteral("Field Notes (@fieldnotes)"));
    EXPECT_EQ(photo->postText, QStringLiteral("Harbour lights tonight"));
    EXPECT_EQ(photo->mediaImageUrl, QStringLiteral("https://pbs.example/media/1001.jpg"));
    EXPECT_FALSE(photo->mediaIsVideo);
    const std::optional<LinkPreview> video =
        test::waitForTask(service.fetchPreview(QStringLiteral("https://twitter.com/fieldnotes/status/1002")));
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->mediaIsVideo);
    EXPECT_EQ(requestsTo(QStringLiteral("/fixtures/x/tweet-result")), 2);
    // Cached afterwards.
    EXPECT_EQ(test::waitForTask(service.fetchPreview(photoUrl)), photo);
    EXPECT_EQ(requestsTo(QStringLiteral("/fixtures/x/tweet-result")), 2);

    // The endpoint does not know the post: the page's fallback, no X card.
    const QString unknown = QStringLiteral("https://x.com/fieldnotes/status/9");
    EXPECT_EQ(test::waitForTask(service.fetchPreview(unknown)), fallbackLinkPreview(QUrl(unknown)));
    // A failing endpoint gives the same.
    backend->overrideRoute("GET", QStringLiteral("/fixtures/x/tweet-result"), {500, {}, "oops"});
    const QString failing = QStringLiteral("https://x.com/fieldnotes/status/1001?again");
    EXPECT_EQ(test::waitForTask(service.fetchPreview(failing)), fallbackLinkPreview(QUrl(failing)));

    // A profile needs no request.
    const int before = requestsTo(QStringLiteral("/fixtures/x/tweet-result"));
    EXPECT_EQ(test::waitForTask(service.fetchPreview(QStringLiteral("https://x.com/fieldnotes"))),
              xProfilePreview(QStringLiteral("fieldnotes")));
    EXPECT_EQ(requestsTo(QStringLiteral("/fixtures/x/tweet-result")), before);
}

} // namespace
} // namespace tolvik
