#include "widgets/access/access_row_tile.h"
#include "screens/teams/group_access_card.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QTest>

#include <deque>

namespace tolvik {
namespace {

TeamMember groupCardPerson(const QString& id, TeamMemberRole role, std::optional<QString> title = std::nullopt)
{
    TeamMember person;
    person.userId = id;
    person.teamId = QStringLiteral("g-sales");
    person.displayName = id;
    person.role = role;
    person.title = std::move(title);
    return person;
}

class GroupAccessCardTest : public ::testing::Test
{
protected:
    GroupAccessCardInputs inputs()
    {
        GroupAccessCardInputs made;
        made.workspaceId = QStringLiteral("w");
        made.group.id = QStringLiteral("g-sales");
        made.group.name = QStringLiteral("Sales");
        made.people = {groupCardPerson(QStringLiteral("Olga"), TeamMemberRole::owner),
                       groupCardPerson(QStringLiteral("Ana"), TeamMemberRole::admin),
                       groupCardPerson(QStringLiteral("Ben"), TeamMemberRole::member, QStringLiteral("Seller")),
                       groupCardPerson(QStringLiteral("Cy"), TeamMemberRole::member),
                       groupCardPerson(QStringLiteral("Gus"), TeamMemberRole::guest)};
        made.standing.insert(QStringLiteral("Cy"), GroupPersonStanding{{}, {QStringLiteral("Outbound")}});
        made.myUserId = QStringLiteral("Ana");
        made.mayManage = true;
        made.workspacePeople = made.people;
        made.workspacePeople << groupCardPerson(QStringLiteral("Dee"), TeamMemberRole::member, QStringLiteral("Designer"))
                             << groupCardPerson(QStringLiteral("Eve"), TeamMemberRole::guest);
        return made;
    }
    GroupAccessWrites writes()
    {
        GroupAccessWrites made;
        made.remove = [this](QString userId, QString, GroupStanding prior) -> QCoro::Task<bool> {
            calls << QStringLiteral("remove ") + userId;
            priors << prior;
            return next();
        };
        made.setLead = [this](QString userId, QString, bool lead, GroupStanding prior) -> QCoro::Task<bool> {
            calls << QStringLiteral("lead ") + userId + (lead ? QStringLiteral(" on") : QStringLiteral(" off"));
            priors << prior;
            return next();
        };
        made.add = [this](QString userId, QString, bool share) -> QCoro::Task<bool> {
            calls << QStringLiteral("add ") + userId + (share ? QStringLiteral(" sharing") : QString());
            return next();
        };
        made.move = [this](QString userId, QString, GroupRef to, GroupStanding) -> QCoro::Task<bool> {
            calls << QStringLiteral("move ") + userId + QStringLiteral(" to ") + to.id;
            return next();
        };
        made.pickTarget = [](QWidget*, Team, QList<Team>, QString) -> QCoro::Task<std::optional<Team>> {
            Team to;
            to.id = QStringLiteral("g-ops");
            to.name = QStringLiteral("Ops");
            co_return to;
        };
        return made;
    }
    // Each write waits on a completer of its own, answered by the test.
    QCoro::Task<bool> next()
    {
        answers.emplace_back();
        return answers.back().task();
    }
    QStringList shownIds(const GroupAccessCard& card, const QString& section) const
    {
        QStringList ids;
        for (const AccessSection& s : card.card()->config().sections) {
            if (s.key == section)
                for (const AccessRow& row : s.rows)
                    ids << row.id;
        }
        return ids;
    }
    std::optional<AccessRow> row(const GroupAccessCard& card, const QString& id) const
    {
        for (const AccessSection& s : card.card()->config().sections)
            for (const AccessRow& r : s.rows)
                if (r.id == id)
                    return r;
        return std::nullopt;
    }

