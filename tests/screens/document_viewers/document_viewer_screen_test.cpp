#include "screens/document_viewers/document_viewer_screen.h"

#include "screens/chat/chat_link_routing.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/document_viewers/document_pane_view.h"
#include "screens/document_viewers/document_viewer_views.h"
#include "screens/document_viewers/document_viewers_fixture.h"
#include "services/documents/document_events_service.h"
#include "services/session/account_session.h"
#include "widgets/documents/document_viewer_card.h"
#include "widgets/ui/controls/app_button.h"

#include <QTest>

namespace tolvik {
namespace {

using ViewerShown = DocumentViewerScreen::Shown;

class DocumentViewerScreenTest : public test::DocumentViewersFixture
{
protected:
    void TearDown() override
    {
        screen.reset();
        DocumentViewerScreensFixtureTearDown();
    }
    void DocumentViewerScreensFixtureTearDown() { DocumentViewersFixture::TearDown(); }

    DocumentViewerScreen& open(const Document& document, StateContainer* in = nullptr)
    {
        screen = std::make_unique<DocumentViewerScreen>(in ? *in : *scope, document, [this] { ++closes; });
        return *screen;
    }
    DocumentViewerCard* card() const { return screen->findChild<DocumentViewerCard*>(); }
    QStringList menuValues() const
    {
        QStringList out;
        for (const auto& [value, label] : screen->menuEntries())
            out << value;
        return out;
    }

    std::unique_ptr<DocumentViewerScreen> screen;
    int closes = 0;
};

TEST_F(DocumentViewerScreenTest, AnOfficeFileShowsItsCardWithoutARequestAndOfflineItsButtonsRest)
{
    const Document docx = imported(QStringLiteral("Budget.docx"), QByteArray(2048, 'x'));
    process.backend()->clearRequestLog();
    DocumentViewerScreen& viewer = open(docx);
    test::drainEvents();
    EXPECT_EQ(viewer.shown(), ViewerShown::officeCard);
    EXPECT_EQ(requestsTo(QStringLiteral("/file-url")), 0);
    EXPECT_EQ(engine.made, 0);
    ASSERT_NE(card(), nullptr);
    EXPECT_TRUE(card()->texts().contains(QStringLiteral("DOCX")));
    EXPECT_TRUE(card()->texts().contains(QStringLiteral("2.0 KB")));
    EXPECT_TRUE(card()->button(QStringLiteral("system"))->isEnabled());

    setOnline(false);
    ASSERT_NE(card(), nullptr);
    EXPECT_FALSE(card()->button(QStringLiteral("system"))->isEnabled());
    EXPECT_FALSE(card()->button(QStringLiteral("download"))->isEnabled());
    const QStringList texts = card()->texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.startsWith(QStringLiteral("You're offline. DOCX files need an internet connection"));
    }));
}

TEST_F(DocumentViewerScreenTest, AZipAlwaysShowsTheFileCard)
{
    DocumentViewerScreen& viewer = open(imported(QStringLiteral("bundle.zip")));
    EXPECT_EQ(viewer.shown(), ViewerShown::fileCard);
    test::drainEvents(20);
    EXPECT_EQ(viewer.shown(), ViewerShown::fileCard);
    EXPECT_EQ(engine.made, 0);
    ASSERT_NE(card(), nullptr);
    EXPECT_TRUE(card()->texts().contains(QStringLiteral("bundle.zip")));
}

TEST_F(DocumentViewerScreenTest, AnImportedFileOfflineShowsTheOfflineNoticeAndRetryWaitsForTheConnection)
{
    setOnline(false);
    const Document png = imported(QStringLiteral("photo.png"));
    DocumentViewerScreen& viewer = open(png);
    EXPECT_EQ(viewer.shown(), ViewerShown::offline);
    ASSERT_NE(card(), nullptr);
    Q_EMIT card()->buttonPressed(QStringLiteral("retry_offline"));
    test::drainEvents();
    EXPECT_EQ(engine.made, 0) << "retry does nothing while offline";
    setOnline(true);
    Q_EMIT card()->buttonPressed(QStringLiteral("retry_offline"));
    ASSERT_TRUE(test::pumpUntil([&] { return engine.made == 1; }));
    engine.last()->finish(true);
    EXPECT_EQ(viewer.shown(), ViewerShown::webView);
}

TEST_F(DocumentViewerScreenTest, LinkedPagesThatCannotOpenUseTheErrorView)
{
    DocumentViewerScreen& viewer = open(linked(QStringLiteral("ftp://x")));
    EXPECT_EQ(viewer.shown(), ViewerShown::errorView);
    EXPECT_EQ(viewer.shownMessage(), QStringLiteral("Failed to initialize web viewer."));
    ASSERT_NE(card(), nullptr);
    EXPECT_NE(card()->button(QStringLiteral("browser")), nullptr);
    EXPECT_TRUE(card()->texts().contains(QStringLiteral("ftp://x")));

    open(linked(QStringLiteral("https://app.example.com/")));
    ASSERT_NE(engine.last(), nullptr);
    engine.last()->start();
    engine.last()->finish(false);
    EXPECT_EQ(screen->shown(), ViewerShown::errorView);
    EXPECT_EQ(screen->shownMessage(), QStringLiteral("Failed to load document."));
}

