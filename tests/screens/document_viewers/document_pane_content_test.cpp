#include "screens/document_viewers/document_pane_content.h"

#include "core/links/desktop_links.h"
#include "documents/document_records.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/documents/document_page_views.h"
#include "screens/document_viewers/document_pane_view.h"
#include "support/http_test_server.h"
#include "screens/document_viewers/document_viewers_fixture.h"
#include "services/http/http_transport.h"
#include "utils/async/spawn.h"
#include "widgets/display/clamped_text.h"
#include "widgets/documents/document_viewer_card.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/web/untrusted_web_view.h"

namespace tolvik {
namespace {

using PaneShown = DocumentPaneContent::Shown;

class DocumentPaneContentTest : public test::DocumentViewersFixture
{
protected:
    void TearDown() override
    {
        content.reset();
        DocumentViewersFixture::TearDown();
    }
    DocumentPaneContent& open(const Document& document)
    {
        DocumentPaneInputs inputs;
        inputs.document = document;
        content = std::make_unique<DocumentPaneContent>(*scope, std::move(inputs), host.get());
        return *content;
    }
    DocumentViewerCard* card() const { return content->findChild<DocumentViewerCard*>(); }

    std::unique_ptr<DocumentPaneContent> content;
};

TEST_F(DocumentPaneContentTest, AZipWaitsForItsAddressThenShowsTheFileCardWithoutAWebView)
{
    DocumentPaneContent& pane = open(imported(QStringLiteral("bundle.zip")));
    EXPECT_EQ(pane.shown(), PaneShown::loading);
    EXPECT_EQ(pane.shownMessage(), DocumentPaneContent::kLoadingDocument);
    ASSERT_TRUE(test::pumpUntil([&] { return pane.shown() != PaneShown::loading; }));
    EXPECT_EQ(pane.shown(), PaneShown::fileCard);
    EXPECT_EQ(engine.made, 0) << "a file that cannot be previewed is never loaded into a page";
    ASSERT_NE(card(), nullptr);
    EXPECT_TRUE(card()->texts().contains(QStringLiteral("Imported File")));
}

TEST_F(DocumentPaneContentTest, LinkedDocumentsWithoutAWebAddressNameWhy)
{
    const struct
    {
        std::optional<QString> url;
        QString message;
    } cases[] = {
        {std::nullopt, DocumentPaneContent::kNoLinkedUrl},
        {QStringLiteral("ftp://x"), DocumentPaneContent::kNoWebViewer},
        {QStringLiteral("docs/page.html"), DocumentPaneContent::kNoWebViewer},
    };
    for (const auto& c : cases) {
        DocumentPaneContent& pane = open(linked(c.url));
        EXPECT_EQ(pane.shown(), PaneShown::errorView);
        EXPECT_EQ(pane.shownMessage(), c.message);
        EXPECT_EQ(pane.webView(), nullptr);
    }
    EXPECT_EQ(engine.made, 0);
}

TEST_F(DocumentPaneContentTest, ALinkedPageRunsScriptAndOnlyAMainFrameFailureFailsIt)
{
    DocumentPaneContent& pane = open(linked(QStringLiteral("https://app.example.com/board")));
    ASSERT_NE(engine.last(), nullptr);
    EXPECT_TRUE(engine.last()->options.javaScript);
    EXPECT_EQ(engine.last()->loads, QList<QUrl>{QUrl(QStringLiteral("https://app.example.com/board"))});
    engine.last()->start();
    engine.last()->finish(true);
    EXPECT_EQ(pane.shown(), PaneShown::webView);
    EXPECT_FALSE(pane.isLoading());

    engine.last()->start();
    engine.last()->finish(false);
    EXPECT_EQ(pane.shown(), PaneShown::errorView);
    EXPECT_EQ(pane.shownMessage(), DocumentPaneContent::kLoadFailed);
    // Retry opens the address again in a new page.
    test::waitForTask(pane.retry());
    EXPECT_EQ(engine.made, 2);
    EXPECT_EQ(pane.shown(), PaneShown::webView);
}

TEST_F(DocumentPaneContentTest, ACodeFileAnswering403SaysSoAndRetryAsksForANewAddress)
{
    test::HttpTestServer files;
    files.setHandler([](const test::HttpTestServer::Request&) {
        return test::HttpTestServer::Reply::text(403, "denied");
    });
    // The file server stands for a public storage host: only named origins on this machine are fetched.
    HttpTransport::setTrustedHosts({process.backend().baseUrl().toString(), files.url(QString()).toString()});
    DocumentPaneContent& pane =
        open(imported(QStringLiteral("main.py"), "print(1)", files.url(QStringLiteral("/main.py")).toString()));
    ASSERT_TRUE(test::pumpUntil([&] { return pane.shown() == PaneShown::failedCard; }));
    EXPECT_EQ(pane.shownMessage(), QStringLiteral("Failed to load file content: The file could not be downloaded (403)."));
    EXPECT_EQ(engine.made, 0);
    EXPECT_FALSE(files.requests().isEmpty());
    const int signedAfterLoad = requestsTo(QStringLiteral("/file-url"));
    EXPECT_GE(signedAfterLoad, 1);

    spawn(pane.retry(), "retry");
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(QStringLiteral("/file-url")) > signedAfterLoad; }));
    ASSERT_TRUE(test::pumpUntil([&] { return pane.shown() == PaneShown::failedCard; }));
}

