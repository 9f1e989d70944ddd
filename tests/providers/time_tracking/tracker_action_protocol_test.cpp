#include "providers/time_tracking/tracker_action_protocol.h"

#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

const Instant kProtocolHandledAt = Instant::fromSeconds(1765800000);

// Records each operation as one line of text; answers fixed values.
class RecordingTrackerActions final : public TrackerActionHandler
{
public:
    QStringList calls;
    bool failPlain = false;

    static QString opt(const std::optional<QString>& value) { return value ? *value : QStringLiteral("none"); }
    QCoro::Task<void> note(QString line)
    {
        calls.append(line);
        if (failPlain)
            throw std::runtime_error("backend down");
        co_return;
    }

    QCoro::Task<void> pause() override { return note(QStringLiteral("pause")); }
    QCoro::Task<void> resume() override { return note(QStringLiteral("resume")); }
    QCoro::Task<void> turnOn() override { return note(QStringLiteral("turnOn")); }
    QCoro::Task<void> chooseNow(bool notWork, std::optional<QString> taskId) override
    {
        return note(QStringLiteral("chooseNow %1 %2").arg(notWork).arg(opt(taskId)));
    }
    QCoro::Task<void> answerAway(bool keep) override { return note(QStringLiteral("answerAway %1").arg(keep)); }
    QCoro::Task<void> answerExisting(bool yes) override { return note(QStringLiteral("answerExisting %1").arg(yes)); }
    QCoro::Task<void> answerNeverOffer(bool accept) override { return note(QStringLiteral("answerNeverOffer %1").arg(accept)); }
    QCoro::Task<void> grantAccessibility() override { return note(QStringLiteral("grantAccessibility")); }
    QCoro::Task<QString> resolveDraft(QString taskId, bool keep, std::optional<QString> moveTo) override
    {
        co_await note(QStringLiteral("resolveDraft %1 %2 %3").arg(taskId).arg(keep).arg(opt(moveTo)));
        co_return QStringLiteral("Kept the task.");
    }
    QCoro::Task<QString> neverTrack(std::optional<QString> appId, std::optional<QString> domain, TrackerLevel level,
                                    std::optional<QString> name) override
    {
        co_await note(QStringLiteral("neverTrack %1 %2 %3 %4").arg(opt(appId), opt(domain), trackerLevelWire(level), opt(name)));
        co_return QStringLiteral("Never tracked.");
    }
    QCoro::Task<void> openInApp(QString location) override { return note(QStringLiteral("openInApp ") + location); }
    QCoro::Task<void> askWendo(QString text, QList<TrackerChip> chips) override
    {
        QStringList kinds;
        for (const TrackerChip& chip : chips)
            kinds.append(trackerChipKindName(chip.kind) + QLatin1Char('/') + chip.label);
        return note(QStringLiteral("askWendo %1 [%2]").arg(text, kinds.join(QLatin1Char(','))));
    }
    QCoro::Task<Json> searchTasks(QString query, std::vector<TrackerSuggestion> suggestions, std::optional<QString> current) override
    {
        QStringList ids;
        for (const TrackerSuggestion& suggestion : suggestions)
            ids.append(suggestion.taskId);
        co_await note(QStringLiteral("searchTasks %1 [%2] %3").arg(query, ids.join(QLatin1Char(',')), opt(current)));
        co_return Json::array({Json{{"id", "t1"}, {"title", "Roadmap"}, {"badge", nullptr}, {"status", "todo"}, {"detail", nullptr}, {"section", nullptr}}});
    }
    QCoro::Task<QString> createTask(QString title) override
    {
        co_await note(QStringLiteral("createTask ") + title);
        if (title == u"dup")
            throw TrackerActionFailed(QStringLiteral("Couldn't create the task."));
        co_return QStringLiteral("new-1");
    }
    QCoro::Task<TrackerBlockChange> moveBlock(TrackerBlockTarget target, bool notWork, std::optional<QString> taskId) override
    {
        co_await note(QStringLiteral("moveBlock %1 %2 %3 %4 %5").arg(target.entryId).arg(notWork).arg(opt(taskId), opt(target.appName), opt(target.windowKey)));
        co_return TrackerBlockChange{QStringLiteral("Moved"), QStringLiteral("u1")};
    }
    QCoro::Task<TrackerBlockChange> deleteTime(TrackerBlockTarget target) override
    {
        co_await note(QStringLiteral("deleteTime %1 %2").arg(target.entryId, opt(target.agentSession)));
        co_return TrackerBlockChange{QStringLiteral("Deleted"), QString()};
    }
    QCoro::Task<void> undo(QString undoKey) override { return note(QStringLiteral("undo ") + undoKey); }
    QCoro::Task<void> setWindowRole(QString entryId, QString windowKey, TrackerRole role) override
    {
        return note(QStringLiteral("setWindowRole %1 %2 %3").arg(entryId, windowKey, trackerRoleName(role)));
    }
    QCoro::Task<void> agentStillRunning(bool running) override { return note(QStringLiteral("agentStillRunning %1").arg(running)); }
    QCoro::Task<void> switchToManual(QString taskId) override { return note(QStringLiteral("switchToManual ") + taskId); }
    QCoro::Task<void> stopTimer(QString taskId) override { return note(QStringLiteral("stopTimer ") + taskId); }
    QCoro::Task<void> decideCard(QString approvalId, bool approve, QString messageId) override
    {
        return note(QStringLiteral("decideCard %1 %2 %3").arg(approvalId).arg(approve).arg(messageId));
    }
    QCoro::Task<QString> forgetDetails(QStringList entryIds, QStringList titles) override
    {
        co_await note(QStringLiteral("forgetDetails %1 %2").arg(entryIds.join(QLatin1Char(',')), titles.join(QLatin1Char(','))));
        co_return QStringLiteral("Deleted that detail from this computer.");
    }
    QCoro::Task<void> markWendoRead(Instant upTo) override { return note(QStringLiteral("markWendoRead ") + formatWireTime(upTo)); }
};