TEST_F(DocumentViewerScreenTest, AMarkdownFileWithContentOpensInTheDocumentPageAndEscapeClosesEither)
{
    Document notes = imported(QStringLiteral("notes.md"), "# Notes");
    notes.content = QStringLiteral("# Notes");
    DocumentViewerScreen& page = open(notes);
    EXPECT_EQ(page.shown(), ViewerShown::editor);
    ASSERT_NE(qobject_cast<DocumentEditorPane*>(page.pageView()), nullptr);
    QTest::keyClick(page.pageView(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    QTest::keyClick(page.pageView(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(closes, 1) << "only a bare Escape closes";

    DocumentViewerScreen& viewer = open(imported(QStringLiteral("bundle.zip")));
    ASSERT_NE(card(), nullptr);
    QTest::keyClick(card(), Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
    Q_UNUSED(viewer)
}

TEST_F(DocumentViewerScreenTest, TheMenuOffersSavingOnlyToOthersAndHistoryOnlyForImportedFiles)
{
    Document mine = imported(QStringLiteral("bundle.zip"));
    open(mine);
    EXPECT_EQ(menuValues(), (QStringList{QStringLiteral("pin"), QStringLiteral("download"), QStringLiteral("history"),
                                         QStringLiteral("delete")}));
    Document theirs = mine;
    theirs.userId = QStringLiteral("someone-else");
    open(theirs);
    EXPECT_EQ(menuValues().first(), QStringLiteral("save_to_library"));
    Document noOwner = linked(QStringLiteral("https://app.example.com/"));
    noOwner.createdBy.clear();
    open(noOwner);
    EXPECT_EQ(menuValues(), (QStringList{QStringLiteral("save_to_library"), QStringLiteral("pin"),
                                         QStringLiteral("download"), QStringLiteral("delete")}));

    // Signed out (an outside page: the window makes no request that could outlive it).
    test::TestWindow signedOut{process};
    Document theirsLinked = noOwner;
    theirsLinked.userId = QStringLiteral("someone-else");
    open(theirsLinked, &signedOut.state());
    EXPECT_FALSE(menuValues().contains(QStringLiteral("save_to_library")));
    screen.reset();

    open(mine);
    test::waitForTask(screen->handleMenuAction(QStringLiteral("history")));
    EXPECT_TRUE(screen->historyOpen());
}

TEST_F(DocumentViewerScreenTest, ARealtimeChangeKeepingTheFileChangesNothingAndANewFileRebuilds)
{
    const Document png = imported(QStringLiteral("photo.png"));
    DocumentViewerScreen& viewer = open(png);
    ASSERT_TRUE(test::pumpUntil([&] { return engine.made == 1; }));
    DocumentEventsService& events = DocumentEventsService::of(*window.state().session());
    DocumentChangedEvent change;
    change.action = QStringLiteral("updated");
    change.documentId = png.id;
    const QString read = QStringLiteral("/documents/") + png.id;
    const int readsBefore = requestsTo(read);
    Q_EMIT events.documentChanged(change);
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(read) > readsBefore; })) << "the change is read again";
    test::drainEvents(20);
    EXPECT_EQ(viewer.reloadCount(), 0);
    EXPECT_EQ(engine.made, 1);

    test::waitForTask(viewer.reload(true));
    EXPECT_EQ(viewer.reloadCount(), 1) << "a forced reload (after a restore) always builds a fresh body";
    ASSERT_TRUE(test::pumpUntil([&] { return engine.made == 2; }));
}

TEST_F(DocumentViewerScreenTest, PinningSaysWhatHappened)
{
    open(imported(QStringLiteral("bundle.zip")));
    screen->setParent(host.get());
    test::waitForTask(screen->handleMenuAction(QStringLiteral("pin")));
    ASSERT_TRUE(test::pumpUntil([&] { return snacks->isShowing(); }));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Document pinned"));
    EXPECT_TRUE(screen->document().isPinned);
}

TEST_F(DocumentViewerScreenTest, ChatLinksOpenThePaneAndTheFullScreenViewerOnceInstalled)
{
    installDocumentViewerViews(*scope);
    const ChatLinkViews& views = scope->read(chatLinkViewsProvider).hooks();
    ASSERT_TRUE(views.documentPane);
    ASSERT_TRUE(views.documentViewer);
    int backs = 0;
    std::unique_ptr<QWidget> pane(views.documentPane(*scope, linked(QStringLiteral("ftp://x")), [&] { ++backs; }, {}, false));
    auto* paneView = dynamic_cast<DocumentPaneView*>(pane.get());
    ASSERT_NE(paneView, nullptr);
    EXPECT_FALSE(paneView->content()->inputs().showLinkedWork);
    paneView->content()->inputs().onClose();
    EXPECT_EQ(backs, 1) << "the pane's back runs the chat's back";

    std::unique_ptr<QWidget> page(views.documentViewer(*scope, linked(QStringLiteral("ftp://x")), [this] { ++closes; }));
    ASSERT_NE(dynamic_cast<DocumentViewerScreen*>(page.get()), nullptr);
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace tolvik
