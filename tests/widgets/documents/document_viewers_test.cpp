#include "widgets/documents/document_unavailable_view.h"
#include "widgets/documents/pdf_document_view.h"
#include "widgets/documents/pdf_reading.h"

#include "models/documents/document_file_error.h"
#include "models/documents/pdf_file_source.h"
#include "support/pump_until.h"
#include "widgets/ui/controls/app_button.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Two pages: "alpha" twice on the first, once on the second.
QByteArray twoPagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    QFont font;
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(QPointF(200, 400), QStringLiteral("alpha beta"));
    painter.drawText(QPointF(200, 900), QStringLiteral("gamma alpha"));
    writer.newPage();
    painter.drawText(QPointF(200, 400), QStringLiteral("last alpha"));
    painter.end();
    return bytes;
}

// Answers what the test scripts, one answer per load, and counts renewals.
class ScriptedPdfSource final : public PdfFileSource
{
public:
    QList<std::function<PdfFile()>> answers;
    QList<bool> renewals;

    QCoro::Task<PdfFile> load(bool renew) override
    {
        renewals.append(renew);
        const std::function<PdfFile()> answer = answers.isEmpty() ? nullptr : answers.takeFirst();
        if (!answer)
            throw DocumentFileException(QStringLiteral("The PDF could not be opened."), false);
        co_return answer();
    }
};

struct ViewerFixture : ::testing::Test
{
    std::unique_ptr<PdfDocumentView> openPdf(const std::shared_ptr<ScriptedPdfSource>& source)
    {
        auto view = std::make_unique<PdfDocumentView>(source);
        view->resize(600, 700);
        view->show();
        EXPECT_TRUE(test::pumpUntil([&] { return !view->isLoading(); }));
        return view;
    }
};

TEST_F(ViewerFixture, FindCountsMatchesAndABlankQueryClearsThem)
{
    auto source = std::make_shared<ScriptedPdfSource>();
    const QByteArray pdf = twoPagePdf();
    source->answers.append([pdf] { return PdfFile{{}, pdf}; });
    auto view = openPdf(source);
    ASSERT_TRUE(view->showsPages());
    EXPECT_EQ(view->pageCount(), 2);
    // At rest: the Find button over the pages, the page thumb left of the scroll bar.
    test::drainEvents();
    auto* find = view->findChild<AppButton*>(QStringLiteral("pdfFind"));
    auto* thumb = view->findChild<QWidget*>(QStringLiteral("pdfPageThumb"));
    auto* bar = view->pagesView()->findChild<QScrollBar*>();
    ASSERT_TRUE(find && thumb && bar);
    EXPECT_TRUE(find->isVisible());
    EXPECT_GT(find->width(), 0);
    EXPECT_LE(thumb->mapTo(view.get(), QPoint(thumb->width(), 0)).x(), bar->mapTo(view.get(), QPoint(0, 0)).x())
        << thumb->geometry().x() << " " << bar->geometry().x() << " " << find->geometry().x() << "," << find->geometry().width();

    view->openSearch();
    EXPECT_TRUE(view->findOpen());
    view->search(QStringLiteral("alpha"));
    EXPECT_EQ(view->findStatus(), QStringLiteral("Searching…"));
    ASSERT_TRUE(test::pumpUntil([&] { return view->findStatus() != QStringLiteral("Searching…") && view->matchCount() == 3; }));
    test::drainEvents();
    EXPECT_EQ(view->findStatus(), QStringLiteral("1 of 3"));
    view->nextMatch();
    view->nextMatch();
    EXPECT_EQ(view->findStatus(), QStringLiteral("3 of 3"));
    view->nextMatch();
    EXPECT_EQ(view->findStatus(), QStringLiteral("1 of 3"));
    view->previousMatch();
    EXPECT_EQ(view->findStatus(), QStringLiteral("3 of 3"));

    view->search(QStringLiteral("zebra"));
    ASSERT_TRUE(test::pumpUntil([&] { return view->findStatus() == QStringLiteral("No matches"); }));

    view->search(QStringLiteral("   "));
    EXPECT_EQ(view->matchCount(), 0);
    EXPECT_TRUE(view->findStatus().isEmpty());

    // Escape closes the find bar.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->findOpen());
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view->findOpen());
}

