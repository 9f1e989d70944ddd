// Following a document over the stand-in.
#include "screens/document_editor/document_follow_button.h"

#include "dev_backend.h"
#include "documents/document_records.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "widgets/tasks/row/task_follow_button.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const char* const kFollowedDocId = "9d4e0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6";

class DocumentFollowButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        window.state().read(teamsUserProvider).setUserId(ada.account().userId);
        const QString token = ada.account().accessToken;
        test::showProcessTokens([token]() -> std::optional<QString> { return token; });
        team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
    }
    void TearDown() override
    {
        button.reset();
        test::drainEvents();
        test::hideProcessTokens();
    }

    Document stored(const QString& owner)
    {
        devbackend::Store& store = process.backend()->store();
        devbackend::documentRoutesWrite(store, Json{{"id", kFollowedDocId},
                                                   {"title", "Plan"},
                                                   {"content", "Body"},
                                                   {"team_id", team.toStdString()},
                                                   {"user_id", owner.toStdString()},
                                                   {"created_by", owner.toStdString()}});
        devbackend::documentRoutesIndex(store, team, QString::fromLatin1(kFollowedDocId));
        Document document;
        document.id = QString::fromLatin1(kFollowedDocId);
        document.title = QStringLiteral("Plan");
        document.teamId = team;
        document.userId = owner;
        document.createdBy = owner;
        return document;
    }
    DocumentFollowButton& show(const Document& document)
    {
        button = std::make_unique<DocumentFollowButton>(window.state(), document, &snacks.window);
        button->show();
        return *button;
    }
    QString followPath() const { return QStringLiteral("/api/v1/documents/") + kFollowedDocId + QStringLiteral("/follow"); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QString team;
    std::unique_ptr<DocumentFollowButton> button;
};

TEST_F(DocumentFollowButtonTest, TheOwnerAlwaysFollows)
{
    DocumentFollowButton& owned = show(stored(ada.account().userId));
    EXPECT_TRUE(owned.button()->isLocked());
    EXPECT_EQ(owned.button()->label(), QStringLiteral("Following: ") + DocumentFollowButton::kOwnerReason);
    test::waitForTask(owned.toggle(true, std::nullopt));
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/documents/") + kFollowedDocId + "/unfollow").isEmpty());
}

TEST_F(DocumentFollowButtonTest, FollowingMakesTheDiscussionAndPutsItInTheInbox)
{
    DocumentFollowButton& theirs = show(stored(QStringLiteral("someone-else")));
    EXPECT_EQ(theirs.button()->label(), QStringLiteral("Follow")) << "no discussion room yet";
    QCoro::Task<void> following = theirs.toggle(false, std::nullopt);
    EXPECT_TRUE(theirs.isBusy());
    EXPECT_TRUE(theirs.button()->isFollowingShown()) << "the asked state shows while it runs";
    test::waitForTask(std::move(following));
    EXPECT_FALSE(theirs.isBusy());
    ASSERT_TRUE(theirs.roomId().has_value()) << "the discussion room was made and loaded";
    EXPECT_TRUE(theirs.storedFollowing());
    EXPECT_EQ(theirs.button()->label(), QStringLiteral("Following"));
    EXPECT_FALSE(snacks.snacks->isShowing());

    test::waitForTask(theirs.toggle(true, theirs.roomId()));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/documents/") + kFollowedDocId + "/unfollow", "POST").size(), 1);
    // The seat can settle a turn after the answer (a late echo of the follow); the button shows it then.
    EXPECT_TRUE(test::pumpUntil([&] { return !theirs.storedFollowing(); }));
    EXPECT_EQ(theirs.button()->label(), QStringLiteral("Follow"));
}

TEST_F(DocumentFollowButtonTest, AFailedFollowShowsFollowAgainAfterItsMessage)
{
    DocumentFollowButton& theirs = show(stored(QStringLiteral("someone-else")));
    process.backend()->overrideRoute("POST", followPath(),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not allowed here"}}));
    test::waitForTask(theirs.toggle(false, std::nullopt));
    EXPECT_EQ(theirs.button()->label(), QStringLiteral("Follow"));
    EXPECT_TRUE(snacks.snacks->currentText().startsWith(QStringLiteral("Couldn't follow it: ")))
        << snacks.snacks->currentText().toStdString();
}

} // namespace
} // namespace tolvik
