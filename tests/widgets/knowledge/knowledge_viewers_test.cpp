#include "widgets/knowledge/book_detail_sheet.h"
#include "widgets/knowledge/in_app_content_viewer.h"

#include "core/links/desktop_links.h"
#include "support/fakes/fake_untrusted_web_engine.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "widgets/display/clamped_text.h"
#include "widgets/panels/panel_route.h"
#include "widgets/web/untrusted_web_view.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

KnowledgeItem viewerItem(std::optional<QString> url)
{
    KnowledgeItem item;
    item.id = QStringLiteral("article_1");
    item.type = KnowledgeContentType::articles;
    item.title = QStringLiteral("Habits that stick");
    item.sourceName = QStringLiteral("DEV");
    item.url = std::move(url);
    return item;
}

// Records what would have gone to the system browser.
class BrowserRecorder
{
public:
    BrowserRecorder()
    {
        setWebLinkOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    ~BrowserRecorder() { setWebLinkOpener({}); }
    QList<QUrl> opened;
};

QString headerTitle(const InAppContentViewer& viewer)
{
    auto* title = viewer.findChild<ClampedText*>(QStringLiteral("contentViewerTitle"));
    return title ? title->text() : QString();
}

TEST(InAppContentViewerTest, ALinkThatIsNoWebAddressOpensOnTheErrorViewWithoutALoad)
{
    for (const QString& link : {QStringLiteral("ftp://x"), QStringLiteral("/articles/7"), QString()}) {
        test::SnackWindow shown;
        BrowserRecorder browser;
        test::FakeUntrustedWebEngine engine;
        auto* viewer = new InAppContentViewer(viewerItem(link.isNull() ? std::nullopt : std::optional(link)), &engine,
                                              &shown.window, &shown.window);
        EXPECT_EQ(engine.made, 0) << link.toStdString();
        EXPECT_TRUE(viewer->hasError());
        EXPECT_FALSE(viewer->isLoading());
        EXPECT_EQ(viewer->webView(), nullptr);

        // Its button closes the sheet first; the refused address is said, never opened.
        QSignalSpy closes(viewer, &InAppContentViewer::closeRequested);
        viewer->openInBrowserAndClose();
        EXPECT_EQ(closes.count(), 1);
        EXPECT_TRUE(browser.opened.isEmpty());
        if (!link.isNull())
            EXPECT_EQ(shown.snacks->currentText(), QStringLiteral("Could not open the link.")) << link.toStdString();
        else
            EXPECT_FALSE(shown.snacks->isShowing()); // without a link nothing happens
    }
}

TEST(InAppContentViewerTest, LoadsAWebLinkAsABrowsingPageAndFollowsItsProgressUntilTheFirstFinish)
{
    test::SnackWindow shown;
    BrowserRecorder browser;
    test::FakeUntrustedWebEngine engine;
    auto* viewer = new InAppContentViewer(viewerItem(QStringLiteral("https://dev.to/maya/habits")), &engine,
                                          &shown.window, &shown.window);
    viewer->resize(400, 600);
    viewer->show();
    test::FakeUntrustedPage* page = engine.last();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->loads, QList<QUrl>{QUrl(QStringLiteral("https://dev.to/maya/habits"))});
    EXPECT_TRUE(page->options.javaScript);
    EXPECT_TRUE(page->options.browse);
    EXPECT_EQ(page->options.userAgent, InAppContentViewer::kUserAgent);
    EXPECT_TRUE(viewer->isLoading());
    EXPECT_TRUE(viewer->progressLine()->isVisible());

    page->progress(40);
    EXPECT_DOUBLE_EQ(viewer->progress(), 0.4);
    page->finish(true);
    EXPECT_FALSE(viewer->isLoading());
    EXPECT_FALSE(viewer->progressLine()->isVisible());

    // A link followed inside the page: loading never comes back; the page's title replaces the item's.
    page->start();
    page->progress(10);
    page->navigate(QUrl(QStringLiteral("https://dev.to/maya/more")), QStringLiteral("More habits"));
    EXPECT_FALSE(viewer->isLoading());
    EXPECT_FALSE(viewer->progressLine()->isVisible());
    EXPECT_EQ(viewer->title(), QStringLiteral("More habits"));
    EXPECT_EQ(headerTitle(*viewer), QStringLiteral("More habits"));
    page->navigate(QUrl(QStringLiteral("https://dev.to/blank")), QString());
    EXPECT_EQ(viewer->title(), QStringLiteral("More habits"));

