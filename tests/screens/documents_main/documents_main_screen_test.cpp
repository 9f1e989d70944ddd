#include "screens/documents_main/documents_main_screen.h"

#include "screens/library/documents_main_views_install.h"
#include "screens/library/library_photos_view.h"
#include "screens/library/library_recordings_view.h"
#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "providers/documents/document_reads.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/features/workspace_source.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_service.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "widgets/documents/document_unavailable_view.h"
#include "widgets/feature_layout/panel_header_row.h"
#include "widgets/ui/controls/app_button.h"
#include "services/auth/process_sign_in.h"
#include "utils/time/clock.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// The documents area over the stand-in: the server's copy comes from a scripted reader (held
// back, absent or failing), the access check from the stand-in itself.
class DocumentsMainScreenTest : public ::testing::Test
{
protected:
    enum class Server { answers, holds, none, fails };

    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        mia = backend.createAccount(QStringLiteral("mia@example.com"), QStringLiteral("Mia"));
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), mia.userId);
        const test::DevBackendAccount other = backend.createAccount(QStringLiteral("ola@example.com"));
        otherTeam = backend->createTeam(QStringLiteral("Elsewhere"), QStringLiteral("company"), other.userId);
        test::showProcessTokens([this]() -> std::optional<QString> { return mia.accessToken; });
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(team)),
                      signedInUserIdProvider.overrideWithValue(std::optional<QString>(mia.userId)),
                      documentServiceProvider.overrideWith(
                          [this](StateContainer&) { return std::make_unique<DocumentServiceHolder>(&service); }),
                      allDocumentsProvider.inScope(), openDocumentsProvider.inScope(), documentProvider.inScope(),
                      libraryMainViewProvider.inScope(), navigationProvider.inScope(),
                      documentReadsProvider.inScope()});
        // The library's views, as the app's root lends them.
        installDocumentsMainViews(*state);
        state->read(documentProvider).install([this](QString id) { return serverRead(id); });
    }
    void TearDown() override
    {
        screen.reset();
        state.reset();
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    QCoro::Task<std::optional<Document>> serverRead(QString id)
    {
        ++reads;
        if (server == Server::fails)
            throw std::runtime_error("network is down");
        if (server == Server::none)
            co_return std::nullopt;
        if (server == Server::holds)
            co_await held.task();
        Document fresh = page(id, mia.userId);
        fresh.title = QStringLiteral("From the server");
        fresh.content = serverContent;
        if (serverUpdatedAt.micros() > 0)
            fresh.updatedAt = serverUpdatedAt;
        co_return fresh;
    }

    static Document page(const QString& id, const QString& owner)
    {
        Document document;
        document.id = id;
        document.title = QStringLiteral("Cached");
        document.createdBy = owner;
        return document;
    }

    // A page the stand-in holds in `teamId`.
    QString storedPage(const QString& teamId)
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        devbackend::documentRoutesWrite(backend->store(), Json{{"id", id.toStdString()},
                                                               {"title", "Stored"},
                                                               {"team_id", teamId.toStdString()},
                                                               {"created_by", "someone"}});
        return id;
    }

    void open(const QString& location)
    {
        address = location;
        if (!screen) {
            DocumentsMainScreen::Options options;
            options.location = [this] { return address; };
            options.go = [this](const QString& to) { went << to; };
            options.canPop = [] { return false; };
            options.photosAllowed = [this] { return photos; };
            options.documentContent = [](const Document& document, std::function<void()>) {
                auto* content = new QWidget;
                content->setObjectName(document.title);
                return content;
            };
            screen = std::make_unique<DocumentsMainScreen>(*state, std::move(options));
            screen->resize(1000, 700);
            screen->show();
        } else {
            screen->followLocation();
        }
        QCoreApplication::processEvents();
    }

    std::optional<QString> primary() const
    {
        const auto& panes = state->read(openDocumentsProvider).state();
        return panes.primary ? std::optional<QString>(panes.primary->document.id) : std::nullopt;
    }
    // The open ended and the screen built what followed from it.
    bool settled()
    {
        const bool ended = test::pumpUntil([this] { return !screen->isOpening() && !screen->isRetrying(); });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return ended;
    }
    QString shownTitle() const { return screen->content() ? screen->content()->objectName() : QString(); }
    AppButton* button(const QString& label) const
    {
        DocumentUnavailableView* view = screen->unavailableView();
        if (!view)
            return nullptr;
        for (AppButton* b : view->buttons())
            if (b->label() == label)
                return b;
        return nullptr;
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount mia;
    QString team;
    QString otherTeam;
    DocumentService service{process_sign_in::tokenSource(), [] { return process_sign_in::userId(); }, Clock::instance()};
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    std::unique_ptr<DocumentsMainScreen> screen;
    QString address;
    QStringList went;
    Server server = Server::answers;
    Completer<void> held;
    std::optional<QString> serverContent;
    Instant serverUpdatedAt;
    int reads = 0;
    bool photos = true;
};

