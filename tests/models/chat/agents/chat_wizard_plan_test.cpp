#include "models/chat/agents/wizard_plan.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvik {
namespace {

const Instant kWizardNow = Instant::fromSeconds(1714557600);

PlanProposal wizardPlan(const QStringList& titles)
{
    PlanProposal plan;
    plan.title = QStringLiteral("Launch");
    plan.timeline = QStringLiteral("3 weeks");
    for (const QString& title : titles)
        plan.steps.append(PlanStep(title, QStringLiteral("1 week"), QStringLiteral("High"), QString(), QString()));
    return plan;
}

// A task store that refuses a second top-level task of the same title.
struct WizardTaskStore
{
    QStringList titles;
    QList<NewTaskRequest> requests;

    PlanTaskCreator creator()
    {
        return [this](NewTaskRequest request) -> QCoro::Task<void> {
            requests.append(request);
            if (titles.contains(request.title))
                throw DuplicateTaskException(request.title);
            titles.append(request.title);
            co_return;
        };
    }
};

} // namespace

TEST(WizardPlan, DurationsAddFixedSpansOfHoursAndTheFirstRuleWins)
{
    struct Case
    {
        const char* duration;
        std::optional<qint64> hours;
    };
    const Case cases[] = {
        {"3 days", 72},          {"1 Week", 168},       {"2 months", 1440},
        {"2 weeks 3 days", 72},  {"1day", 24},          {"ASAP", std::nullopt},
        {"", std::nullopt},      {"99999999999999999999 days", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Instant> due = calculateDueDate(QString::fromUtf8(c.duration), kWizardNow);
        if (!c.hours) {
            EXPECT_FALSE(due) << c.duration;
            continue;
        }
        ASSERT_TRUE(due) << c.duration;
        EXPECT_EQ(due->microsSince(kWizardNow), *c.hours * 3600LL * 1'000'000) << c.duration;
    }
}

TEST(WizardPlan, PrioritiesMapToHighLowOrMedium)
{
    EXPECT_EQ(mapPriority(QStringLiteral("High")), TaskPriority::high);
    EXPECT_EQ(mapPriority(QStringLiteral("LOW")), TaskPriority::low);
    EXPECT_EQ(mapPriority(QStringLiteral("urgent")), TaskPriority::medium);
    EXPECT_EQ(mapPriority(QString()), TaskPriority::medium);
}

TEST(WizardPlan, CreatesOneTaskPerStepInOrderAndReportsTheCount)
{
    WizardTaskStore store;
    const PlanCreationOutcome outcome = test::waitForTask(createPlanTasks(
        wizardPlan({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}),
        QStringLiteral("u1"), kWizardNow, store.creator()));
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.created, 4);
    EXPECT_EQ(outcome.message, QStringLiteral("Plan \"Launch\" created with 4 tasks!"));
    ASSERT_EQ(store.requests.size(), 4);
    const NewTaskRequest& first = store.requests.first();
    EXPECT_EQ(first.creatorId, QStringLiteral("u1"));
    EXPECT_EQ(first.title, QStringLiteral("A"));
    EXPECT_EQ(first.description, QStringLiteral("Part of Launch plan"));
    EXPECT_EQ(first.priority, TaskPriority::high);
    EXPECT_EQ(first.dueDate, kWizardNow.plusMicros(168 * 3600LL * 1'000'000));

    // One step still says "tasks".
    WizardTaskStore single;
    EXPECT_EQ(test::waitForTask(createPlanTasks(wizardPlan({QStringLiteral("Only")}), QStringLiteral("u1"), kWizardNow,
                                                single.creator()))
                  .message,
              QStringLiteral("Plan \"Launch\" created with 1 tasks!"));
}

TEST(WizardPlan, StopsAtTheFirstRefusalAndKeepsWhatWasCreated)
{
    WizardTaskStore store;
    store.titles = {QStringLiteral("B")};
    const PlanCreationOutcome outcome = test::waitForTask(createPlanTasks(
        wizardPlan({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}),
        QStringLiteral("u1"), kWizardNow, store.creator()));
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.created, 1);
    EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("Failed to create plan: "))) << outcome.message.toStdString();
    EXPECT_EQ(store.requests.size(), 2); // C and D were never tried
    EXPECT_EQ(store.titles, (QStringList{QStringLiteral("B"), QStringLiteral("A")}));

    // Without a task store nothing is created and the failure is said.
    const PlanCreationOutcome none =
        test::waitForTask(createPlanTasks(wizardPlan({QStringLiteral("A")}), QStringLiteral("u1"), kWizardNow, {}));
    EXPECT_FALSE(none.succeeded);
    EXPECT_TRUE(none.message.startsWith(QStringLiteral("Failed to create plan: ")));
}

TEST(WizardTextLinks, FindsDocumentTaskAndWebLinksInOrder)
{
    using K = WizardTextLink::Kind;
    EXPECT_TRUE(wizardTextLinks(QStringLiteral("No links here")).isEmpty());

    const QString text = QStringLiteral("See [Spec](document:d1) then https://example.com/a and [Fix](task:t9).");
    const QList<WizardTextLink> links = wizardTextLinks(text);
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0], (WizardTextLink{K::document, 4, 23, QStringLiteral("Spec"), QStringLiteral("d1")}));
    EXPECT_EQ(links[1].kind, K::web);
    EXPECT_EQ(links[1].label, QStringLiteral("https://example.com/a"));
    EXPECT_EQ(links[2].kind, K::task);
    EXPECT_EQ(links[2].target, QStringLiteral("t9"));

    // A label with a closing bracket is no link; the scheme is matched in any case.
    const QList<WizardTextLink> bracketed = wizardTextLinks(QStringLiteral("[a]b](document:d1)"));
    EXPECT_TRUE(std::none_of(bracketed.begin(), bracketed.end(),
                             [](const WizardTextLink& l) { return l.kind == K::document; }));
    EXPECT_EQ(wizardTextLinks(QStringLiteral("HTTPS://X.IO")).size(), 1);
}

TEST(WizardTextLinks, OverlappingMatchesKeepTheEarliest)
{
    using K = WizardTextLink::Kind;
    // An address inside a document link's label: the document link starts first.
    const QList<WizardTextLink> inLabel = wizardTextLinks(QStringLiteral("[https://a.io](document:d1) end"));
    ASSERT_EQ(inLabel.size(), 1);
    EXPECT_EQ(inLabel[0].kind, K::document);

    // An address that swallows a task link after it: the address is drawn, the task link skipped.
    const QList<WizardTextLink> swallowed = wizardTextLinks(QStringLiteral("go https://a.io/[x](task:t1) [y](task:t2)"));
    ASSERT_EQ(swallowed.size(), 2);
    EXPECT_EQ(swallowed[0].kind, K::web);
    EXPECT_EQ(swallowed[1].target, QStringLiteral("t2"));
}

} // namespace tolvik