    // The header's button opens outside and leaves the sheet.
    QSignalSpy closes(viewer, &InAppContentViewer::closeRequested);
    viewer->openInBrowser();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://dev.to/maya/habits"))});
    EXPECT_EQ(closes.count(), 0);
    EXPECT_FALSE(shown.snacks->isShowing());
}

TEST(InAppContentViewerTest, ATitleBeforeAnyAddressChangeAndAnEmptyOneKeepTheItemTitle)
{
    test::FakeUntrustedWebEngine engine;
    InAppContentViewer viewer(viewerItem(QStringLiteral("https://dev.to/a")), &engine, nullptr);
    test::FakeUntrustedPage* page = engine.last();
    ASSERT_NE(page, nullptr);
    page->shownTitle = QStringLiteral("Early");
    Q_EMIT viewer.webView()->titleChanged(QStringLiteral("Early"));
    EXPECT_EQ(viewer.title(), QStringLiteral("Habits that stick"));
    page->navigate(QUrl(QStringLiteral("https://dev.to/a#top")), QStringLiteral("  "));
    EXPECT_EQ(viewer.title(), QStringLiteral("Habits that stick"));
}

TEST(InAppContentViewerTest, AFailedPageShowsTheErrorViewForGoodAndDropsThePage)
{
    test::FakeUntrustedWebEngine engine;
    InAppContentViewer viewer(viewerItem(QStringLiteral("https://dev.to/a")), &engine, nullptr);
    viewer.resize(400, 600);
    viewer.show();
    test::FakeUntrustedPage* page = engine.last();
    ASSERT_NE(page, nullptr);
    page->finish(false);
    EXPECT_TRUE(viewer.hasError());
    EXPECT_EQ(viewer.webView(), nullptr);
    EXPECT_TRUE(viewer.errorView()->isVisible());
    EXPECT_FALSE(viewer.progressLine()->isVisible());
    EXPECT_TRUE(test::pumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return engine.noPageLive();
    }));
}

TEST(InAppContentViewerTest, PresentOpensATallSheetThatItsCloseButtonEnds)
{
    test::SnackWindow shown(800, 700);
    test::FakeUntrustedWebEngine engine;
    QPointer<PanelRoute> route = InAppContentViewer::present(&shown.window, viewerItem(QStringLiteral("https://dev.to/a")), &engine);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->presentation(), PanelPresentation::bottomSheet);
    EXPECT_DOUBLE_EQ(route->options().sheetMaxFraction, 0.92);
    auto* viewer = dynamic_cast<InAppContentViewer*>(route->content());
    ASSERT_NE(viewer, nullptr);
    Q_EMIT viewer->closeRequested();
    EXPECT_TRUE(test::pumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !route;
    }));
}

KnowledgeItem bookItem(std::optional<QString> url)
{
    KnowledgeItem book;
    book.id = QStringLiteral("book_ol_1");
    book.type = KnowledgeContentType::books;
    book.title = QStringLiteral("Deep Habits");
    book.author = QStringLiteral("Ana Sol");
    book.url = std::move(url);
    return book;
}

TEST(BookDetailFactsTest, FreeBooksOpenTheArchiveDetailsPageAndOthersTheirLink)
{
    const BookDetailFacts free = bookDetailFacts(bookItem(QStringLiteral("https://archive.org/embed/deephabits00sol")));
    EXPECT_TRUE(free.free);
    EXPECT_EQ(free.browseUrl, QStringLiteral("https://archive.org/details/deephabits00sol"));

    const QString preview = QStringLiteral("https://books.google.com/books?id=gb1&embed/x");
    const BookDetailFacts google = bookDetailFacts(bookItem(preview));
    EXPECT_FALSE(google.free);
    EXPECT_EQ(google.browseUrl, preview);

    EXPECT_FALSE(bookDetailFacts(bookItem(std::nullopt)).browseUrl);

    // Only the first "/embed/" is replaced.
    EXPECT_EQ(bookDetailFacts(bookItem(QStringLiteral("https://archive.org/embed/a/embed/b"))).browseUrl,
              QStringLiteral("https://archive.org/details/a/embed/b"));
    // The stand-in's reader host counts when it is the configured one.
    EXPECT_TRUE(bookDetailFacts(bookItem(QStringLiteral("http://127.0.0.1:9/fixtures/knowledge/archive/embed/x")),
                                QStringLiteral("127.0.0.1"))
                    .free);

    KnowledgeItem tagged = bookItem(std::nullopt);
    tagged.tags = {QStringLiteral("readable"), QStringLiteral("Habits"), QStringLiteral("preview"),
                   QStringLiteral("Focus"), QStringLiteral("Work"), QStringLiteral("Sleep"),
                   QStringLiteral("Health"), QStringLiteral("Mind"), QStringLiteral("Art")};
    EXPECT_EQ(bookDetailFacts(tagged).subjects,
              (QStringList{"Habits", "Focus", "Work", "Sleep", "Health"}));
}