TEST_F(DocumentsMainScreenTest, TheUsersOwnCachedCopyShowsBeforeTheServerAnswersAndStaysAfter)
{
    const QString id = QStringLiteral("D1");
    state->read(allDocumentsProvider).addDocumentOptimistic(page(id, mia.userId));
    server = Server::holds;
    open(QStringLiteral("/documents?id=D1"));
    ASSERT_TRUE(test::pumpUntil([this] { return reads == 1; }));
    EXPECT_EQ(primary(), id);
    EXPECT_TRUE(test::pumpUntil([this] { return shownTitle() == QStringLiteral("Cached"); }));
    EXPECT_TRUE(screen->isOpening());

    held.complete();
    ASSERT_TRUE(settled());
    EXPECT_EQ(primary(), id);
    EXPECT_EQ(screen->unavailableView(), nullptr);
    EXPECT_EQ(state->read(navigationProvider).state().activeFeature, QStringLiteral("documents"));

    // Rebuilds, and another page opened while the address still names D1, reopen nothing.
    state->read(openDocumentsProvider).open(page(QStringLiteral("E"), mia.userId));
    open(QStringLiteral("/documents?id=D1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(primary(), QStringLiteral("E"));
    EXPECT_EQ(reads, 1);
}

// The own copy shown at once is the list's, which may be older than the server's (a save that
// landed since, someone else's edit): the server's answer replaces it on the page left open.
TEST_F(DocumentsMainScreenTest, TheServersNewerCopyReplacesTheOwnCachedOneShownWhileItCame)
{
    const QString id = QStringLiteral("D1");
    Document cached = page(id, mia.userId);
    cached.content = QStringLiteral("# On-call runbook\n");
    cached.updatedAt = Instant::fromSeconds(1000);
    state->read(allDocumentsProvider).addDocumentOptimistic(cached);
    server = Server::holds;
    serverContent = QStringLiteral("# On-call runbook\n\nTyped on the train.");
    serverUpdatedAt = Instant::fromSeconds(2000);
    open(QStringLiteral("/documents?id=D1"));
    ASSERT_TRUE(test::pumpUntil([this] { return reads == 1 && primary() == QStringLiteral("D1"); }));

    held.complete();
    ASSERT_TRUE(settled());
    const auto& panes = state->read(openDocumentsProvider).state();
    ASSERT_TRUE(panes.primary);
    EXPECT_EQ(panes.primary->document.id, id);
    EXPECT_EQ(panes.primary->document.content, serverContent) << "the page still holds the list's older copy";
    EXPECT_EQ(panes.primary->document.title, QStringLiteral("From the server"));
}

TEST_F(DocumentsMainScreenTest, NoReadRightShowsYouNeedAccessEvenWithACachedCopy)
{
    const QString id = storedPage(otherTeam);
    state->read(allDocumentsProvider).addDocumentOptimistic(page(id, QStringLiteral("someone")));
    server = Server::none;
    open(QStringLiteral("/documents?id=") + id);
    ASSERT_TRUE(settled());
    ASSERT_NE(screen->unavailableView(), nullptr);
    EXPECT_EQ(screen->unavailableReason(), DocumentUnavailableReason::noAccess);
    EXPECT_EQ(DocumentUnavailableView::titleFor(*screen->unavailableReason()), QStringLiteral("You need access"));
    EXPECT_EQ(primary(), std::nullopt);
    EXPECT_EQ(button(QStringLiteral("Try again")), nullptr);
}

TEST_F(DocumentsMainScreenTest, AnUnknownDocumentIsNotFoundAndGoToDocumentsLeavesTheView)
{
    server = Server::none;
    open(QStringLiteral("/documents?id=") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_TRUE(settled());
    ASSERT_EQ(screen->unavailableReason(), DocumentUnavailableReason::missing);
    AppButton* documents = button(QStringLiteral("Go to Documents"));
    ASSERT_NE(documents, nullptr);
    documents->activate();
    EXPECT_EQ(went, QStringList{QStringLiteral("/documents")});
    open(QStringLiteral("/documents"));
    EXPECT_TRUE(test::pumpUntil([this] { return screen->unavailableView() == nullptr; }));
}

TEST_F(DocumentsMainScreenTest, ANetworkFailureShowsAnyCachedCopyElseTryAgain)
{
    server = Server::fails;
    // Someone else's cached copy is still better than nothing.
    state->read(allDocumentsProvider).addDocumentOptimistic(page(QStringLiteral("theirs"), QStringLiteral("ola")));
    open(QStringLiteral("/documents?id=theirs"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(primary(), QStringLiteral("theirs"));
    EXPECT_EQ(screen->unavailableView(), nullptr);

    open(QStringLiteral("/documents?id=nowhere"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(screen->unavailableReason(), DocumentUnavailableReason::unreachable);
    EXPECT_EQ(primary(), QStringLiteral("theirs"));
    EXPECT_EQ(DocumentUnavailableView::titleFor(*screen->unavailableReason()),
              QStringLiteral("Couldn't open this document"));

    // Try again is busy while it runs; once the server answers, the document opens.
    server = Server::holds;
    AppButton* retry = button(QStringLiteral("Try again"));
    ASSERT_NE(retry, nullptr);
    retry->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return screen->isRetrying(); }));
    QCoreApplication::processEvents();
    ASSERT_NE(button(QStringLiteral("Try again")), nullptr);
    EXPECT_TRUE(button(QStringLiteral("Try again"))->isLoading());
    held.complete();
    ASSERT_TRUE(settled());
    EXPECT_EQ(primary(), QStringLiteral("nowhere"));
    EXPECT_TRUE(test::pumpUntil([this] { return screen->unavailableView() == nullptr; }));
}

TEST_F(DocumentsMainScreenTest, TaskAddressesGoToTheTaskAndChangeNoPane)
{
    state->read(openDocumentsProvider).open(page(QStringLiteral("kept"), mia.userId));
    for (const char* location : {"/documents?id=task-T1", "/documents/task-T2"}) {
        open(QString::fromLatin1(location));
        ASSERT_TRUE(settled());
    }
    EXPECT_EQ(went, (QStringList{QStringLiteral("/tasks/T1"), QStringLiteral("/tasks/T2")}));
    EXPECT_EQ(primary(), QStringLiteral("kept"));

    open(QStringLiteral("/documents/other"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(went.size(), 2);
    EXPECT_EQ(reads, 0);
}

TEST_F(DocumentsMainScreenTest, AnAddressNamingTheActiveDocumentAsksForNothing)
{
    state->read(openDocumentsProvider).open(page(QStringLiteral("D"), mia.userId));
    open(QStringLiteral("/documents?id=D"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(shownTitle(), QStringLiteral("Cached"));
}

TEST_F(DocumentsMainScreenTest, HeaderFollowsTheMainViewAndTheWindowWidth)
{
    open(QStringLiteral("/documents"));
    auto& mainView = state->read(libraryMainViewProvider);
    auto shown = [this] {
        QCoreApplication::processEvents();
        return screen->headerTitle();
    };
    EXPECT_EQ(shown(), QString());

    mainView.setState(LibraryMainView::import_);
    EXPECT_EQ(shown(), QStringLiteral("Import Document"));
    EXPECT_NE(screen->importView(), nullptr);
    ASSERT_EQ(screen->headerActions().size(), 1);
    dynamic_cast<AppInteraction*>(screen->headerActions().first())->activate();
    EXPECT_EQ(mainView.state(), std::nullopt);

    mainView.setState(LibraryMainView::recordings);
    EXPECT_EQ(shown(), QStringLiteral("Recordings"));
    EXPECT_NE(screen->findChild<LibraryRecordingsView*>(), nullptr) << "the library's view shows";
    mainView.setState(LibraryMainView::photos);
    EXPECT_EQ(shown(), QStringLiteral("Photos"));
    EXPECT_NE(screen->findChild<LibraryPhotosView*>(), nullptr);
    EXPECT_TRUE(screen->headerActions().isEmpty());

    // Photos not allowed: the documents' header and content.
    photos = false;
    mainView.setState(std::nullopt);
    mainView.setState(LibraryMainView::photos);
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(screen->importView(), nullptr);

    screen->resize(600, 700);
    EXPECT_EQ(shown(), QStringLiteral("Library"));
}

} // namespace
} // namespace tolvik