struct ProtocolCase
{
    const char* what;
    Json message;
    Json answer;
    QString call; // empty: no operation ran
};

TEST(TrackerActionProtocol, EachActionReadsItsArgumentsByTheTableRules)
{
    const std::vector<ProtocolCase> cases{
        {"not a map", Json::array({1}), Json{{"error", "Unknown action null"}}, {}},
        {"no name", Json{{"args", Json::object()}}, Json{{"error", "Unknown action null"}}, {}},
        {"unknown name", Json{{"name", "dance"}}, Json{{"error", "Unknown action dance"}}, {}},
        {"a number for a name", Json{{"name", 7}}, Json{{"error", "Unknown action 7"}}, {}},
        {"pause without args", Json{{"name", "pause"}}, Json{{"ok", nullptr}}, QStringLiteral("pause")},
        {"choose_now, texts are no flags", Json{{"name", "choose_now"}, {"args", {{"not_work", "yes"}}}}, Json{{"ok", nullptr}},
         QStringLiteral("chooseNow 0 none")},
        {"choose_now with a task", Json{{"name", "choose_now"}, {"args", {{"not_work", true}, {"task_id", "t1"}}}}, Json{{"ok", nullptr}},
         QStringLiteral("chooseNow 1 t1")},
        {"never_track track means never", Json{{"name", "never_track"}, {"args", {{"app_id", "a"}, {"level", "track"}}}},
         Json{{"ok", "Never tracked."}}, QStringLiteral("neverTrack a none never none")},
        {"never_track hide", Json{{"name", "never_track"}, {"args", {{"domain", "x.example"}, {"level", "hide"}, {"name", "X"}}}},
         Json{{"ok", "Never tracked."}}, QStringLiteral("neverTrack none x.example hide X")},
        {"set_window_role wrong case", Json{{"name", "set_window_role"}, {"args", {{"role", "Primary"}, {"entry_id", 4}}}},
         Json{{"error", "Unknown role."}}, {}},
        {"set_window_role", Json{{"name", "set_window_role"}, {"args", {{"role", "shared"}, {"entry_id", "e1"}}}}, Json{{"ok", nullptr}},
         QStringLiteral("setWindowRole e1  shared")},
        {"resolve_draft with a number", Json{{"name", "resolve_draft"}, {"args", {{"task_id", 42}}}},
         Json{{"error", "Couldn't do that. Try again."}}, {}},
        {"resolve_draft", Json{{"name", "resolve_draft"}, {"args", {{"keep", true}}}}, Json{{"ok", "Kept the task."}},
         QStringLiteral("resolveDraft  1 none")},
        {"open_in_app default", Json{{"name", "open_in_app"}}, Json{{"ok", nullptr}}, QStringLiteral("openInApp /")},
        {"open_in_app route", Json{{"name", "open_in_app"}, {"args", {{"location", "/tasks/t1"}}}}, Json{{"ok", nullptr}},
         QStringLiteral("openInApp /tasks/t1")},
        {"open_in_app web address", Json{{"name", "open_in_app"}, {"args", {{"location", "https://x"}}}},
         Json{{"error", "Couldn't do that. Try again."}}, {}},
        {"open_in_app other host", Json{{"name", "open_in_app"}, {"args", {{"location", "//evil.example/a"}}}},
         Json{{"error", "Couldn't do that. Try again."}}, {}},
        {"open_in_app backslash", Json{{"name", "open_in_app"}, {"args", {{"location", "/\\evil.example"}}}},
         Json{{"error", "Couldn't do that. Try again."}}, {}},
        {"ask_wendo chips", Json{{"name", "ask_wendo"}, {"args", {{"text", "why"}, {"chips", Json::array({Json{{"kind", "app"}, {"label", "Code"}}, 3})}}}},
         Json{{"ok", nullptr}}, QStringLiteral("askWendo why [app/Code,window/]")},
        {"search_tasks skips a number", Json{{"name", "search_tasks"}, {"args", {{"suggestions", Json::array({5, Json{{"task_id", "t2"}}})}}}},
         Json{{"ok", Json::array({Json{{"id", "t1"}, {"title", "Roadmap"}, {"badge", nullptr}, {"status", "todo"}, {"detail", nullptr}, {"section", nullptr}}})}},
         QStringLiteral("searchTasks  [t2] none")},
        {"search_tasks suggestion without id", Json{{"name", "search_tasks"}, {"args", {{"suggestions", Json::array({Json{{"task_id", 1}}})}}}},
         Json{{"error", "Couldn't do that. Try again."}}, {}},
        {"create_task refused", Json{{"name", "create_task"}, {"args", {{"title", "dup"}}}}, Json{{"error", "Couldn't create the task."}},
         QStringLiteral("createTask dup")},
        {"move_block", Json{{"name", "move_block"}, {"args", {{"entry_id", "e1"}, {"task_id", "t2"}, {"app_name", "Code"}, {"window_key", "w"}}}},
         Json{{"ok", {{"label", "Moved"}, {"undo_key", "u1"}}}}, QStringLiteral("moveBlock e1 0 t2 Code w")},
        {"delete_time", Json{{"name", "delete_time"}, {"args", {{"entry_id", "e1"}, {"agent_session", "s1"}}}},
         Json{{"ok", {{"label", "Deleted"}, {"undo_key", ""}}}}, QStringLiteral("deleteTime e1 s1")},
        {"forget_details lists", Json{{"name", "forget_details"}, {"args", {{"entry_ids", Json::array({"e1", 2})}, {"titles", "x"}}}},
         Json{{"ok", "Deleted that detail from this computer."}}, QStringLiteral("forgetDetails e1,2 ")},
        {"mark_wendo_read unreadable", Json{{"name", "mark_wendo_read"}, {"args", {{"up_to", "yesterday"}}}}, Json{{"ok", nullptr}},
         QStringLiteral("markWendoRead ") + formatWireTime(kProtocolHandledAt)},
        {"mark_wendo_read", Json{{"name", "mark_wendo_read"}, {"args", {{"up_to", "2025-12-15T09:00:00Z"}}}}, Json{{"ok", nullptr}},
         QStringLiteral("markWendoRead 2025-12-15T09:00:00.000Z")},
        {"decide_card", Json{{"name", "decide_card"}, {"args", {{"approval_id", "ap"}, {"approve", true}}}}, Json{{"ok", nullptr}},
         QStringLiteral("decideCard ap 1 ")},
    };
    for (const ProtocolCase& c : cases) {
        RecordingTrackerActions handler;
        const Json answer = test::waitForTask(runTrackerAction(handler, c.message, kProtocolHandledAt));
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(handler.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call}) << c.what;
    }
}

TEST(TrackerActionProtocol, AnyOtherFailureAnswersTheGenericSentence)
{
    RecordingTrackerActions handler;
    handler.failPlain = true;
    const Json answer = test::waitForTask(runTrackerAction(handler, Json{{"name", "resume"}}, kProtocolHandledAt));
    EXPECT_EQ(answer, (Json{{"error", "Couldn't do that. Try again."}}));
    EXPECT_EQ(handler.calls, QStringList{QStringLiteral("resume")});
}

TEST(TrackerActionProtocol, OnlyTheAppsOwnRoutesCountAsInAppLocations)
{
    for (const char* good : {"/", "/tasks", "/tasks/t1?tab=time", "/chats/room-1#m2"})
        EXPECT_TRUE(isTrackerInAppLocation(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "tasks", "https://x", "//x", "/\\x", "javascript:alert(1)", "/a\nb", "/a\\b"})
        EXPECT_FALSE(isTrackerInAppLocation(QString::fromLatin1(bad))) << bad;
}

} // namespace
} // namespace tolvik