    test::FakeClock clock;
    test::SnackWindow window{900, 700};
    QStringList calls;
    QList<GroupStanding> priors;
    std::deque<Completer<bool>> answers;
};

TEST_F(GroupAccessCardTest, SectionsAndWhatEachRowOffers)
{
    GroupAccessCard card(inputs(), writes(), &window.window);
    EXPECT_EQ(shownIds(card, QStringLiteral("leads")), (QStringList{QStringLiteral("Olga"), QStringLiteral("Ana")}));
    EXPECT_EQ(shownIds(card, QStringLiteral("members")), (QStringList{QStringLiteral("Ben"), QStringLiteral("Cy")}));
    EXPECT_EQ(shownIds(card, QStringLiteral("guests")), (QStringList{QStringLiteral("Gus")}));
    struct Offer
    {
        const char* id;
        bool level;
        bool remove;
        bool move;
    };
    for (const Offer& offer : {Offer{"Olga", false, false, true}, Offer{"Ana", true, false, true},
                               Offer{"Ben", true, true, true}, Offer{"Cy", true, false, false},
                               Offer{"Gus", false, false, false}}) {
        SCOPED_TRACE(offer.id);
        const std::optional<AccessRow> r = row(card, QString::fromLatin1(offer.id));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->canChangeLevel, offer.level);
        const bool move = static_cast<bool>(card.card()->config().menuExtrasFor(*r));
        EXPECT_EQ(move, offer.move);
        // "Remove access" is in the level menu, which a fixed pill does not open.
        EXPECT_EQ(r->canRemove && (r->canChangeLevel || move), offer.remove);
    }
    EXPECT_EQ(row(card, QStringLiteral("Cy"))->detail, QStringLiteral("via Outbound"));
    EXPECT_EQ(row(card, QStringLiteral("Ben"))->detail, QStringLiteral("Seller"));

    // Someone who may not manage gets fixed pills and no menus.
    GroupAccessCardInputs viewer = inputs();
    viewer.mayManage = false;
    card.setInputs(viewer);
    for (const AccessRow& r : card.card()->config().sections[1].rows) {
        EXPECT_FALSE(r.canChangeLevel || r.canRemove) << r.id.toStdString();
        EXPECT_FALSE(card.card()->config().menuExtrasFor(r)) << r.id.toStdString();
    }
    EXPECT_FALSE(card.card()->config().canAdd);
}

// A removed person goes at once; a refusal brings them back with the text in the notice (with
// Retry) and on the row, and Retry writes again.
TEST_F(GroupAccessCardTest, ARefusedRemoveComesBackWithRetry)
{
    GroupAccessCard card(inputs(), writes(), &window.window);
    auto removing = card.card()->removeRow(*row(card, QStringLiteral("Ben")));
    EXPECT_FALSE(shownIds(card, QStringLiteral("members")).contains(QStringLiteral("Ben")));
    ASSERT_EQ(answers.size(), 1u);
    answers[0].complete(false);
    test::waitForTask(std::move(removing));
    EXPECT_TRUE(shownIds(card, QStringLiteral("members")).contains(QStringLiteral("Ben")));
    EXPECT_EQ(card.card()->error(QStringLiteral("Ben")), QStringLiteral("Couldn't remove them"));
    ASSERT_TRUE(test::pumpUntil([&] {
        clock.advanceMs(100);
        return window.snacks->isShowing();
    }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Couldn't remove them"));
    auto* retry = window.snacks->currentBar()->findChild<QWidget*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 2; }));
    EXPECT_FALSE(shownIds(card, QStringLiteral("members")).contains(QStringLiteral("Ben")));
    answers[1].complete(true);
    test::drainEvents();
    EXPECT_FALSE(shownIds(card, QStringLiteral("members")).contains(QStringLiteral("Ben")));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("remove Ben"), QStringLiteral("remove Ben")}));

    // The server's list without Ben settles the local entry.
    GroupAccessCardInputs after = inputs();
    after.people.removeAt(2);
    card.setInputs(after);
    EXPECT_TRUE(card.local().isEmpty());
}

