#include "providers/documents/imported_file_loader.h"
#include "providers/documents/pdf_document_load.h"

#include "core/config/app_constants.h"
#include "core/links/desktop_links.h"
#include "dev_backend.h"
#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "services/documents/document_files.h"
#include "services/documents/document_service.h"
#include "services/http/http_transport.h"
#include "services/media/stable_key_cache_manager.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fixtures/task_outcome.h"
#include "support/fakes/fake_connectivity_source.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "services/auth/process_sign_in.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/time/clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QByteArray kImportedPdf = QByteArray("%PDF-1.4\n") + QByteArray(4000, 'x') + "\n%%EOF\n";

class ImportedFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        mia = backend.createAccount(QStringLiteral("mia@example.com"), QStringLiteral("Mia"));
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), mia.userId);
        test::showProcessTokens([this]() -> std::optional<QString> { return mia.accessToken; });
        backend->store().putObject(QStringLiteral("documents"), QStringLiteral("documents/imports/plan.pdf"),
                                   devbackend::StoredObject{mia.userId, QStringLiteral("application/pdf"), kImportedPdf, 0});
        ImportedFileRegistration file;
        file.fileName = QStringLiteral("plan.pdf");
        file.fileUrl = QStringLiteral("documents/imports/plan.pdf");
        file.mimeType = QStringLiteral("application/pdf");
        file.teamId = team;
        document = test::waitForTask(service.registerImportedFile(file));
        cache = ChatFileCacheManager::make(folder.path(), &transport);
        saves = std::make_unique<PdfOfflineSaves>(*cache, transport);
    }
    void TearDown() override
    {
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    QString fileUrlPath() const { return QStringLiteral("/api/v1/documents/") + document.id + QStringLiteral("/file-url"); }
    qsizetype fileUrlRequests() { return backend->requestsTo(fileUrlPath()).size(); }

    // The view's load over the account's signed address, as the loader gives it.
    PdfDocumentLoad pdfLoad()
    {
        return PdfDocumentLoad(*document.fileUrl, [this](bool renew) -> QCoro::Task<QString> {
            if (renew)
                service.forgetFileUrl(document.id);
            co_return co_await service.getSignedUrlForDocumentFile(document, true);
        }, *saves);
    }

    struct Outcome
    {
        std::optional<PdfFile> file;
        QString message;
        bool offline = false;
    };
    Outcome run(PdfDocumentLoad& load, bool renew = false)
    {
        Outcome outcome;
        try {
            outcome.file = test::waitForTask(load.load(renew));
        } catch (const DocumentFileException& failure) {
            outcome.message = failure.message();
            outcome.offline = failure.offline();
        }
        return outcome;
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount mia;
    QString team;
    DocumentService service{process_sign_in::tokenSource(), [] { return process_sign_in::userId(); }, Clock::instance()};
    HttpTransport transport;
    QTemporaryDir folder;
    std::unique_ptr<StableKeyCacheManager> cache;
    std::unique_ptr<PdfOfflineSaves> saves;
    Document document;
};

TEST_F(ImportedFilesTest, APdfSeenOnlineOpensFromItsSavedCopyWithTheNetworkOff)
{
    PdfDocumentLoad first = pdfLoad();
    const Outcome online = run(first);
    ASSERT_TRUE(online.file) << online.message.toStdString();
    EXPECT_TRUE(online.file->localPath.isEmpty());
    EXPECT_EQ(online.file->bytes, kImportedPdf);
    // The head was read as a range, not the whole file.
    const auto reads = backend->requestsTo(QStringLiteral("/storage/v1/object/files/documents/documents/imports/plan.pdf"));
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads.first().header("Range"), QByteArray("bytes=0-1023"));

    backend.stop();
    PdfDocumentLoad second = pdfLoad();
    const Outcome offline = run(second);
    ASSERT_TRUE(offline.file) << offline.message.toStdString();
    EXPECT_FALSE(offline.file->localPath.isEmpty());
    EXPECT_TRUE(fileHasPdfSignature(offline.file->localPath));
    backend.startAgain();
}

