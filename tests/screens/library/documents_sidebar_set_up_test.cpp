#include "screens/library/documents_secondary_sidebar.h"

#include "dev_backend.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_tree_data.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/session/account_session_provider.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada has the empty workspace Acme open, against the stand-in backend.
class DocumentsSidebarSetUpTest : public ::testing::Test
{
protected:
    DocumentsSidebarSetUpTest()
    {
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        twin.signIn(ada);
        state().read(teamsUserProvider).setUserId(ada.account().userId);
        test::waitForTask(state().read(myTeamsProvider).refreshTeams());
        test::waitForTask(state().read(workspaceProvider).switchWorkspace(acme));
        EXPECT_TRUE(test::pumpUntil([&] { return state().read(activeWorkspaceTeamIdProvider).state() == acme; }));
    }
    ~DocumentsSidebarSetUpTest() override
    {
        delete sidebar;
        twin.signOut();
    }
    StateContainer& state() { return twin.state(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow twin{process};
    test::SnackWindow window{1000, 800};
    QString acme;
    DocumentsSecondarySidebar* sidebar = nullptr;
};

TEST_F(DocumentsSidebarSetUpTest, AFailedSetUpSaysSoAndTheButtonWorksAgain)
{
    sidebar = new DocumentsSecondarySidebar(state(), &window.window);
    sidebar->setGeometry(0, 0, 300, 800);
    sidebar->show();
    ASSERT_TRUE(test::pumpUntil(
        [&] { return sidebar->messageText() == QString::fromLatin1(DocumentsSecondarySidebar::kNoFunctionsText); }));
    AppButton* setUp = sidebar->setUpButton();
    ASSERT_FALSE(setUp->isHidden());

    process.backend().stop();
    setUp->activate();
    EXPECT_TRUE(setUp->spinnerShown());
    EXPECT_FALSE(setUp->isInteractive()) << "one set-up at a time";
    // The request's retries wait on the process clock.
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(1000);
        return window.snacks->currentText() == QStringLiteral("Couldn't set up the Library");
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return setUp->isInteractive(); })) << "usable again once the request ended";
    EXPECT_FALSE(setUp->isHidden());

    process.backend().startAgain();
    setUp->activate();
    // The starting collections land in the wiki's root, which no longer asks to be set up.
    const auto rootTitles = [&] {
        QStringList titles;
        const TreeLevel* root =
            state().read(libraryTreeProvider).state().levels.find(library_keys::rootLevelKey(LibraryLens::wiki));
        if (root)
            for (const LibraryNodeRef& node : root->items)
                if (const auto* doc = node.as<LibraryDocNode>())
                    titles << doc->title;
        titles.sort();
        return titles;
    };
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(1000);
        return !rootTitles().isEmpty();
    })) << window.snacks->currentText().toStdString();
    EXPECT_EQ(rootTitles(), (QStringList{"Company", "Processes", "Projects"}));
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->messageText().isEmpty(); }));
    EXPECT_TRUE(setUp->isHidden());
}

TEST_F(DocumentsSidebarSetUpTest, ALibraryFirstReadWhileTheBackendIsAwaySaysSoAndFillsOnTheReconnect)
{
    AccountSession& session = *sessionOf(state());
    session.inboxRouter().startForCurrentUser();
    ASSERT_TRUE(test::pumpUntil([&] { return session.gateway().isConnected(); }));
    process.backend().stop();
    sidebar = new DocumentsSecondarySidebar(state(), &window.window);
    sidebar->setGeometry(0, 0, 300, 800);
    sidebar->show();
    const auto showsOffline = [&] {
        const auto* page = sidebar->findChild<AppEmptyState*>(QStringLiteral("notLoadedOffline"));
        return page && !page->isHidden();
    };
    const auto spendUntil = [&](const std::function<bool()>& done) {
        for (int spent = 0; !done() && spent < 60000; spent += 250) {
            process.clock().advanceMs(250);
            test::pumpUntil(done, 200);
        }
        return done();
    };
    ASSERT_TRUE(spendUntil([&] { return showsOffline(); }))
        << "not an empty Library: " << sidebar->messageText().toStdString();
    EXPECT_TRUE(sidebar->messageText().isEmpty());
    EXPECT_TRUE(sidebar->setUpButton()->isHidden()) << "nothing is known to set up yet";

    process.backend().startAgain();
    // Only now is the workspace's empty Library known, and its set-up offered.
    ASSERT_TRUE(spendUntil([&] {
        return sidebar->messageText() == QString::fromLatin1(DocumentsSecondarySidebar::kNoFunctionsText);
    })) << "the reconnect reads the Library by itself";
    EXPECT_FALSE(showsOffline());
    EXPECT_FALSE(sidebar->setUpButton()->isHidden());
}

} // namespace
} // namespace tolvik
