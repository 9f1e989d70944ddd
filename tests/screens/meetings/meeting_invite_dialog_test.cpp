#include "screens/meetings/meeting_invite_dialog.h"

#include "providers/teams/workspace_people_search.h"
#include "services/meetings/scheduled_call_service.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/ui/controls/app_button.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

User inviteUserRecord(const char* id, const char* name, const char* email)
{
    User user;
    user.id = QLatin1String(id);
    user.displayName = QLatin1String(name);
    user.email = QLatin1String(email);
    return user;
}

class MeetingInviteDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setClipboardWriter([this](const QString& text) {
            clipboard.append(text);
            return true;
        });
        MeetingInvitePorts ports;
        ports.search = [this](WorkspacePeopleSearch& search, const QString& query) {
            search.search(
                query,
                [this](QString) -> QCoro::Task<QList<User>> { co_return found; },
                QStringLiteral("scope"));
        };
        ports.inviteByEmail = [this](QString address) {
            emailed.append(address);
            return emailAnswer.task();
        };
        ports.inviteUser = [this](QString userId, QString message) {
            invited.append({userId, message});
            return userAnswer.task();
        };
        ports.accountCheck = [this]() -> std::function<bool()> {
            return [this] { return sameAccount; };
        };
        ports.notice = [this](const QString& text, qint64) { notices.append(text); };
        ports.scheduler = &clock;
        dialog = std::make_unique<MeetingInviteDialog>(QStringLiteral("m1"), QStringLiteral("https://x/join/abc"),
                                                       QStringLiteral("Review"), ports);
    }
    void TearDown() override { setClipboardWriter({}); }
    void type(const QString& text)
    {
        dialog->searchField()->setText(text);
        clock.advanceMs(300);
    }

    test::FakeClock clock;
    QList<User> found;
    QStringList emailed;
    QList<QPair<QString, QString>> invited;
    QStringList notices;
    QStringList clipboard;
    bool sameAccount = true;
    Completer<void> emailAnswer;
    Completer<MeetingInviteSend> userAnswer;
    std::unique_ptr<MeetingInviteDialog> dialog;
};

TEST_F(MeetingInviteDialogTest, ANewAddressIsOfferedEmailedAndConfirmedInLowerCase)
{
    type(QStringLiteral("  ANA@X.IO "));
    EXPECT_EQ(dialog->emailRowTitle(), std::optional<QString>(QStringLiteral("Send invite link to ana@x.io")));
    auto sending = dialog->inviteByEmail(*dialog->typedEmail());
    auto again = dialog->inviteByEmail(*dialog->typedEmail()); // one at a time
    test::waitForTask(std::move(again));
    emailAnswer.complete();
    test::waitForTask(std::move(sending));
    EXPECT_EQ(emailed, QStringList{"ana@x.io"});
    EXPECT_EQ(notices, QStringList{"Invite link emailed to ana@x.io"});
    EXPECT_EQ(dialog->emailRowTitle(), std::optional<QString>(QStringLiteral("Invite link emailed to ana@x.io")));

    // An address a found person has gives that person's row instead.
    found = {inviteUserRecord("u1", "Bo", "Bo@Y.io")};
    type(QStringLiteral("bo@y.io"));
    EXPECT_EQ(dialog->typedEmail(), std::nullopt);
    EXPECT_EQ(dialog->visibleResults().size(), 1);
}

TEST_F(MeetingInviteDialogTest, AFailedEmailLeavesTheAddressUnmarked)
{
    type(QStringLiteral("cy@z.io"));
    auto sending = dialog->inviteByEmail(QStringLiteral("cy@z.io"));
    emailAnswer.fail(CommandRefusal(BackendError::of(std::nullopt, QString(), QStringLiteral("Failed to send invite"))));
    test::waitForTask(std::move(sending));
    EXPECT_EQ(notices, QStringList{"Failed to send invite: Failed to send invite"});
    EXPECT_TRUE(dialog->emailedAddresses().isEmpty());
}

TEST_F(MeetingInviteDialogTest, InviteShowsSentAtOnceAndAFailureTurnsItBack)
{
    found = {inviteUserRecord("u1", "Bo Chen", "bo@y.io")};
    type(QStringLiteral("bo"));
    auto inviting = dialog->inviteUser(dialog->visibleResults().first());
    EXPECT_TRUE(dialog->invitedIds().contains(QStringLiteral("u1")));
    ASSERT_EQ(invited.size(), 1);
    EXPECT_EQ(invited[0].second, QStringLiteral("You're invited to \"Review\"!\n\nJoin here: https://x/join/abc"));
    userAnswer.fail(std::runtime_error("Failed to create chat room: offline"));
    test::waitForTask(std::move(inviting));
    EXPECT_FALSE(dialog->invitedIds().contains(QStringLiteral("u1")));
    EXPECT_EQ(notices, QStringList{"Failed to invite: Failed to create chat room: offline"});

    // After an account switch nothing is told and the mark stays.
    userAnswer = Completer<MeetingInviteSend>();
    auto switched = dialog->inviteUser(dialog->visibleResults().first());
    sameAccount = false;
    userAnswer.fail(std::runtime_error("gone"));
    test::waitForTask(std::move(switched));
    EXPECT_TRUE(dialog->invitedIds().contains(QStringLiteral("u1")));
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(MeetingInviteDialogTest, CopiedLastsTwoSecondsFromTheFirstCopy)
{
    dialog->copyLink();
    EXPECT_EQ(clipboard, QStringList{"https://x/join/abc"});
    EXPECT_EQ(dialog->copyButton()->label(), QStringLiteral("Copied"));
    clock.advanceMs(1500);
    dialog->copyLink();
    clock.advanceMs(600);
    EXPECT_FALSE(dialog->copied());
    EXPECT_EQ(dialog->copyButton()->label(), QStringLiteral("Copy"));
}

} // namespace
} // namespace tolvik