// Someone held only through a group beneath is made a lead with that standing, so its undo
// takes the direct seat away instead of making them a member.
TEST_F(GroupAccessCardTest, ALeadHeldBeneathIsWrittenWithItsStanding)
{
    GroupAccessCard card(inputs(), writes(), &window.window);
    auto setting = card.card()->setLevel(*row(card, QStringLiteral("Cy")), AccessLevel::Manager);
    EXPECT_TRUE(shownIds(card, QStringLiteral("leads")).contains(QStringLiteral("Cy")));
    answers[0].complete(true);
    test::waitForTask(std::move(setting));
    ASSERT_EQ(priors.size(), 1);
    EXPECT_EQ(priors[0], (GroupStanding{true, false}));
    EXPECT_EQ(calls, QStringList{QStringLiteral("lead Cy on")});
    EXPECT_TRUE(shownIds(card, QStringLiteral("leads")).contains(QStringLiteral("Cy")));
    // An Undo first forgets the card's own entry.
    card.forget(QStringLiteral("Cy"));
    EXPECT_TRUE(shownIds(card, QStringLiteral("members")).contains(QStringLiteral("Cy")));
}

TEST_F(GroupAccessCardTest, SearchAddAndShareHistory)
{
    GroupAccessCard card(inputs(), writes(), &window.window);
    const QList<AccessCandidate> everyone = test::waitForTask(card.candidates(QStringLiteral("  ")));
    ASSERT_EQ(everyone.size(), 2);
    EXPECT_EQ(everyone[0].id, QStringLiteral("Dee"));
    EXPECT_EQ(everyone[1].note, QStringLiteral("In the group's chat, as a guest"));
    const QList<AccessCandidate> byTitle = test::waitForTask(card.candidates(QStringLiteral("DESIGN")));
    ASSERT_EQ(byTitle.size(), 1);
    EXPECT_EQ(byTitle[0].id, QStringLiteral("Dee"));

    // Without the feature no switch is offered and nothing is shared.
    EXPECT_FALSE(card.card()->config().addControls);
    auto adding = card.add(everyone[1], AccessLevel::Member);
    EXPECT_TRUE(shownIds(card, QStringLiteral("guests")).contains(QStringLiteral("Eve")));
    answers[0].complete(true);
    test::waitForTask(std::move(adding));
    EXPECT_EQ(calls.last(), QStringLiteral("add Eve"));

    GroupAccessCardInputs sharing = inputs();
    sharing.shareHistorySwitch = [](bool, std::function<void(bool)> set) -> QWidget* {
        set(true);
        return new QWidget;
    };
    card.setInputs(sharing);
    ASSERT_TRUE(card.card()->config().addControls);
    EXPECT_EQ(card.card()->config().addControls({}), nullptr);
    delete card.card()->config().addControls(everyone);
    auto sharedAdd = card.add(everyone[0], AccessLevel::Member);
    answers[1].complete(true);
    test::waitForTask(std::move(sharedAdd));
    EXPECT_EQ(calls.last(), QStringLiteral("add Dee sharing"));
    // The next list with Dee drops the local entry; the row is the server's.
    sharing.people << groupCardPerson(QStringLiteral("Dee"), TeamMemberRole::member, QStringLiteral("Lead designer"));
    card.setInputs(sharing);
    EXPECT_TRUE(card.local().added.size() == 1 && card.local().added[0].userId == QStringLiteral("Eve"));
    EXPECT_EQ(row(card, QStringLiteral("Dee"))->detail, QStringLiteral("Lead designer"));
}

TEST_F(GroupAccessCardTest, AMoveHidesThePersonAndAFailureBringsThemBack)
{
    GroupAccessCard card(inputs(), writes(), &window.window);
    auto moving = card.move(*row(card, QStringLiteral("Ben")));
    ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 1; }));
    EXPECT_FALSE(shownIds(card, QStringLiteral("members")).contains(QStringLiteral("Ben")));
    answers[0].complete(false);
    test::waitForTask(std::move(moving));
    EXPECT_TRUE(shownIds(card, QStringLiteral("members")).contains(QStringLiteral("Ben")));
    EXPECT_EQ(calls, QStringList{QStringLiteral("move Ben to g-ops")});
    ASSERT_TRUE(test::pumpUntil([&] {
        clock.advanceMs(100);
        return window.snacks->isShowing();
    }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Couldn't move them"));
}

} // namespace
} // namespace tolvik
