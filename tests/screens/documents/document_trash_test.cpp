#include "screens/documents/document_trash.h"

#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_service.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "services/auth/process_sign_in.h"
#include "utils/time/clock.h"

#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class DocumentTrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        mia = backend.createAccount(QStringLiteral("mia@example.com"), QStringLiteral("Mia"));
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), mia.userId);
        test::showProcessTokens([this]() -> std::optional<QString> { return mia.accessToken; });
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(team)),
                      documentServiceProvider.overrideWith(
                          [this](StateContainer&) { return std::make_unique<DocumentServiceHolder>(&service); }),
                      allDocumentsProvider.inScope(), documentCreationStateProvider.inScope(),
                      openDocumentsProvider.inScope(), documentActionsProvider.inScope()});
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        snacks = new SnackBarHost(new OverlayHost(window.get()));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        state.reset();
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    // A page the stand-in holds (or, with `stored` false, one it no longer has), listed here.
    Document listedPage(bool stored)
    {
        Document page;
        page.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        page.title = QStringLiteral("Plan");
        page.teamId = team;
        page.createdBy = mia.userId;
        if (stored) {
            devbackend::documentRoutesWrite(backend->store(), Json{{"id", page.id.toStdString()},
                                                                   {"title", "Plan"},
                                                                   {"team_id", team.toStdString()},
                                                                   {"created_by", mia.userId.toStdString()}});
            devbackend::documentRoutesIndex(backend->store(), team, page.id);
        }
        state->read(allDocumentsProvider).addDocumentOptimistic(page);
        return page;
    }
    bool listed(const QString& id)
    {
        for (const Document& d : state->read(allDocumentsProvider).state().allDocuments)
            if (d.id == id)
                return true;
        return false;
    }
    QPushButton* action() const
    {
        QWidget* bar = snacks->currentBar();
        return bar ? bar->findChild<QPushButton*>(QStringLiteral("snackBarAction")) : nullptr;
    }
    bool trash(const Document& page)
    {
        return test::waitForTask(trashDocumentWithUndo(snacks, state->read(documentActionsProvider), page));
    }
    void press()
    {
        QPushButton* button = action();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount mia;
    QString team;
    DocumentService service{process_sign_in::tokenSource(), [] { return process_sign_in::userId(); }, Clock::instance()};
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    std::unique_ptr<QWidget> window;
    SnackBarHost* snacks = nullptr;
};

TEST_F(DocumentTrashTest, APageTheServerNoLongerHasCountsAsTrashed)
{
    const Document page = listedPage(false);
    EXPECT_TRUE(trash(page));
    EXPECT_FALSE(listed(page.id));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Document moved to trash"));
    ASSERT_NE(action(), nullptr);
    EXPECT_EQ(action()->text(), QStringLiteral("Undo"));
    clock.advanceMs(9999);
    EXPECT_TRUE(snacks->isShowing());
    clock.advanceMs(1);
    EXPECT_FALSE(snacks->isShowing());
}

TEST_F(DocumentTrashTest, ARefusalKeepsThePageAndSaysWhoMayDeleteIt)
{
    const Document page = listedPage(true);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/documents/") + page.id + QStringLiteral("/trash"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not yours"}}));
    EXPECT_FALSE(trash(page));
    EXPECT_TRUE(listed(page.id));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Only the owner or someone with edit access can delete this document."));
    EXPECT_EQ(action(), nullptr);
    clock.advanceMs(4000);
    EXPECT_FALSE(snacks->isShowing());
}

TEST_F(DocumentTrashTest, AFailedUndoOffersRetryUntilTheRestoreWorks)
{
    const Document page = listedPage(true);
    ASSERT_TRUE(trash(page));
    ASSERT_FALSE(listed(page.id));
    const QString restore = QStringLiteral("/api/v1/documents/") + page.id + QStringLiteral("/restore");
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(422, Json{{"detail", "busy"}});
    refused.times = 2;
    backend->overrideRoute("POST", restore, refused);

    // Undo, then Retry, fail; the next Retry restores it into the list (its page stays closed).
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        press();
        EXPECT_TRUE(test::pumpUntil([&] { return backend->requestsTo(restore).size() == attempt; }));
        clock.advanceMs(snacks->exitGapMs());
        EXPECT_TRUE(test::pumpUntil([&] { return attempt == 3 ? listed(page.id) : snacks->currentText() == QStringLiteral("Failed to restore document"); }));
        if (attempt < 3) {
            ASSERT_NE(action(), nullptr);
            EXPECT_EQ(action()->text(), QStringLiteral("Retry"));
        }
    }
    EXPECT_TRUE(listed(page.id));
    EXPECT_FALSE(state->read(openDocumentsProvider).find(page.id));
}

} // namespace
} // namespace tolvik