TEST_F(ImportedFilesTest, ACachedCopyThatIsNotAPdfIsNotUsed)
{
    for (const QByteArray& cached : {QByteArray("%PD"), QByteArray("<html>expired</html>")}) {
        SCOPED_TRACE(cached.toStdString());
        cache->putFile(*document.fileUrl, cached, QStringLiteral("pdf"));
        const qsizetype before = fileUrlRequests();
        PdfDocumentLoad load = pdfLoad();
        const Outcome outcome = run(load, true);
        ASSERT_TRUE(outcome.file) << outcome.message.toStdString();
        EXPECT_TRUE(outcome.file->localPath.isEmpty());
        EXPECT_EQ(fileUrlRequests(), before + 1);
        // The fresh download replaced it with the real file.
        EXPECT_TRUE(saves->savedCopy(*document.fileUrl));
    }
}

TEST_F(ImportedFilesTest, AnExpiredLinkSaysSoAndRetryAsksForANewOne)
{
    // The signing service answers an expired signature with its HTML page.
    const QString expired = backend.baseUrl().toString()
                            + QStringLiteral("/storage/v1/object/files/documents/documents/imports/plan.pdf?token=stale");
    backend->overrideRoute("GET", fileUrlPath(),
                           devbackend::ScriptedAnswer::json(200, Json{{"url", expired.toStdString()}, {"expires_in", 3600}}));
    PdfDocumentLoad load = pdfLoad();
    const Outcome failed = run(load);
    EXPECT_EQ(failed.message, QStringLiteral("Response is not a PDF. The signed URL may have expired."));
    EXPECT_FALSE(failed.offline);
    EXPECT_FALSE(saves->savedCopy(*document.fileUrl));

    // Retry: the cached address is forgotten, and the new one works.
    const Outcome retried = run(load, true);
    ASSERT_TRUE(retried.file) << retried.message.toStdString();
    EXPECT_EQ(fileUrlRequests(), 2);
}

TEST_F(ImportedFilesTest, FailuresOfTheLinkGiveTheirSentences)
{
    struct Case
    {
        const char* name;
        devbackend::ScriptedAnswer answer;
        QString message;
        bool offline;
    };
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    const QList<Case> cases{
        {"a stored path", devbackend::ScriptedAnswer::json(200, Json{{"url", "documents/imports/plan.pdf"}}),
         QStringLiteral("The file has no web address."), false},
        // This source passes the client's refusal on as it is (the loader's turns it into its own).
        {"a refusal", devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}}),
         QStringLiteral("The PDF could not be opened."), false},
        {"a cut connection", dropped,
         QStringLiteral("You're offline and this PDF hasn't been saved for offline viewing yet. Reconnect to the "
                        "internet to open it."),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.forgetFileUrl(document.id);
        backend->clearOverrides();
        devbackend::ScriptedAnswer answer = c.answer;
        answer.times = 0;
        backend->overrideRoute("GET", fileUrlPath(), answer);
        PdfDocumentLoad load = pdfLoad();
        const Outcome outcome = [&] {
            Outcome o;
            try {
                o.file = test::waitForTask(load.load(false));
            } catch (const DocumentFileException& failure) {
                o.message = failure.message();
                o.offline = failure.offline();
            }
            return o;
        }();
        EXPECT_FALSE(outcome.file);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.offline, c.offline);
    }
}

TEST_F(ImportedFilesTest, TwoViewsOfOneFileStartOneSave)
{
    PdfDocumentLoad first = pdfLoad();
    PdfDocumentLoad second = pdfLoad();
    auto a = first.load(false);
    auto b = second.load(false);
    const PdfFile one = test::waitForTask(std::move(a));
    const PdfFile two = test::waitForTask(std::move(b));
    // A view that asks after the first save ended opens the saved copy instead.
    const auto contentOf = [](const PdfFile& file) {
        if (file.localPath.isEmpty())
            return file.bytes;
        QFile saved(file.localPath);
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    };
    EXPECT_EQ(contentOf(one), kImportedPdf);
    EXPECT_EQ(contentOf(two), kImportedPdf);
    EXPECT_EQ(saves->started(), 1);
    EXPECT_FALSE(saves->saving(*document.fileUrl));
}

