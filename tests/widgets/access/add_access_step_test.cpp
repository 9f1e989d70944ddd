#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/access/access_candidate_tile.h"
#include "widgets/access/add_access_step.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QTest>

#include <stdexcept>

namespace tolvik {

namespace {

AccessCandidate addStepCandidate(const QString& id, AccessLevel level = AccessLevel::Member, bool group = false)
{
    AccessCandidate candidate;
    candidate.id = id;
    candidate.name = id.toUpper();
    candidate.level = level;
    candidate.isGroup = group;
    return candidate;
}

// The step with a recording search over a fixed roster.
class AddAccessStepTest : public ::testing::Test
{
protected:
    AddAccessStepConfig config()
    {
        AddAccessStepConfig made;
        made.subjectName = QStringLiteral("Launch");
        made.levelOptions = shareResourceOptions(ResourceType::Task);
        made.search = [this](QString query) -> QCoro::Task<QList<AccessCandidate>> {
            queries.append(query);
            ++running;
            while (holdSearch)
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            --running;
            co_return roster;
        };
        made.onPick = [this](AccessCandidate candidate) -> QCoro::Task<void> {
            picks.append(candidate.id);
            ++running;
            while (holdPick)
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            --running;
            if (failPick)
                throw std::runtime_error("Bad state: Not allowed");
        };
        return made;
    }
    QStringList ids(const QList<AccessCandidate>& candidates)
    {
        QStringList out;
        for (const AccessCandidate& candidate : candidates)
            out.append(candidate.id);
        return out;
    }

    QList<AccessCandidate> roster{addStepCandidate(QStringLiteral("ana")), addStepCandidate(QStringLiteral("bo"))};
    QStringList queries;
    QStringList picks;
    bool holdSearch = false;
    bool holdPick = false;
    bool failPick = false;
    // Searches and picks still waiting read this fixture: they end before it goes.
    int running = 0;
    void TearDown() override
    {
        holdSearch = false;
        holdPick = false;
        EXPECT_TRUE(test::pumpUntil([this] { return running == 0; }));
    }
};

TEST_F(AddAccessStepTest, TypingQuicklySearchesOnce200msAfterTheLastKey)
{
    AddAccessStepConfig made = config();
    made.suggestions = QList<AccessCandidate>{addStepCandidate(QStringLiteral("cy"))};
    test::FakeClock clock;
    AddAccessStep step(made);
    EXPECT_TRUE(queries.isEmpty()); // suggestions: no search for the empty query
    step.setQuery(QStringLiteral("b"));
    clock.advanceMs(150);
    step.setQuery(QStringLiteral("bo"));
    clock.advanceMs(150);
    step.setQuery(QStringLiteral("bo "));
    clock.advanceMs(199);
    EXPECT_TRUE(queries.isEmpty());
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return !step.isSearching(); }));
    EXPECT_EQ(queries, (QStringList{QStringLiteral("bo")}));
    EXPECT_EQ(ids(step.listed()), (QStringList{QStringLiteral("ana"), QStringLiteral("bo")}));
}

TEST_F(AddAccessStepTest, ClearingTheQueryShowsSuggestionsAndAnOvertakenSearchNeverLands)
{
    AddAccessStepConfig made = config();
    made.suggestions = QList<AccessCandidate>{addStepCandidate(QStringLiteral("cy"))};
    test::FakeClock clock;
    AddAccessStep step(made);
    holdSearch = true;
    step.setQuery(QStringLiteral("an"));
    clock.advanceMs(200);
    ASSERT_EQ(queries.size(), 1);
    EXPECT_TRUE(step.isSearching());
    step.setQuery(QString());
    EXPECT_EQ(ids(step.listed()), (QStringList{QStringLiteral("cy")}));
    EXPECT_FALSE(step.isSearching());
    holdSearch = false;
    QTest::qWait(20);
    EXPECT_EQ(ids(step.listed()), (QStringList{QStringLiteral("cy")}));
    EXPECT_FALSE(step.isSearching());
}

