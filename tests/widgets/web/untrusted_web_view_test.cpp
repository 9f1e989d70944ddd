#include "widgets/web/untrusted_web_view.h"

#include "core/links/desktop_links.h"
#include "support/fakes/fake_untrusted_web_engine.h"
#include "widgets/common/layer_scope.h"
#include "widgets/common/overlay_host.h"

#include <QSignalSpy>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class UntrustedWebViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setWebLinkOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override { setWebLinkOpener({}); }

    QList<QUrl> opened;
    test::FakeUntrustedWebEngine engine;
};

TEST_F(UntrustedWebViewTest, OnlyWebAddressesLoadAndTheOptionsReachThePage)
{
    UntrustedWebView view(&engine, UntrustedWebPageOptions{false});
    ASSERT_NE(engine.last(), nullptr);
    EXPECT_FALSE(engine.last()->options.javaScript);
    for (const char* refused : {"ftp://x", "docs/a.html", "file:///etc/passwd", "javascript:alert(1)", "https://"})
        EXPECT_FALSE(view.load(QUrl(QString::fromLatin1(refused)))) << refused;
    EXPECT_TRUE(engine.last()->loads.isEmpty());
    EXPECT_TRUE(view.load(QUrl(QStringLiteral("https://files.example.com/a.png"))));
    EXPECT_EQ(engine.last()->loads, QList<QUrl>{QUrl(QStringLiteral("https://files.example.com/a.png"))});
}

TEST_F(UntrustedWebViewTest, RefusedNavigationsGoToTheBrowserOnlyForWebAddresses)
{
    UntrustedWebView view(&engine, UntrustedWebPageOptions{true});
    QSignalSpy finished(&view, &UntrustedWebView::pageFinished);
    view.load(QUrl(QStringLiteral("https://app.example.com/")));
    engine.last()->start();
    EXPECT_TRUE(view.isLoading());
    engine.last()->finish(true);
    EXPECT_FALSE(view.isLoading());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());

    engine.last()->refuse(QUrl(QStringLiteral("https://elsewhere.example.com/page")));
    engine.last()->refuse(QUrl(QStringLiteral("file:///home/user/.ssh/id_rsa")));
    engine.last()->refuse(QUrl(QStringLiteral("intent://launch")));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://elsewhere.example.com/page"))});
    EXPECT_EQ(view.address(), QUrl(QStringLiteral("https://app.example.com/"))) << "the view stays where it was";
}

TEST_F(UntrustedWebViewTest, WithoutAnEngineHtmlShowsAsInertText)
{
    UntrustedWebView view(nullptr, UntrustedWebPageOptions{});
    EXPECT_FALSE(view.hasEngine());
    QSignalSpy finished(&view, &UntrustedWebView::pageFinished);
    view.showHtml(QStringLiteral("<html><body><p>print(1)</p><img src=\"file:///etc/hostname\">"
                                 "<script>document.title='ran'</script></body></html>"));
    ASSERT_NE(view.fallbackText(), nullptr);
    EXPECT_TRUE(view.fallbackText()->toPlainText().contains(QStringLiteral("print(1)")));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(view.isLoading());
}

TEST_F(UntrustedWebViewTest, ThePageStepsAsideWhileALayerOfItsRegionIsOpen)
{
    LayerController layers;
    auto* view = new UntrustedWebView(&engine, UntrustedWebPageOptions{});
    LayerScope scope(&layers, {}, view);
    scope.resize(400, 300);
    scope.show();
    QWidget* page = engine.last()->widget();
    EXPECT_TRUE(page->isVisible());
    QObject menu;
    layers.registerLayer(&menu, [] {});
    EXPECT_TRUE(view->isCoveredByLayer());
    EXPECT_FALSE(page->isVisible());
    layers.unregister(&menu);
    EXPECT_FALSE(view->isCoveredByLayer());
    EXPECT_TRUE(page->isVisible());
}

TEST_F(UntrustedWebViewTest, InAWindowThePageFollowsTheWindowsLayers)
{
    QWidget window;
    auto* overlays = new OverlayHost(&window);
    auto* view = new UntrustedWebView(&engine, UntrustedWebPageOptions{}, &window);
    window.resize(400, 300);
    window.show();
    ASSERT_NE(overlays->layers(), nullptr);
    QObject panel;
    overlays->layers()->registerLayer(&panel, [] {});
    EXPECT_TRUE(view->isCoveredByLayer());
    overlays->layers()->unregister(&panel);
    EXPECT_FALSE(view->isCoveredByLayer());
}

} // namespace
} // namespace tolvik