// The account ends (a sign-out) while a view's load waits for the file's address: its saves and
// their cache go with it, and the load ends saying the file did not open instead of reading them.
TEST_F(ImportedFilesTest, ALoadWhoseAccountEndedWhileItWaitedForTheAddressSaysItDidNotOpen)
{
    Completer<void> answer;
    PdfDocumentLoad load(*document.fileUrl, [&answer](bool) -> QCoro::Task<QString> {
        co_await answer.task();
        co_return QStringLiteral("http://127.0.0.1:9/never-asked.pdf");
    }, *saves);
    auto outcome = test::followTask(load.load(false));
    test::drainEvents();
    ASSERT_FALSE(outcome->done);
    saves.reset();
    cache.reset();
    answer.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->error) << "the load went on over the account's saves after they were gone";
    const auto* failure = failureAs<DocumentFileException>(outcome->error);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->message(), QStringLiteral("The PDF could not be opened."));
}

// The loader of a view, over a window whose connectivity the test sets.
class ImportedFileLoaderTest : public ImportedFilesTest
{
protected:
    void SetUp() override
    {
        ImportedFilesTest::SetUp();
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      documentServiceProvider.overrideWith(
                          [this](StateContainer&) { return std::make_unique<DocumentServiceHolder>(&service); }),
                      connectivityProvider.overrideWith([this](StateContainer&) {
                          connectivity = new test::FakeConnectivitySource;
                          return std::make_unique<ConnectivityNotifier>(std::unique_ptr<ConnectivitySource>(connectivity));
                      }),
                  });
        ImportedFileHost host;
        host.document = [this] { return std::optional<Document>(document); };
        host.shown = [this] { return shown; };
        host.resetLoad = [this](bool failed) { resets.append(failed); };
        host.initializeWebView = [this](const QString& url) { pages.append(url); };
        loader = std::make_unique<ImportedFileLoader>(*state, std::move(host));
        state->read(connectivityProvider);
        test::drainEvents();
    }

    std::optional<bool> linkOffline()
    {
        try {
            test::waitForTask(loader->pdfLink(false));
        } catch (const DocumentFileException& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("The file could not be opened."));
            return failure.offline();
        }
        return std::nullopt;
    }

    StateContainer root;
    std::unique_ptr<StateContainer> state;
    test::FakeConnectivitySource* connectivity = nullptr;
    std::unique_ptr<ImportedFileLoader> loader;
    bool shown = true;
    QList<bool> resets;
    QStringList pages;
};

TEST_F(ImportedFileLoaderTest, ARefusedLinkIsOfflineOnlyWhenTheConnectionSaysSo)
{
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}});
    refused.times = 0;
    backend->overrideRoute("GET", fileUrlPath(), refused);
    EXPECT_EQ(linkOffline(), std::optional<bool>(false));

    connectivity->change({ConnectivityResult::none});
    test::drainEvents();
    EXPECT_EQ(linkOffline(), std::optional<bool>(true));

    // A time-out is offline whatever the connectivity says.
    connectivity->change({ConnectivityResult::wifi});
    test::drainEvents();
    EXPECT_TRUE(isDocumentNetworkError(std::make_exception_ptr(
        TransportError(TransportErrorKind::Timeout, false, QStringLiteral("timed out")))));
}

