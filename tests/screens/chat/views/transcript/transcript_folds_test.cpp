#include "screens/chat/views/transcript/transcript_folds.h"

#include "models/release/release_flow_cards.h"
#include "utils/json/json.h"
#include "widgets/release/event_card.h"
#include "widgets/ui/controls/app_button.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimeZone>

#include <stdexcept>

namespace tolvik {
namespace {

ChatMessage foldsMessage(const QString& id, std::optional<QString> roomId)
{
    ChatMessage message;
    message.id = id;
    message.roomId = std::move(roomId);
    return message;
}

// What one run of "Show source message" did.
struct SourceRun
{
    QStringList snacks;
    QStringList selected;
    std::optional<JumpToMessageTarget> jump;
    QList<std::optional<QString>> loadingSeen; // the mark at each redraw
};

SourceMessageSteps sourceSteps(const std::shared_ptr<TranscriptFolds>& folds, SourceRun& run,
                               std::function<std::optional<ChatMessage>()> found, bool selectFails = false)
{
    folds->setRedraw([&run, weak = std::weak_ptr<TranscriptFolds>(folds)] {
        if (auto held = weak.lock())
            run.loadingSeen.append(held->loadingSourceId());
    });
    SourceMessageSteps steps;
    steps.fetch = [found](QString) -> QCoro::Task<std::optional<ChatMessage>> {
        std::optional<ChatMessage> message = found();
        co_return message;
    };
    steps.selectRoom = [&run, selectFails](QString roomId) -> QCoro::Task<void> {
        run.selected.append(roomId);
        if (selectFails)
            throw std::runtime_error("selection failed");
        co_return;
    };
    steps.jump = [&run](const JumpToMessageTarget& target) { run.jump = target; };
    steps.snack = [&run](const QString& text) { run.snacks.append(text); };
    return steps;
}

TEST(TranscriptFoldsTest, ToggleOpensAndClosesLinesAndRedraws)
{
    TranscriptFolds folds;
    int redraws = 0;
    folds.setRedraw([&redraws] { ++redraws; });
    folds.toggle(QStringLiteral("a"));
    EXPECT_TRUE(folds.isOpen(QStringLiteral("a")));
    EXPECT_FALSE(folds.isOpen(QStringLiteral("b")));
    folds.toggle(QStringLiteral("a"));
    EXPECT_FALSE(folds.isOpen(QStringLiteral("a")));
    EXPECT_EQ(redraws, 2);
}

TEST(TranscriptFoldsTest, SourceMessageThatCannotBeShownSaysSoAndClearsTheMark)
{
    struct Case
    {
        const char* name;
        std::function<std::optional<ChatMessage>()> found;
    };
    const QList<Case> cases = {
        {"missing", [] { return std::optional<ChatMessage>(); }},
        {"no room", [] { return std::optional<ChatMessage>(foldsMessage(QStringLiteral("m1"), std::nullopt)); }},
        {"empty room", [] { return std::optional<ChatMessage>(foldsMessage(QStringLiteral("m1"), QString())); }},
        {"load failed", []() -> std::optional<ChatMessage> { throw std::runtime_error("offline"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto folds = std::make_shared<TranscriptFolds>();
        SourceRun run;
        test::waitForTask(showSourceMessage(folds, QStringLiteral("m1"), sourceSteps(folds, run, c.found)));
        EXPECT_EQ(run.snacks, QStringList{QStringLiteral("Source message is unavailable")});
        EXPECT_TRUE(run.selected.isEmpty());
        EXPECT_FALSE(run.jump.has_value());
        ASSERT_EQ(run.loadingSeen.size(), 2);
        EXPECT_EQ(run.loadingSeen.first(), std::optional<QString>(QStringLiteral("m1")));
        EXPECT_FALSE(folds->loadingSourceId().has_value());
    }
}

TEST(TranscriptFoldsTest, SourceMessageSelectsItsRoomThenAsksForTheJump)
{
    auto folds = std::make_shared<TranscriptFolds>();
    SourceRun run;
    auto found = [] { return std::optional<ChatMessage>(foldsMessage(QStringLiteral("m1"), QStringLiteral("r9"))); };
    test::waitForTask(showSourceMessage(folds, QStringLiteral("m1"), sourceSteps(folds, run, found)));
    EXPECT_EQ(run.selected, QStringList{QStringLiteral("r9")});
    ASSERT_TRUE(run.jump.has_value());
    EXPECT_EQ(*run.jump, (JumpToMessageTarget{QStringLiteral("r9"), QStringLiteral("m1")}));
    EXPECT_TRUE(run.snacks.isEmpty());
    EXPECT_FALSE(folds->loadingSourceId().has_value());
}

TEST(TranscriptFoldsTest, FailedRoomSelectionClearsTheMarkAndPassesTheErrorOn)
{
    auto folds = std::make_shared<TranscriptFolds>();
    SourceRun run;
    auto found = [] { return std::optional<ChatMessage>(foldsMessage(QStringLiteral("m1"), QStringLiteral("r9"))); };
    EXPECT_THROW(test::waitForTask(showSourceMessage(folds, QStringLiteral("m1"), sourceSteps(folds, run, found, true))),
                 std::runtime_error);
    EXPECT_FALSE(run.jump.has_value());
    EXPECT_FALSE(folds->loadingSourceId().has_value());
}

MessageCoordination foldsCoordination(int depth, std::optional<QString> cause)
{
    return {QStringLiteral("code_review_follow_up"), QStringLiteral("t1"), QStringLiteral("high"), depth,
            std::move(cause)};
}

TEST(ActivityDetailsPanelTest, ItemsFollowTheCoordination)
{
    ActivityDetailsPanel shallow(foldsCoordination(0, std::nullopt), std::nullopt, false, {});
    EXPECT_EQ(shallow.itemTexts(), (QStringList{QStringLiteral("code review follow up"), QStringLiteral("high priority")}));
    EXPECT_EQ(shallow.sourceButton(), nullptr);
    ASSERT_NE(shallow.openTaskButton(), nullptr);

    QString opened;
    ActivityDetailsPanel::Actions actions;
    actions.openTask = [&opened](const QString& taskId) { opened = taskId; };
    ActivityDetailsPanel deep(foldsCoordination(3, QStringLiteral("c1")), std::nullopt, false, actions);
    EXPECT_EQ(deep.itemTexts().last(), QStringLiteral("depth 3"));
    ASSERT_NE(deep.sourceButton(), nullptr);
    EXPECT_TRUE(deep.sourceButton()->isInteractive());
    deep.openTaskButton()->activate();
    EXPECT_EQ(opened, QStringLiteral("t1"));
}

TEST(ActivityDetailsPanelTest, OneLoadingSourceDisablesEveryPanelButOnlyItsOwnSpins)
{
    ActivityDetailsPanel loading(foldsCoordination(1, QStringLiteral("c1")), QStringLiteral("c1"), true, {});
    ActivityDetailsPanel other(foldsCoordination(1, QStringLiteral("c2")), QStringLiteral("c1"), true, {});
    EXPECT_TRUE(loading.sourceButton()->isLoading());
    EXPECT_FALSE(loading.sourceButton()->isInteractive());
    EXPECT_FALSE(other.sourceButton()->isLoading());
    EXPECT_FALSE(other.sourceButton()->isInteractive());
}

EventCardData foldsEvent(const QString& json)
{
    std::optional<EventCardData> data = EventCardData::fromMetadata(parseJson(json));
    EXPECT_TRUE(data.has_value()) << json.toStdString();
    return data.value_or(EventCardData{});
}

TEST(EventCardTest, TimeLineNamesTheSourceAndFallsBackToTheMessageTime)
{
    const Instant now = Instant::fromSeconds(1'700'000'000);
    const Instant created = now.plusMillis(-5 * 60 * 1000);
    const QString at = QDateTime::fromSecsSinceEpoch(1'700'000'000 - 3 * 3600, QTimeZone::utc()).toString(Qt::ISODate);
    const EventCardData bare = foldsEvent(QStringLiteral(
        R"({"coordination":{"kind":"external_event"},"event":{"name":"deploy.succeeded"}})"));
    EXPECT_EQ(EventCard::timeLineOf(bare, created, now), QStringLiteral("5m ago"));
    const EventCardData sourced = foldsEvent(QStringLiteral(
        R"({"coordination":{"kind":"external_event"},"event":{"name":"deploy.succeeded","source":"ci","at":"%1"}})")
                                                 .arg(at));
    EXPECT_EQ(EventCard::timeLineOf(sourced, created, now), QStringLiteral("from ci · 3h ago"));
}

TEST(EventCardTest, TruncatedPayloadShowsTheNoticeAndTheToggleFollowsTheOpenFlag)
{
    const EventCardData data = foldsEvent(QStringLiteral(
        R"({"coordination":{"kind":"external_event"},"event":{"name":"ci.failed","payload":{"truncated":true,"a":"1"}}})"));
    int toggles = 0;
    EventCard closed(data, Instant::fromSeconds(1), false, [&toggles] { ++toggles; }, Instant::fromSeconds(60));
    EXPECT_NE(closed.findChild<QLabel*>(QStringLiteral("event-card-truncated")), nullptr);
    EXPECT_EQ(closed.findChild<QWidget*>(QStringLiteral("event-card-fields")), nullptr);
    EXPECT_EQ(closed.findChild<QLabel*>(QStringLiteral("event-card-toggle-text"))->text(),
              QStringLiteral("Show raw event"));
    closed.toggle()->activate();
    EXPECT_EQ(toggles, 1);
    EventCard open(data, Instant::fromSeconds(1), true, {}, Instant::fromSeconds(60));
    EXPECT_EQ(open.findChild<QLabel*>(QStringLiteral("event-card-toggle-text"))->text(),
              QStringLiteral("Hide raw event"));
}

} // namespace
} // namespace tolvik