TEST_F(DocumentPaneContentTest, ACodeFileShowsAsACodePageWithoutScript)
{
    DocumentPaneContent& pane = open(imported(QStringLiteral("tool.py"), "print('<b>hi</b>')"));
    ASSERT_TRUE(test::pumpUntil([&] { return engine.last() && !engine.last()->pages.isEmpty(); }));
    EXPECT_FALSE(engine.last()->options.javaScript);
    EXPECT_TRUE(engine.last()->pages.first().contains(QStringLiteral("&lt;b&gt;hi&lt;/b&gt;")));
    engine.last()->start();
    engine.last()->finish(true);
    EXPECT_EQ(pane.shown(), PaneShown::webView);
}

TEST_F(DocumentPaneContentTest, AFailedImportedPageShowsTheFailedCardWithItsDefaultText)
{
    DocumentPaneContent& pane = open(imported(QStringLiteral("photo.png")));
    ASSERT_TRUE(test::pumpUntil([&] { return engine.last() != nullptr; }));
    ASSERT_EQ(engine.last()->loads.size(), 1);
    EXPECT_TRUE(engine.last()->loads.first().path().contains(QStringLiteral("photo.png")));
    engine.last()->finish(false);
    EXPECT_EQ(pane.shown(), PaneShown::failedCard);
    EXPECT_EQ(pane.shownMessage(), DocumentPaneContent::kUnableToLoad);
}

TEST_F(DocumentPaneContentTest, AnOfficeFileWithoutAConfiguredViewerShowsItsCard)
{
    DocumentPaneContent& pane = open(imported(QStringLiteral("plan.docx")));
    ASSERT_TRUE(test::pumpUntil([&] { return pane.shown() != PaneShown::loading; }));
    EXPECT_EQ(pane.shown(), PaneShown::officeCard);
    EXPECT_EQ(engine.made, 0) << "the signed address goes to no outside viewer";
    ASSERT_NE(card(), nullptr);
    EXPECT_TRUE(card()->texts().contains(QStringLiteral("DOCX")));
}

TEST_F(DocumentPaneContentTest, ANewFileAddressLoadsAgainButANewLinkedAddressDoesNot)
{
    DocumentPaneContent& pane = open(linked(QStringLiteral("https://app.example.com/a")));
    DocumentPaneInputs next = pane.inputs();
    next.document.externalUrl = QStringLiteral("https://app.example.com/b");
    pane.setInputs(next);
    EXPECT_EQ(engine.made, 1);

    Document file = imported(QStringLiteral("one.png"));
    DocumentPaneContent& images = open(file);
    ASSERT_TRUE(test::pumpUntil([&] { return images.webView() != nullptr; }));
    const int made = engine.made;
    const int signedBefore = requestsTo(QStringLiteral("/file-url"));
    Document moved = imported(QStringLiteral("two.png"));
    moved.id = file.id;
    DocumentPaneInputs changed = images.inputs();
    changed.document.fileUrl = moved.fileUrl;
    changed.document.fileName = moved.fileName;
    images.setInputs(changed);
    ASSERT_TRUE(test::pumpUntil([&] { return engine.made > made; }));
    EXPECT_GT(requestsTo(QStringLiteral("/file-url")), signedBefore);
}

TEST_F(DocumentPaneContentTest, AMarkdownDocumentAndAnImportedMarkdownFileWithTextOpenInTheDocumentPage)
{
    Document page;
    page.id = QStringLiteral("local-page");
    page.title = QStringLiteral("Notes");
    page.content = QStringLiteral("# Notes");
    page.createdBy = ada.account().userId;
    DocumentPaneContent& pane = open(page);
    EXPECT_EQ(pane.shown(), PaneShown::editor);
    ASSERT_NE(qobject_cast<DocumentEditorPane*>(pane.pageView()), nullptr);
    EXPECT_EQ(qobject_cast<DocumentEditorPane*>(pane.pageView())->document().id, page.id);

    Document notes = imported(QStringLiteral("notes.md"), "# Notes");
    notes.content = QStringLiteral("# Notes");
    DocumentPaneContent& file = open(notes);
    EXPECT_EQ(file.shown(), PaneShown::editor);
    EXPECT_NE(qobject_cast<DocumentEditorPane*>(file.pageView()), nullptr);
    test::drainEvents();
    EXPECT_EQ(engine.made, 0);
    EXPECT_EQ(requestsTo(QStringLiteral("/file-url")), 0) << "a file edited in place is not downloaded";
}

