#include "screens/automations/automation_form.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik {
namespace {

AgentTrigger formTrigger(Json fields)
{
    Json row{{"id", "t-1"},
             {"user_id", "creator"},
             {"name", "Nightly"},
             {"prompt_template", "Do it"},
             {"created_at", "2026-03-01T09:00:00Z"},
             {"updated_at", "2026-03-02T09:00:00Z"}};
    for (auto& [key, value] : fields.items())
        row[key] = value;
    return AgentTrigger::fromJson(row);
}

AutomationFormViewer formViewer(bool team, bool admin, const char* user)
{
    return AutomationFormViewer{team, admin, QString::fromLatin1(user)};
}

TEST(AutomationFormTest, IntervalCountsAreReadAsWholeHoursOrDaysOfAtLeastAnHour)
{
    struct Case
    {
        const char* count;
        const char* unit;
        qint64 seconds;
    };
    const Case cases[] = {{"0", "hours", 3600},  {"-3", "hours", 3600},  {"abc", "hours", 3600},
                          {"", "hours", 3600},   {"5", "hours", 18000},  {"2", "days", 172800},
                          {" 3 ", "days", 259200}, {"99999999999999", "days", 86400LL * 1'000'000}};
    for (const Case& c : cases) {
        AutomationForm form(std::nullopt, false, false);
        form.intervalCount = QString::fromLatin1(c.count);
        form.intervalUnit = QString::fromLatin1(c.unit);
        EXPECT_EQ(form.intervalSeconds(), c.seconds) << c.count << " " << c.unit;
        form.name = QStringLiteral("N");
        form.prompt = QStringLiteral("P");
        EXPECT_EQ(form.creation({}, std::nullopt, std::nullopt).intervalSeconds, c.seconds) << c.count;
    }
}

TEST(AutomationFormTest, AnEditedScheduleIsShownRoundedAndResentOnlyWhenTouched)
{
    struct Case
    {
        qint64 stored;
        const char* count;
        const char* unit;
    };
    const Case cases[] = {{5400, "1", "hours"}, {172800, "2", "days"}, {7'200'000, "999", "hours"},
                          {60, "1", "hours"},   {86400, "1", "days"}};
    for (const Case& c : cases) {
        AutomationForm form(formTrigger({{"trigger_type", "interval"}, {"interval_seconds", c.stored}}), false, false);
        EXPECT_EQ(form.intervalCount, QString::fromLatin1(c.count)) << c.stored;
        EXPECT_EQ(form.intervalUnit, QString::fromLatin1(c.unit)) << c.stored;
        const AutomationFormViewer owner = formViewer(false, false, "creator");
        EXPECT_FALSE(form.changes(owner).intervalSeconds.has_value()) << c.stored;
        EXPECT_EQ(form.changes(owner).triggerType, QStringLiteral("interval"));

        // Changed and changed back is untouched too.
        form.intervalUnit = QStringLiteral("days");
        form.intervalUnit = QString::fromLatin1(c.unit);
        EXPECT_FALSE(form.changes(owner).intervalSeconds.has_value()) << c.stored;
    }

    AutomationForm counted(formTrigger({{"trigger_type", "interval"}, {"interval_seconds", 5400}}), false, false);
    counted.intervalCount = QStringLiteral("2");
    EXPECT_EQ(counted.changes(formViewer(false, false, "creator")).intervalSeconds, 7200);
    AutomationForm unit(formTrigger({{"trigger_type", "interval"}, {"interval_seconds", 5400}}), false, false);
    unit.intervalUnit = QStringLiteral("days");
    EXPECT_EQ(unit.changes(formViewer(false, false, "creator")).intervalSeconds, 86400);
    AutomationForm retyped(formTrigger({{"trigger_type", "cron"}, {"cron_expression", "0 9 * * *"}}), false, false);
    EXPECT_EQ(retyped.cron, QStringLiteral("0 9 * * *"));
    retyped.triggerType = QStringLiteral("interval");
    const AgentTriggerChanges changes = retyped.changes(formViewer(false, false, "creator"));
    EXPECT_EQ(changes.intervalSeconds, 3600);
    EXPECT_FALSE(changes.cronExpression.has_value());
}

TEST(AutomationFormTest, BackendMadeTypesSaveTheirTypeWithoutSchedule)
{
    for (const char* type : {"wait", "at"}) {
        AutomationForm form(formTrigger({{"trigger_type", type}, {"interval_seconds", 7200},
                                         {"cron_expression", "0 9 * * *"}}),
                            false, false);
        EXPECT_EQ(form.triggerType, QString::fromLatin1(type));
        EXPECT_EQ(form.whenTab, QStringLiteral("schedule"));
        const AutomationFormViewer owner = formViewer(false, false, "creator");
        EXPECT_TRUE(form.canSubmit(owner)) << type;
        const AgentTriggerChanges changes = form.changes(owner);
        EXPECT_EQ(changes.triggerType, QString::fromLatin1(type));
        EXPECT_FALSE(changes.cronExpression.has_value()) << type;
        EXPECT_FALSE(changes.intervalSeconds.has_value()) << type;
    }
}

TEST(AutomationFormTest, CronNeedsFiveFieldsToBeSubmitted)
{
    AutomationForm form(std::nullopt, false, false);
    form.name = QStringLiteral("Digest");
    form.prompt = QStringLiteral("Summarize");
    form.triggerType = QStringLiteral("cron");
    const std::pair<const char*, bool> cases[] = {{"", false},           {"   ", false},
                                                  {"0 9 * *", false},    {"0 9 * * * *", false},
                                                  {"0 9 * * 1", true},   {"  0  */6 * *\t* ", true}};
    for (const auto& [text, ok] : cases) {
        form.cron = QString::fromLatin1(text);
        EXPECT_EQ(form.canSubmit({}), ok) << '"' << text << '"';
    }
    form.cron = QStringLiteral("  0 9 * * 1 ");
    EXPECT_EQ(form.creation({}, std::nullopt, std::nullopt).cronExpression, QStringLiteral("0 9 * * 1"));
    // The interval is not sent for a cron schedule.
    EXPECT_FALSE(form.creation({}, std::nullopt, std::nullopt).intervalSeconds.has_value());
}

TEST(AutomationFormTest, SubmitRulesOfActivityPresetsAndRepositories)
{
    AutomationForm form(std::nullopt, true, false);
    form.name = QStringLiteral("  ");
    form.prompt = QStringLiteral("Reply");
    EXPECT_FALSE(form.canSubmit({}));
    form.name = QStringLiteral("Watcher");
    EXPECT_TRUE(form.canSubmit({}));

    ASSERT_TRUE(form.offersActivity());
    form.runThreads = true;
    form.chooseActivityTab();
    EXPECT_EQ(form.triggerType, QStringLiteral("event"));
    EXPECT_FALSE(form.runThreads);
    EXPECT_FALSE(form.canSubmit({}));
    form.toggle(form.eventKinds, QStringLiteral("chat.message_created"), true);
    EXPECT_TRUE(form.canSubmit({}));
    const NewAgentTrigger event = form.creation({}, QStringLiteral("task-1"), QStringLiteral("room-1"));
    EXPECT_EQ(event.eventTypes, QStringList{QStringLiteral("chat.message_created")});
    EXPECT_EQ(event.owningTaskId, QStringLiteral("task-1"));
    EXPECT_EQ(event.roomId, QStringLiteral("room-1"));
    form.chooseScheduleTab();
    EXPECT_EQ(form.triggerType, QStringLiteral("interval"));
    EXPECT_TRUE(form.creation({}, std::nullopt, std::nullopt).eventTypes.isEmpty());

    form.prompt.clear();
    EXPECT_FALSE(form.canSubmit({}));
    form.skill = QStringLiteral("library_cleanup");
    EXPECT_TRUE(form.canSubmit({}));
    EXPECT_EQ(form.creation({}, std::nullopt, std::nullopt).promptTemplate, QStringLiteral("Clean up unused documents"));

    form.runThreads = true;
    form.toggle(form.toolGrants, QStringLiteral("run_tool_cli"), true);
    EXPECT_TRUE(form.canSubmit({}));
    form.toggle(form.toolGrants, QStringLiteral("delegate_coding_task"), true);
    EXPECT_TRUE(form.repoMissing());
    EXPECT_FALSE(form.canSubmit({}));
    form.repository = QStringLiteral(" acme/api ");
    EXPECT_TRUE(form.canSubmit({}));
    const NewAgentTrigger threaded = form.creation(formViewer(true, false, "me"), std::nullopt, std::nullopt);
    EXPECT_EQ(threaded.repo, QStringLiteral("acme/api"));
    EXPECT_EQ(threaded.toolGrants,
              (QStringList{QStringLiteral("run_tool_cli"), QStringLiteral("delegate_coding_task")}));
    EXPECT_FALSE(threaded.allowsRequests);

    // No activity tab for the template, nor for editing a threaded automation without orchestration rights.
    EXPECT_FALSE(AutomationForm(std::nullopt, true, true).offersActivity());
    EXPECT_FALSE(AutomationForm(formTrigger({{"run_threads", true}}), true, false).offersActivity());
    EXPECT_TRUE(AutomationForm(formTrigger({{"trigger_type", "event"}}), false, false).offersActivity());
    EXPECT_FALSE(AutomationForm(std::nullopt, false, false).offersActivity());
}

TEST(AutomationFormTest, TheDebuggingTemplateNeedsATeamARepositoryAndTheCiConfirmation)
{
    AutomationForm form(std::nullopt, true, true);
    EXPECT_EQ(form.name, QStringLiteral("Debug production errors"));
    EXPECT_EQ(form.triggerType, QStringLiteral("direct"));
    EXPECT_TRUE(form.runThreads);
    EXPECT_TRUE(form.acceptsRequests);
    EXPECT_TRUE(form.offersDirect());
    EXPECT_EQ(form.toolGrants, automationCodingGrants());

    form.repository = QStringLiteral("acme/api");
    form.ciConfirmed = true;
    EXPECT_FALSE(form.canSubmit(formViewer(false, false, "me")));
    EXPECT_TRUE(form.canSubmit(formViewer(true, false, "me")));
    form.ciConfirmed = false;
    EXPECT_FALSE(form.canSubmit(formViewer(true, false, "me")));
    form.ciConfirmed = true;
    form.repository = QStringLiteral("  ");
    EXPECT_FALSE(form.canSubmit(formViewer(true, false, "me")));
    // Needed even with no coding grant chosen.
    form.toolGrants.clear();
    EXPECT_FALSE(form.canSubmit(formViewer(true, false, "me")));
    form.repository = QStringLiteral("acme/api");
    const NewAgentTrigger values = form.creation(formViewer(true, false, "me"), std::nullopt, std::nullopt);
    EXPECT_EQ(values.triggerType, QStringLiteral("direct"));
    EXPECT_TRUE(values.allowsRequests);
    EXPECT_FALSE(values.intervalSeconds.has_value());
    EXPECT_FALSE(values.cronExpression.has_value());
}

TEST(AutomationFormTest, WhoMayManageAndWhoMayChangeGrants)
{
    const AgentTrigger threaded = formTrigger({{"run_threads", true},
                                               {"tool_grants", {"delegate_coding_task"}},
                                               {"repo", "acme/api"},
                                               {"allows_requests", true},
                                               {"process_document_id", "proc-1"}});
    AutomationForm form(threaded, false, false);
    EXPECT_EQ(form.repository, QStringLiteral("acme/api"));
    EXPECT_EQ(form.processId, QStringLiteral("proc-1"));

    const AutomationFormViewer admin = formViewer(true, true, "admin");
    EXPECT_TRUE(form.mayManage(admin));
    EXPECT_FALSE(form.canEditGrants(admin));
    form.repository.clear();
    // A locked repository does not block the admin's save.
    EXPECT_TRUE(form.canSubmit(admin));
    AgentTriggerChanges changes = form.changes(admin);
    EXPECT_FALSE(changes.toolGrants.has_value());
    EXPECT_FALSE(changes.repo.has_value());
    EXPECT_FALSE(changes.allowsRequests.has_value());
    EXPECT_FALSE(changes.processDocumentId.has_value());

    const AutomationFormViewer creator = formViewer(true, false, "creator");
    EXPECT_TRUE(form.canEditGrants(creator));
    changes = form.changes(creator);
    EXPECT_EQ(changes.repo, QString());
    EXPECT_EQ(changes.toolGrants, QStringList{QStringLiteral("delegate_coding_task")});
    EXPECT_EQ(changes.allowsRequests, true);

    const AutomationFormViewer stranger = formViewer(true, false, "someone");
    EXPECT_FALSE(form.mayManage(stranger));
    EXPECT_FALSE(AutomationForm(threaded, false, false).mayManage(AutomationFormViewer{true, false, std::nullopt}));
    // A creator whose automation does not run threads cannot change its grants later.
    EXPECT_FALSE(AutomationForm(formTrigger({}), false, false).canEditGrants(formViewer(false, false, "creator")));
    EXPECT_TRUE(AutomationForm(std::nullopt, false, false).mayManage(stranger));
}

TEST(AutomationFormTest, TheProcessIsSentOnlyWhenItChanged)
{
    const AgentTrigger followed = formTrigger({{"process_document_id", "proc-1"}});
    const AutomationFormViewer owner = formViewer(false, false, "creator");
    AutomationForm removed(followed, false, false);
    removed.processId.reset();
    EXPECT_EQ(removed.changes(owner).processDocumentId, QString());
    AutomationForm kept(followed, false, false);
    EXPECT_FALSE(kept.changes(owner).processDocumentId.has_value());
    AutomationForm moved(followed, false, false);
    moved.processId = QStringLiteral("proc-2");
    EXPECT_EQ(moved.changes(owner).processDocumentId, QStringLiteral("proc-2"));
    AutomationForm added(formTrigger({}), false, false);
    added.processId = QStringLiteral("proc-3");
    EXPECT_EQ(added.changes(owner).processDocumentId, QStringLiteral("proc-3"));
}

TEST(AutomationFormTest, EditingReadsTheAutomationsValues)
{
    AutomationForm form(formTrigger({{"trigger_type", "event"},
                                     {"event_types", {"chat.message_created"}},
                                     {"agent_type", "weekly_cleanup"},
                                     {"prefer_executor", "cloud"}}),
                        true, false);
    EXPECT_EQ(form.whenTab, QStringLiteral("activity"));
    EXPECT_EQ(form.eventKinds, QStringList{QStringLiteral("chat.message_created")});
    EXPECT_EQ(form.skill, QStringLiteral("library_cleanup"));
    EXPECT_EQ(form.executor, QStringLiteral("cloud"));
    EXPECT_EQ(form.intervalCount, QStringLiteral("1"));
    const AgentTriggerChanges changes = form.changes(formViewer(false, false, "creator"));
    EXPECT_EQ(changes.triggerType, QStringLiteral("event"));
    EXPECT_EQ(changes.eventTypes, QStringList{QStringLiteral("chat.message_created")});
    EXPECT_EQ(changes.promptTemplate, QStringLiteral("Clean up unused documents"));
    EXPECT_EQ(AutomationForm(formTrigger({{"agent_type", "wendo"}}), false, false).skill, QStringLiteral("custom"));
}

} // namespace
} // namespace tolvik