TEST_F(ViewerFixture, GoToPageClampsAndIgnoresWhatIsNotANumber)
{
    auto source = std::make_shared<ScriptedPdfSource>();
    const QByteArray pdf = twoPagePdf();
    source->answers.append([pdf] { return PdfFile{{}, pdf}; });
    auto view = openPdf(source);
    ASSERT_TRUE(view->showsPages());

    // With find open, tapping the page thumb closes find and offers the current page.
    view->openSearch();
    auto* thumb = view->findChild<QWidget*>(QStringLiteral("pdfPageThumb"));
    ASSERT_NE(thumb, nullptr);
    QTest::mouseClick(thumb, Qt::LeftButton);
    EXPECT_FALSE(view->findOpen());
    EXPECT_TRUE(view->goToOpen());
    EXPECT_EQ(view->pageFieldText(), QStringLiteral("1"));

    struct Case
    {
        QString typed;
        int page;     // after
        bool stillOpen;
    };
    const QList<Case> cases{
        {QStringLiteral("9"), 2, false},
        {QStringLiteral("0"), 1, false},
        {QStringLiteral("two"), 1, true},
        {QStringLiteral("2 "), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        view->openGoTo();
        view->goToTypedPage(c.typed);
        EXPECT_EQ(view->currentPageNumber(), c.page);
        EXPECT_EQ(view->goToOpen(), c.stillOpen);
    }
}

TEST(PdfPageMostInView, NamesThePageThatFillsMostOfTheView)
{
    // Three 100-point pages 10 apart: 10-110, 120-220, 230-330.
    const QList<QRectF> pages{QRectF(10, 10, 80, 100), QRectF(10, 120, 80, 100), QRectF(10, 230, 80, 100)};
    struct Case
    {
        double top;
        double height;
        int page;
    };
    const QList<Case> cases{
        {0, 100, 0},   // the first page at rest
        {100, 100, 1}, // a sliver of the first above the whole second
        {115, 100, 1}, // only the margin above the second
        {175, 100, 1}, // half and half: the earlier one
        {176, 100, 2},
        {215, 150, 2}, // past the end
        {400, 100, 2}, // beyond every page
        {112, 6, 1},   // a view that shows only a margin: the page below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << "+" << c.height);
        EXPECT_EQ(pdfPageMostInView(pages, c.top, c.height), c.page);
    }
    EXPECT_EQ(pdfPageMostInView({}, 0, 100), -1);
}

TEST_F(ViewerFixture, TheCounterNamesThePageInViewNotTheSliverAboveIt)
{
    auto source = std::make_shared<ScriptedPdfSource>();
    const QByteArray pdf = twoPagePdf();
    source->answers.append([pdf] { return PdfFile{{}, pdf}; });
    auto view = openPdf(source);
    auto* pages = dynamic_cast<PdfPagesView*>(view->pagesView());
    ASSERT_NE(pages, nullptr);
    view->goToTypedPage(QStringLiteral("2"));
    const int secondTop = pages->scrollBar()->value();
    ASSERT_GT(secondTop, 40);
    // The first page's last 30 points still show at the top; the second fills the rest.
    pages->scrollBar()->setValue(secondTop - 30);
    EXPECT_EQ(view->currentPageNumber(), 2);
    pages->scrollBar()->setValue(0);
    EXPECT_EQ(view->currentPageNumber(), 1);
}

TEST_F(ViewerFixture, ZoomPansSidewaysPastTheWidthAndKeepsThePage)
{
    auto source = std::make_shared<ScriptedPdfSource>();
    const QByteArray pdf = twoPagePdf();
    source->answers.append([pdf] { return PdfFile{{}, pdf}; });
    auto view = openPdf(source);
    auto* pages = dynamic_cast<PdfPagesView*>(view->pagesView());
    ASSERT_NE(pages, nullptr);
    EXPECT_FALSE(pages->sidewaysBar()->isVisible());
    view->goToTypedPage(QStringLiteral("2"));

    pages->setFocus();
    QTest::keyClick(pages, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(pages->zoom(), 1.25);
    EXPECT_GT(pages->sidewaysBar()->maximum(), 0);
    EXPECT_EQ(view->currentPageNumber(), 2);

    pages->setZoom(100);
    EXPECT_DOUBLE_EQ(pages->zoom(), PdfPagesView::kMaxZoom);
    QTest::keyClick(pages, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(pages->zoom(), 1.0);
    EXPECT_EQ(pages->sidewaysBar()->maximum(), 0);
    EXPECT_EQ(view->currentPageNumber(), 2);
}

TEST_F(ViewerFixture, AFailureShowsItsSentenceAndRetryRenewsTheLink)
{
    auto source = std::make_shared<ScriptedPdfSource>();
    source->answers.append(nullptr);
    source->answers.append([] { return PdfFile{{}, QByteArray("%PDF-not really")}; });
    auto view = openPdf(source);
    EXPECT_EQ(view->errorMessage(), std::optional<QString>(QStringLiteral("The PDF could not be opened.")));
    auto* retry = view->findChild<AppButton*>(QStringLiteral("pdfRetry"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return source->renewals.size() == 2 && !view->isLoading(); }));
    EXPECT_EQ(source->renewals, (QList<bool>{false, true}));
    // Bytes the renderer cannot read are a broken file, not a crash.
    EXPECT_EQ(view->errorMessage(), std::optional<QString>(QStringLiteral("The PDF could not be opened.")));
    EXPECT_FALSE(view->showsPages());
}

TEST_F(ViewerFixture, AViewClosedWhileLoadingTakesNothing)
{
    auto source = std::make_shared<ScriptedPdfSource>();
    source->answers.append([] { return PdfFile{{}, twoPagePdf()}; });
    {
        PdfDocumentView view(source);
    }
    test::drainEvents();
    EXPECT_EQ(source->renewals.size(), 1);
}

TEST(DocumentUnavailableViewTest, EachReasonOffersOnlyItsWaysOn)
{
    using Reason = DocumentUnavailableReason;
    struct Case
    {
        Reason reason;
        DocumentUnavailableView::Options options;
        QStringList buttons;
    };
    const QList<Case> cases{
        {Reason::noAccess, {.back = true, .signIn = true, .retry = true}, {"Back", "Go to Documents"}},
        {Reason::missing, {.signIn = true, .retry = true}, {"Go to Documents"}},
        {Reason::signedOut, {.back = true, .signIn = true}, {"Back", "Go to Documents", "Sign in"}},
        {Reason::signedOut, {.retry = true}, {"Go to Documents"}},
        {Reason::unreachable, {.signIn = true, .retry = true}, {"Go to Documents", "Try again"}},
    };
    for (const Case& c : cases) {
        DocumentUnavailableView view(c.reason, c.options);
        QStringList labels;
        for (AppButton* button : view.buttons())
            labels.append(button->label());
        EXPECT_EQ(labels, c.buttons) << DocumentUnavailableView::titleFor(c.reason).toStdString();
    }
    EXPECT_EQ(DocumentUnavailableView::titleFor(Reason::missing), QStringLiteral("Document not found"));
    EXPECT_EQ(DocumentUnavailableView::textFor(Reason::unreachable), QStringLiteral("Check your connection and try again."));
}

TEST(DocumentUnavailableViewTest, ABusyTryAgainIgnoresPresses)
{
    DocumentUnavailableView view(DocumentUnavailableReason::unreachable, {.retry = true, .retrying = true});
    view.resize(400, 400);
    view.show();
    QSignalSpy retries(&view, &DocumentUnavailableView::retryRequested);
    AppButton* again = view.buttons().last();
    EXPECT_TRUE(again->isLoading());
    QTest::mouseClick(again, Qt::LeftButton);
    EXPECT_EQ(retries.count(), 0);
    view.setRetrying(false);
    QTest::mouseClick(again, Qt::LeftButton);
    EXPECT_EQ(retries.count(), 1);
}

} // namespace
} // namespace tolvik