TEST_F(DocumentPaneContentTest, TheInstalledPageTakesTheHostsLaterInputsAndNoPageLeavesThePaneEmpty)
{
    Document page;
    page.id = QStringLiteral("local-plan");
    page.title = QStringLiteral("Plan");
    page.content = QStringLiteral("# Plan");
    page.createdBy = ada.account().userId;
    DocumentPaneContent& pane = open(page);
    auto* editor = qobject_cast<DocumentEditorPane*>(pane.pageView());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isLive());
    DocumentPaneInputs later = pane.inputs();
    later.live = false;
    pane.setInputs(later);
    EXPECT_FALSE(editor->isLive()) << "the host's liveness reaches the page";
    EXPECT_EQ(pane.pageView(), editor) << "the same document keeps its page";

    // A window that installed no page shows none and still takes newer inputs.
    StateContainer bare(*scope, std::vector<ProviderOverride>{documentPageMakerProvider.overrideWith([](StateContainer&) {
                            return std::make_unique<ValueNotifier<std::shared_ptr<const DocumentPageMaker>>>(nullptr);
                        })});
    DocumentPaneInputs inputs;
    inputs.document = page;
    DocumentPaneContent empty(bare, std::move(inputs), host.get());
    EXPECT_EQ(empty.shown(), PaneShown::editor);
    EXPECT_EQ(empty.pageView(), nullptr);
    empty.setInputs(later);
    EXPECT_EQ(empty.pageView(), nullptr);
}

TEST_F(DocumentPaneContentTest, ThePaneViewHeaderFollowsTheWindowWidth)
{
    DocumentPaneInputs inputs;
    inputs.document = linked(QStringLiteral("https://app.example.com/"));
    int closed = 0;
    inputs.onClose = [&] { ++closed; };
    host->resize(600, 700);
    DocumentPaneView narrow(*scope, inputs, host.get());
    auto* bar = dynamic_cast<EntityEditorBar*>(narrow.header());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->config().backLabel, std::optional<QString>(QStringLiteral("Back to documents")));
    host->resize(1000, 700);
    DocumentPaneView wide(*scope, inputs, host.get());
    EXPECT_EQ(dynamic_cast<EntityEditorBar*>(wide.header()), nullptr);
    EXPECT_EQ(wide.header()->objectName(), QStringLiteral("documentPaneHeader"));
    // Version history is for imported files only.
    wide.setHistoryOpen(true);
    EXPECT_FALSE(wide.historyOpen());

    // A file's header names it at either width.
    DocumentPaneInputs pdf;
    pdf.document = imported(QStringLiteral("Quarterly report.pdf"), "%PDF-1.4");
    pdf.onClose = [] {};
    ASSERT_FALSE(pdf.document.title.isEmpty());
    for (const int width : {600, 1000}) {
        host->resize(width, 700);
        DocumentPaneView view(*scope, pdf, host.get());
        auto* title = view.header()->findChild<ClampedText*>(QStringLiteral("documentPaneTitle"));
        ASSERT_NE(title, nullptr) << width;
        EXPECT_EQ(title->text(), pdf.document.title) << width;
        EXPECT_FALSE(title->isHidden()) << width;
    }
}

TEST_F(DocumentPaneContentTest, AfterARestoreThePaneViewShowsTheServersCopyAndLoadsItsFileAgain)
{
    const Document file = imported(QStringLiteral("chart.png"));
    DocumentPaneInputs inputs;
    inputs.document = file;
    DocumentPaneView view(*scope, inputs, host.get());
    ASSERT_TRUE(test::pumpUntil([&] { return engine.made == 1; }));
    // The restored version brings another file.
    const Document restored = imported(QStringLiteral("chart-v1.png"));
    devbackend::Json row = devbackend::documentRoutesRead(process.backend()->store(), file.id).value();
    row["file_url"] = restored.fileUrl->toStdString();
    row["file_name"] = "chart-v1.png";
    devbackend::documentRoutesWrite(process.backend()->store(), row);
    test::waitForTask(view.reloadAfterRestore());
    EXPECT_EQ(view.content()->inputs().document.fileName, std::optional<QString>(QStringLiteral("chart-v1.png")));
    ASSERT_TRUE(test::pumpUntil([&] { return engine.made == 2; }));
    EXPECT_TRUE(engine.last() && test::pumpUntil([&] { return !engine.last()->loads.isEmpty(); }));
    EXPECT_TRUE(engine.last()->loads.first().path().contains(QStringLiteral("chart-v1.png")));
}

} // namespace
} // namespace tolvik