TEST(BookDetailSheetTest, ShowsAvailabilityTheButtonAndTheDescriptionOnlyWhenThere)
{
    test::SnackWindow shown;
    BrowserRecorder browser;
    KnowledgeItem free = bookItem(QStringLiteral("https://archive.org/embed/deephabits00sol"));
    free.readTime = QStringLiteral("240 pages");
    free.description = QStringLiteral("On habits.");
    BookDetailSheet freeSheet(free, {}, &shown.window);
    const QStringList freeTexts = freeSheet.shownTexts();
    EXPECT_TRUE(freeTexts.contains(QStringLiteral("Free to borrow")));
    EXPECT_TRUE(freeTexts.contains(QStringLiteral("Read on Open Library")));
    EXPECT_TRUE(freeTexts.contains(QStringLiteral("About this book")));
    EXPECT_TRUE(freeTexts.contains(QStringLiteral("240 pages")));
    EXPECT_TRUE(freeSheet.cover()->isPlaceholder()); // no image: the placeholder
    EXPECT_TRUE(freeSheet.openBook());
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://archive.org/details/deephabits00sol"))});

    KnowledgeItem google = bookItem(QStringLiteral("https://books.example/gb1"));
    google.description = QString(); // a catalogue record without subjects has an empty one
    BookDetailSheet googleSheet(google, {}, &shown.window);
    const QStringList googleTexts = googleSheet.shownTexts();
    EXPECT_TRUE(googleTexts.contains(QStringLiteral("Preview")));
    EXPECT_TRUE(googleTexts.contains(QStringLiteral("Open on Google Books")));
    EXPECT_FALSE(googleTexts.contains(QStringLiteral("About this book")));

    BookDetailSheet bare(bookItem(std::nullopt), {}, &shown.window);
    EXPECT_FALSE(bare.shownTexts().contains(QStringLiteral("Open on Google Books")));
    EXPECT_FALSE(bare.openBook());

    // A refused address is said; the sheet stays as it was.
    BookDetailSheet refused(bookItem(QStringLiteral("javascript:alert(1)")), {}, &shown.window);
    EXPECT_FALSE(refused.openBook());
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(shown.snacks->currentText(), QStringLiteral("Could not open the link."));
}

TEST(BookDetailSheetTest, ACoverThatFailsToLoadShowsThePlaceholder)
{
    KnowledgeItem book = bookItem(std::nullopt);
    book.imageUrl = QStringLiteral("https://covers.example/1.jpg");
    int asked = 0;
    KnowledgeImageLoader failing = [&asked](QString, int) -> QCoro::Task<QImage> {
        ++asked;
        throw std::runtime_error("404");
        co_return QImage();
    };
    BookDetailSheet sheet(book, failing, nullptr);
    sheet.cover()->load();
    EXPECT_TRUE(test::pumpUntil([&] { return sheet.cover()->hasFailed(); }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(sheet.cover()->isPlaceholder());

    KnowledgeImageLoader good = [](QString, int) -> QCoro::Task<QImage> {
        QImage image(10, 15, QImage::Format_ARGB32);
        image.fill(Qt::red);
        co_return image;
    };
    BookDetailSheet shownCover(book, good, nullptr);
    shownCover.cover()->load();
    EXPECT_TRUE(test::pumpUntil([&] { return shownCover.cover()->hasImage(); }));
}

} // namespace
} // namespace tolvik
