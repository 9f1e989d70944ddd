#include "widgets/tasks/board/task_card.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

namespace tolvik {
namespace {

Task cardTask(void (*shape)(TaskData&) = nullptr)
{
    TaskData data;
    data.id = QStringLiteral("card-1");
    data.title = QStringLiteral("Ship the board");
    data.status = TaskStatus::todo;
    if (shape)
        shape(data);
    return Task(std::move(data));
}

TEST(TaskCard, ParentTitleIsTheFirstLinkThatHasOne)
{
    const Task task = cardTask([](TaskData& d) {
        d.parentLinks = {TaskParentLink{QStringLiteral("p1"), QString()},
                         TaskParentLink{QStringLiteral("p2"), QStringLiteral("   ")},
                         TaskParentLink{QStringLiteral("p3"), QStringLiteral("Launch")},
                         TaskParentLink{QStringLiteral("p4"), QStringLiteral("Later")}};
    });
    EXPECT_EQ(TaskCard::parentTitleOf(task), QStringLiteral("Launch"));
    EXPECT_FALSE(TaskCard::parentTitleOf(cardTask()));
}

TEST(TaskCard, PreviewLineOnlyWhenTheDescriptionReadsAsText)
{
    TaskCard withText({cardTask([](TaskData& d) { d.description = QStringLiteral("# Title\n\nSee [docs](u)"); })});
    EXPECT_EQ(withText.preview(), QStringLiteral("Title See docs"));
    TaskCard imageOnly({cardTask([](TaskData& d) { d.description = QStringLiteral("![shot](p.png)"); })});
    EXPECT_FALSE(imageOnly.preview());
    EXPECT_EQ(imageOnly.heightForWidth(280), TaskCard({cardTask()}).heightForWidth(280))
        << "no preview line takes no room";
    EXPECT_GT(withText.heightForWidth(280), imageOnly.heightForWidth(280));
}

TEST(TaskCard, FactsInOrderWithOverdueAndBlockedInTheErrorColour)
{
    test::FakeClock clock;
    const Instant now = clock.now();
    const Task task = cardTask([](TaskData& d) {
        d.dueDate = Instant::fromSeconds(1714557600 - 3 * 86400);
        d.subtaskCount = 4;
        d.subtaskDoneCount = 1;
        d.isBlocked = true;
        TaskAttachment file;
        file.url = QStringLiteral("https://x/f.pdf");
        file.name = QStringLiteral("f.pdf");
        d.attachments = {file};
        d.planningRole = TaskPlanningRole::project;
    });
    const QList<TaskCardFact> facts = TaskCard::factsOf(task, clock);
    QList<TaskCardFact::Kind> kinds;
    for (const TaskCardFact& fact : facts)
        kinds.append(fact.kind);
    EXPECT_EQ(kinds, (QList<TaskCardFact::Kind>{TaskCardFact::Kind::due, TaskCardFact::Kind::subtasks,
                                                TaskCardFact::Kind::blocked, TaskCardFact::Kind::attachments,
                                                TaskCardFact::Kind::project}));
    EXPECT_TRUE(facts[0].error) << "overdue";
    EXPECT_EQ(facts[1].text, QStringLiteral("1/4"));
    EXPECT_EQ(facts[2].text, QStringLiteral("Blocked"));
    EXPECT_TRUE(facts[2].error);
    EXPECT_EQ(facts[3].text, QStringLiteral("Has attachments"));
    EXPECT_EQ(facts[4].text, QStringLiteral("Project"));
    EXPECT_FALSE(facts[4].error);

    const Task done = cardTask([](TaskData& d) {
        d.status = TaskStatus::done;
        d.dueDate = Instant::fromSeconds(1714557600 - 3 * 86400);
    });
    EXPECT_FALSE(TaskCard::factsOf(done, clock).front().error) << "a done task is not overdue";
    EXPECT_TRUE(TaskCard::factsOf(cardTask(), clock).isEmpty());
    (void)now;
}

// A card whose children the store holds counts them, not the server's stale count.
TEST(TaskCard, TheSubtaskFactCountsTheStoredChildren)
{
    test::FakeClock clock;
    const Task stale = cardTask([](TaskData& d) {
        d.subtaskCount = 5;
        d.subtaskDoneCount = 2;
    });
    TaskData child;
    child.id = QStringLiteral("child");
    child.status = TaskStatus::todo;
    const QList<Task> children{Task(std::move(child))};

    TaskCard card({.task = stale, .loadedSubtasks = children, .clock = &clock});
    ASSERT_FALSE(card.facts().isEmpty());
    EXPECT_EQ(card.facts().front().kind, TaskCardFact::Kind::subtasks);
    EXPECT_EQ(card.facts().front().text, QStringLiteral("0/1"));

    card.setInputs({.task = stale, .loadedSubtasks = QList<Task>{}, .clock = &clock});
    EXPECT_TRUE(card.facts().isEmpty()) << "no stored children, no count";
    card.setInputs({.task = stale, .clock = &clock});
    ASSERT_FALSE(card.facts().isEmpty());
    EXPECT_EQ(card.facts().front().text, QStringLiteral("2/5")) << "children not loaded: the server's count";
}

// The assignees' circles read people's initials, never the first character of a user id.
TEST(TaskCard, AssigneeCirclesShowInitialsOfTheirNames)
{
    const Task task = cardTask([](TaskData& data) {
        const char* const people[][2] = {{"6f1c2d", "Ada Lovelace"}, {"9ab", "noor@example.com"}, {"7c", "Grace"},
                                         {"8d", "Not Drawn"}};
        for (const auto& person : people) {
            TaskAssignment assignment;
            assignment.actorId = QString::fromLatin1(person[0]);
            assignment.userName = QString::fromLatin1(person[1]);
            data.questTeam.append(assignment);
        }
    });
    TaskCard card(TaskCardInputs{task});
    EXPECT_EQ(card.avatarTexts(), (QStringList{QStringLiteral("AL"), QStringLiteral("N"), QStringLiteral("G")}));
}

TEST(TaskCard, ACardWithoutTapsNeverHighlightsNorTells)
{
    TaskCardInputs inputs{cardTask()};
    inputs.tappable = false;
    TaskCard copy(inputs);
    copy.resize(280, copy.heightForWidth(280));
    QSignalSpy taps(&copy, &TaskCard::tapped);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&copy, &enter);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&copy, &press);
    EXPECT_FALSE(copy.isHighlighted());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&copy, &release);
    EXPECT_EQ(taps.count(), 0);

    TaskCard card({cardTask()});
    card.resize(280, card.heightForWidth(280));
    QSignalSpy cardTaps(&card, &TaskCard::tapped);
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(card.isHighlighted());
    QCoreApplication::sendEvent(&card, &press);
    QCoreApplication::sendEvent(&card, &release);
    EXPECT_EQ(cardTaps.count(), 1);
}

// The card keeps its painted picture between frames: every change it shows must paint it anew.
TEST(TaskCard, ThePaintedPictureFollowsTheFocusRingHoverAndANewTitle)
{
    TaskCardInputs inputs{cardTask()};
    TaskCard card(inputs);
    card.resize(280, card.heightForWidth(280));
    const QImage plain = card.grab().toImage();
    EXPECT_EQ(card.grab().toImage(), plain) << "the same card paints the same";

    inputs.selected = true;
    card.setInputs(inputs);
    const QImage ringed = card.grab().toImage();
    EXPECT_NE(ringed, plain);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_NE(card.grab().toImage(), ringed) << "hovered, it is filled";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&card, &leave);
    EXPECT_EQ(card.grab().toImage(), ringed);

    inputs.task.edit().title = QStringLiteral("Another title");
    card.setInputs(inputs);
    EXPECT_NE(card.grab().toImage(), ringed);
}

} // namespace
} // namespace tolvik
