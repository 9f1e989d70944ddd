// Untrusted pages in the real web engine: an imported HTML file runs no script and reaches no
// private host, a link in it goes to the browser, and a missing picture fails nothing; a page the
// user reads follows its own links with the user agent it was given.
#include "core/links/desktop_links.h"
#include "support/http_test_server.h"
#include "support/pump_until.h"
#include "utils/time/clock.h"
#include "widgets/web/untrusted_web_engine.h"
#include "widgets/web/untrusted_web_view.h"
#include "widgets/web/web_editor_hosting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tolvik {
namespace {

const bool kUntrustedEngineFlags = [] {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("TOLVIK_WEB_EDITOR", "on");
    return true;
}();

constexpr int kUntrustedWait = 60000;

class UntrustedWebEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_hosting = new WebEditorHosting(Scheduler::instance()); }
    static void TearDownTestSuite()
    {
        delete s_hosting;
        s_hosting = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(kUntrustedEngineFlags);
        engine = untrustedWebEngineFor(s_hosting);
        ASSERT_NE(engine, nullptr) << "the engine's library is missing";
        setWebLinkOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override
    {
        view.reset();
        setWebLinkOpener({});
    }

    UntrustedWebView& show(bool javaScript)
    {
        view = std::make_unique<UntrustedWebView>(engine, UntrustedWebPageOptions{javaScript});
        view->resize(600, 400);
        view->show();
        return *view;
    }
    bool loadAndWait(const QUrl& url, bool* ok)
    {
        QSignalSpy finished(view.get(), &UntrustedWebView::pageFinished);
        if (!view->load(url))
            return false;
        if (!test::pumpUntil([&] { return finished.count() > 0; }, kUntrustedWait))
            return false;
        *ok = finished.last().at(0).toBool();
        return true;
    }

    static inline WebEditorHosting* s_hosting = nullptr;
    UntrustedWebEngine* engine = nullptr;
    std::unique_ptr<UntrustedWebView> view;
    QList<QUrl> opened;
};

TEST_F(UntrustedWebEngineTest, AnImportedHtmlFileRunsNoScriptAndReachesNoPrivateHost)
{
    test::HttpTestServer other;
    test::HttpTestServer files;
    const QByteArray page = "<!DOCTYPE html><html><head><title>Original</title><script>"
                            "document.title='ran'; new Image().src='/script-ran';"
                            "fetch('"
                            + other.url(QStringLiteral("/leak")).toString().toUtf8()
                            + "');</script></head><body style='margin:0'>"
                              "<img src='"
                            + other.url(QStringLiteral("/pixel.png")).toString().toUtf8()
                            + "'><a href='https://example.com/away' style='display:block;width:100%;height:300px'>"
                              "away</a></body></html>";
    files.setHandler([page](const test::HttpTestServer::Request&) {
        test::HttpTestServer::Reply reply = test::HttpTestServer::Reply::text(200, page);
        reply.headers = {{"Content-Type", "text/html"}};
        return reply;
    });
    UntrustedWebView& shown = show(false);
    bool ok = false;
    ASSERT_TRUE(loadAndWait(files.url(QStringLiteral("/upload.html")), &ok));
    EXPECT_TRUE(ok);
    QTest::qWait(300);
    EXPECT_TRUE(other.requests().isEmpty()) << "another private host is never reached";
    for (const auto& request : files.requests())
        EXPECT_NE(request.path(), QByteArray("/script-ran")) << "the page's script ran";

    // A link in it opens in the browser; the view stays where it was.
    QWidget* surface = shown.focusProxy() ? shown.focusProxy() : &shown;
    const QList<QWidget*> inner = shown.findChildren<QWidget*>();
    if (!inner.isEmpty())
        surface = inner.last();
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(test::pumpUntil([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.com/away")));
    EXPECT_EQ(shown.address(), files.url(QStringLiteral("/upload.html")));
}

TEST_F(UntrustedWebEngineTest, AMissingPictureInALoadedPageLeavesThePageShown)
{
    test::HttpTestServer site;
    site.setHandler([](const test::HttpTestServer::Request& request) {
        if (request.path() == "/missing.png")
            return test::HttpTestServer::Reply::text(404, "gone");
        test::HttpTestServer::Reply reply =
            test::HttpTestServer::Reply::text(200, "<html><body><p>Board</p><img src='/missing.png'></body></html>");
        reply.headers = {{"Content-Type", "text/html"}};
        return reply;
    });
    show(true);
    bool ok = false;
    ASSERT_TRUE(loadAndWait(site.url(QStringLiteral("/board")), &ok));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(site.waitForRequests(2, 10000)) << "the picture was asked for";
    QSignalSpy finished(view.get(), &UntrustedWebView::pageFinished);
    QTest::qWait(300);
    EXPECT_EQ(finished.count(), 0) << "a sub-resource error reports nothing";
    EXPECT_FALSE(view->isLoading());
}

TEST_F(UntrustedWebEngineTest, AMainFrameFailureIsReported)
{
    test::HttpTestServer site;
    const QUrl gone = site.url(QStringLiteral("/"));
    site.closeAllConnections();
    // A port nothing listens on: the connection is refused.
    QUrl refused = gone;
    refused.setPort(1);
    show(false);
    bool ok = true;
    ASSERT_TRUE(loadAndWait(refused, &ok));
    EXPECT_FALSE(ok);
}

TEST_F(UntrustedWebEngineTest, ABrowsingPageFollowsItsLinksAndTellsItsAddressAndTitle)
{
    test::HttpTestServer site;
    site.setHandler([](const test::HttpTestServer::Request& request) {
        const QByteArray body = request.path() == "/next"
                                    ? QByteArray("<html><head><title>Second</title></head><body>next</body></html>")
                                    : QByteArray("<html><head><title>First</title>"
                                                 "<meta http-equiv='refresh' content='1;url=/next'></head>"
                                                 "<body><a href='/next'>next</a></body></html>");
        test::HttpTestServer::Reply reply = test::HttpTestServer::Reply::text(200, body);
        reply.headers = {{"Content-Type", "text/html"}};
        return reply;
    });
    view = std::make_unique<UntrustedWebView>(
        engine, UntrustedWebPageOptions{.javaScript = true, .browse = true, .userAgent = QStringLiteral("TolvikReader/1")});
    view->resize(600, 400);
    view->show();
    QSignalSpy addresses(view.get(), &UntrustedWebView::addressChanged);
    QSignalSpy progress(view.get(), &UntrustedWebView::loadProgress);
    bool ok = false;
    ASSERT_TRUE(loadAndWait(site.url(QStringLiteral("/first")), &ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(progress.isEmpty());
    ASSERT_FALSE(site.requests().isEmpty());
    EXPECT_EQ(site.requests().first().header("User-Agent"), QByteArray("TolvikReader/1"));
    ASSERT_TRUE(test::pumpUntil([&] { return view->pageTitle() == QLatin1String("First"); }, 10000));

    // The page moving on by itself stays in the view (injected clicks do not reach the engine's
    // surface on every display server, so the page leads the way).
    ASSERT_TRUE(test::pumpUntil([&] { return view->pageTitle() == QLatin1String("Second"); }, kUntrustedWait));
    EXPECT_TRUE(opened.isEmpty()) << "the next page did not go to the browser";
    EXPECT_EQ(addresses.last().at(0).toUrl(), site.url(QStringLiteral("/next")));
}

} // namespace
} // namespace tolvik