TEST_F(AddAccessStepTest, WithoutSuggestionsTakenPeopleHideButOnesAddedHereStay)
{
    AddAccessStepConfig made = config();
    made.takenIds = {QStringLiteral("ana"), QStringLiteral("bo")};
    roster.append(addStepCandidate(QStringLiteral("cy")));
    AddAccessStep step(made);
    ASSERT_TRUE(test::pumpUntil([&] { return !step.isSearching(); }));
    EXPECT_EQ(queries, (QStringList{QString()}));
    EXPECT_EQ(ids(step.listed()), (QStringList{QStringLiteral("cy")}));
    test::waitForTask(step.pick(addStepCandidate(QStringLiteral("cy"))));
    EXPECT_TRUE(step.isTaken(QStringLiteral("cy")));
    EXPECT_EQ(ids(step.listed()), (QStringList{QStringLiteral("cy")}));
    auto* tile = step.findChild<AccessCandidateTile*>(QStringLiteral("access-candidate-cy"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->trailingText(), QStringLiteral("Added"));
}

TEST_F(AddAccessStepTest, EnterPicksTheFirstUntakenElseTheFirstUnsentChatAndWaitsForABusyOne)
{
    QStringList posted;
    AddAccessStepConfig made = config();
    made.takenIds = {QStringLiteral("ana")};
    made.chats = {AccessChat{std::nullopt, QStringLiteral("r1"), QStringLiteral("Design")},
                  AccessChat{std::nullopt, QStringLiteral("r2"), QStringLiteral("Design review")}};
    made.onShareInChat = [&posted](AccessChat chat) -> QCoro::Task<void> {
        posted.append(chat.id);
        co_return;
    };
    test::FakeClock clock;
    AddAccessStep step(made);
    ASSERT_TRUE(test::pumpUntil([&] { return !step.isSearching(); }));
    step.setQuery(QStringLiteral("de"));
    clock.advanceMs(200);
    roster = {addStepCandidate(QStringLiteral("ana"))};
    ASSERT_TRUE(test::pumpUntil([&] { return !step.isSearching(); }));
    EXPECT_EQ(step.matchingChats().size(), 2);

    holdPick = true;
    auto running = step.pick(addStepCandidate(QStringLiteral("bo")));
    step.pressEnter(); // busy: nothing
    QTest::qWait(10);
    EXPECT_TRUE(posted.isEmpty());
    holdPick = false;
    test::waitForTask(std::move(running));

    step.pressEnter();
    ASSERT_TRUE(test::pumpUntil([&] { return posted.size() == 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return !step.busyId(); }));
    step.pressEnter();
    ASSERT_TRUE(test::pumpUntil([&] { return posted.size() == 2; }));
    EXPECT_EQ(posted, (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));
}

TEST_F(AddAccessStepTest, AFailedPickStaysUntakenWithItsTextAndTilesHintTheUsualLevel)
{
    AddAccessStepConfig made = config();
    AccessCandidate lead = addStepCandidate(QStringLiteral("lead"), AccessLevel::Manager);
    AccessCandidate group = addStepCandidate(QStringLiteral("g1"), AccessLevel::Member, true);
    roster = {lead, group};
    AddAccessStep step(made);
    ASSERT_TRUE(test::pumpUntil([&] { return !step.isSearching(); }));
    failPick = true;
    test::waitForTask(step.pick(lead));
    EXPECT_FALSE(step.isTaken(QStringLiteral("lead")));
    EXPECT_EQ(step.error(QStringLiteral("lead")), QStringLiteral("Not allowed"));
    auto* leadTile = step.findChild<AccessCandidateTile*>(QStringLiteral("access-candidate-lead"));
    auto* groupTile = step.findChild<AccessCandidateTile*>(QStringLiteral("access-candidate-g1"));
    ASSERT_NE(leadTile, nullptr);
    ASSERT_NE(groupTile, nullptr);
    EXPECT_EQ(leadTile->trailingText(), accessLevelLabel(made.levelOptions, AccessLevel::Member));
    EXPECT_TRUE(groupTile->trailingText().isEmpty());
    EXPECT_TRUE(leadTile->isTappable());
}

} // namespace

} // namespace tolvik