TEST_F(ImportedFileLoaderTest, OnlyAWebAddressReachesTheViewAndRetryAsksAgain)
{
    test::waitForTask(loader->resolveAndLoadImportedFile());
    // A PDF loads itself: nothing was asked.
    EXPECT_EQ(fileUrlRequests(), 0);

    document.fileName = QStringLiteral("notes.txt");
    test::waitForTask(loader->resolveAndLoadImportedFile());
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages.first().startsWith(QStringLiteral("http://")));

    // The cached address would do, but a retry asks for a new one.
    test::waitForTask(loader->retryLoad());
    EXPECT_EQ(fileUrlRequests(), 2);
    EXPECT_EQ(resets, QList<bool>{false});

    // A stored path as the answer ends in the failed state.
    service.forgetFileUrl(document.id);
    backend->overrideRoute("GET", fileUrlPath(), devbackend::ScriptedAnswer::json(200, Json{{"url", "documents/imports/notes.txt"}}));
    test::waitForTask(loader->resolveAndLoadImportedFile());
    EXPECT_EQ(pages.size(), 2);
    EXPECT_EQ(resets, (QList<bool>{false, true}));

    // An answer for a view that closed meanwhile changes nothing.
    service.forgetFileUrl(document.id);
    auto late = loader->resolveAndLoadImportedFile();
    shown = false;
    test::waitForTask(std::move(late));
    EXPECT_EQ(pages.size(), 2);
    EXPECT_EQ(resets.size(), 2);
}

TEST_F(ImportedFileLoaderTest, OnlyASignedWebAddressOpensInTheSystemApp)
{
    QList<QUrl> opened;
    setWebLinkOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    EXPECT_TRUE(test::waitForTask(loader->openFileWithSystemApp()));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("http"));
    EXPECT_TRUE(opened.first().query().contains(QStringLiteral("token=")));

    // An answer that is a stored path never leaves the app.
    service.forgetFileUrl(document.id);
    backend->overrideRoute("GET", fileUrlPath(), devbackend::ScriptedAnswer::json(200, Json{{"url", "documents/imports/plan.pdf"}}));
    EXPECT_FALSE(test::waitForTask(loader->openFileWithSystemApp()));
    EXPECT_EQ(opened.size(), 1);
    setWebLinkOpener({});
}

TEST(DocumentFiles, DownloadFailuresNameTheirStatusAndConnection)
{
    struct Case
    {
        const char* name;
        std::exception_ptr error;
        QString message;
        bool offline;
    };
    const QList<Case> cases{
        {"403", std::make_exception_ptr(DownloadStatusError(403)), QStringLiteral("The file could not be downloaded (403)."), false},
        {"time-out", std::make_exception_ptr(TransportError(TransportErrorKind::Timeout, false, QStringLiteral("t"))),
         QStringLiteral("The file could not be downloaded."), true},
        {"refused", std::make_exception_ptr(TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("r"))),
         QStringLiteral("The file could not be downloaded."), true},
        {"certificate", std::make_exception_ptr(TransportError(TransportErrorKind::Tls, false, QStringLiteral("c"))),
         QStringLiteral("The file could not be downloaded."), false},
        {"other", std::make_exception_ptr(std::runtime_error("x")), QStringLiteral("The file could not be downloaded."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentFileException error = documentDownloadError(c.error);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.offline(), c.offline);
    }
}

TEST_F(ImportedFilesTest, AnEmptyDownloadIsReportedAsEmpty)
{
    backend->store().putObject(QStringLiteral("public"), QStringLiteral("empty.pdf"),
                               devbackend::StoredObject{mia.userId, QStringLiteral("application/pdf"), QByteArray(), 0});
    const QString url = backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/public/empty.pdf");
    try {
        test::waitForTask(downloadDocumentFile(transport, url));
        ADD_FAILURE() << "an empty file downloaded";
    } catch (const DocumentFileException& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("The file is empty."));
        EXPECT_FALSE(failure.offline());
    }
}

TEST(DocumentFiles, TheCodePageShowsEveryCharacterLiterally)
{
    const QString html = codeViewerHtml(QStringLiteral("a & <b> \"c\" 'd' &amp;"));
    EXPECT_TRUE(html.contains(QStringLiteral("<pre><code>a &amp; &lt;b&gt; &quot;c&quot; &#39;d&#39; &amp;amp;</code></pre>")));
    QTextDocument page;
    page.setHtml(html);
    EXPECT_EQ(page.toPlainText().trimmed(), QStringLiteral("a & <b> \"c\" 'd' &amp;"));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Code Viewer</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"UTF-8\">")));
}

} // namespace
} // namespace tolvik
