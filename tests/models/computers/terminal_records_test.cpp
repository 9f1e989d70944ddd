#include "models/common/record_json.h"
#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_run.h"
#include "models/computers/this_computer.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TerminalRecordsTest, ExecutionsReadEachKeyByItsRule)
{
    const std::optional<TerminalExecution> bare = TerminalExecution::fromJson(Json{{"id", "e"}, {"attempt", 2.9}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, QStringLiteral("queued"));
    EXPECT_EQ(bare->attempt, 2) << "numbers are truncated";
    EXPECT_EQ(TerminalExecution::fromJson(Json{{"id", "e"}})->attempt, 0);

    // Required: no record, never an error.
    for (const Json& value : {Json(), Json("e"), Json{{"id", ""}}, Json{{"id", 5}}, Json::array()})
        EXPECT_FALSE(TerminalExecution::fromJson(value)) << value.dump();

    // Strict: a wrong type fails the whole parse.
    for (const char* key : {"status", "kind", "controller_user_id", "computer_id", "attempt"})
        EXPECT_THROW(TerminalExecution::fromJson(Json{{"id", "e"}, {key, Json::array()}}), RecordFormatError) << key;

    // Lenient: other types and empty texts are absent.
    const std::optional<TerminalExecution> lenient = TerminalExecution::fromJson(
        Json{{"id", "e"}, {"title", 7}, {"provenance", {{"location", ""}, {"native", 1}}}, {"error", {{"reason", false}}},
             {"workspace", "main"}});
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->title);
    EXPECT_FALSE(lenient->location);
    EXPECT_FALSE(lenient->native) << "only JSON true is native";
    EXPECT_FALSE(lenient->reason);
    EXPECT_FALSE(lenient->workspace);
}

TEST(TerminalRecordsTest, WorkspacesSkipBadPortsAndPullRequests)
{
    const std::optional<TerminalWorkspace> workspace = TerminalWorkspace::fromJson(
        Json{{"head", "abc"},
             {"changed_files", 3.7},
             {"added", "12"},
             {"ports", Json::array({Json{{"port", "3000"}}, Json{{"port", 8080.0}, {"process", "vite"}}, 5})},
             {"pull_request", {{"number", "7"}}},
             {"title", ""}});
    ASSERT_TRUE(workspace);
    ASSERT_EQ(workspace->ports.size(), 1) << "a port given as a JSON string is skipped";
    EXPECT_EQ(workspace->ports.first().port, 8080);
    EXPECT_EQ(workspace->ports.first().process, QStringLiteral("vite"));
    EXPECT_FALSE(workspace->pullRequest) << "a pull request needs a number";
    EXPECT_EQ(workspace->changedFiles, 3);
    EXPECT_EQ(workspace->added, 0);
    EXPECT_FALSE(workspace->title);
    EXPECT_EQ(workspace->revision(), QStringLiteral("abc:3:0:0"));
    EXPECT_EQ(TerminalWorkspace{}.revision(), QStringLiteral("null:0:0:0"));
    EXPECT_THROW(TerminalWorkspace::fromJson(Json{{"branch", 1}}), RecordFormatError);
}

TEST(TerminalRecordsTest, LatestAndLabelFollowAttemptsAndTitles)
{
    const auto runOf = [](Json executions) { return *TerminalRun::fromJson(Json{{"id", "r"}, {"executions", executions}}); };
    const TerminalRun attempts = runOf(Json::array({Json{{"id", "a"}, {"attempt", 1}}, Json{{"id", "b"}, {"attempt", 3}},
                                                    Json{{"id", "c"}, {"attempt", 3}}}));
    EXPECT_EQ(attempts.latest()->id, QStringLiteral("b")) << "the first attempt-3 execution";

    EXPECT_EQ(runOf(Json::array({Json{{"id", "a"}, {"attempt", 1}, {"title", "build"}}, Json{{"id", "b"}, {"attempt", 2}}}))
                  .label(),
              QStringLiteral("build"));
    EXPECT_EQ(runOf(Json::array({Json{{"id", "a"}, {"provenance", {{"native", true}, {"location", "~/src/app"}}}}})).label(),
              QStringLiteral("~/src/app"));
    EXPECT_EQ(runOf(Json::array({Json{{"id", "a"}, {"provenance", {{"native", true}}}}})).label(), QStringLiteral("Terminal"));
}

TEST(TerminalRecordsTest, ChangesAndWorkspacesMergeIntoAnExecution)
{
    TerminalExecution execution = *TerminalExecution::fromJson(
        Json{{"id", "e"}, {"attempt", 4}, {"title", "own"}, {"controller_user_id", "u"}, {"controller_viewer_id", "v"},
             {"controller_device_id", "d"}, {"controller_platform", "macos"},
             {"workspace", {{"head", "h1"}, {"pull_request", {{"number", 1}, {"title", "old"}}}}}});

    const TerminalExecution changed = execution.withChange(Json{{"status", "running"}});
    EXPECT_EQ(changed.status, QStringLiteral("running"));
    EXPECT_EQ(changed.attempt, 4);
    EXPECT_FALSE(changed.controllerUserId || changed.controllerViewerId || changed.controllerDeviceId
                 || changed.controllerPlatform)
        << "missing controller keys clear the fields";
    EXPECT_EQ(execution.withChange(Json{{"attempt", 5.5}}).attempt, 5);
    EXPECT_THROW(execution.withChange(Json{{"status", 3}}), RecordFormatError);

    const TerminalWorkspace moved = *TerminalWorkspace::fromJson(
        Json{{"head", "h2"}, {"pull_request", {{"number", 9}}}, {"title", "new title"}});
    const TerminalExecution afterMove = execution.withWorkspace(moved);
    EXPECT_FALSE(afterMove.workspace->pullRequest) << "a new head drops the pull request, even the incoming one";
    EXPECT_EQ(afterMove.title, QStringLiteral("new title"));

    const TerminalWorkspace same = *TerminalWorkspace::fromJson(Json{{"head", "h1"}, {"changed_files", 2}});
    const TerminalExecution kept = execution.withWorkspace(same);
    ASSERT_TRUE(kept.workspace->pullRequest);
    EXPECT_EQ(kept.workspace->pullRequest->title, QStringLiteral("old"));
    EXPECT_EQ(kept.workspace->changedFiles, 2);
    EXPECT_EQ(kept.title, QStringLiteral("own")) << "an untitled workspace keeps the execution's title";
}

TEST(TerminalRecordsTest, ARunReadBackFromItsCacheFormEqualsItButForThePrompt)
{
    const Json source{
        {"id", "r"},
        {"owning_task_id", "t"},
        {"created_at", "2024-05-01T10:00:00.250Z"},
        {"open_requests", Json::array({Json{{"prompt", "Continue?"}}})},
        {"executions",
         Json::array({Json{{"id", "e"}, {"kind", "terminal"}, {"status", "user_controlling"}, {"attempt", 2},
                           {"controller_user_id", "u"}, {"controller_platform", "linux"}, {"title", "Build"},
                           {"computer_id", "desk"}, {"provenance", {{"location", "~/src"}, {"native", true}}},
                           {"error", {{"reason", "boom"}}},
                           {"workspace", {{"branch", "main"}, {"head", "h"}, {"ports", Json::array({Json{{"port", 80}}})},
                                          {"pull_request", {{"number", 4}, {"url", "https://x"}}}, {"title", "T"}}}}})}};
    const TerminalRun run = *TerminalRun::fromJson(source);
    EXPECT_EQ(run.prompt, QStringLiteral("Continue?"));
    ASSERT_TRUE(run.createdAt);
    const Json cached = run.toJson();
    EXPECT_FALSE(cached.contains("open_requests"));
    TerminalRun expected = run;
    expected.prompt.reset();
    EXPECT_EQ(TerminalRun::fromJson(cached), expected);
    const TerminalExecution& execution = run.executions.first();
    EXPECT_EQ(TerminalExecution::fromJson(execution.toJson()), execution);
    EXPECT_EQ(run.withExecution(execution.withChange(Json{{"status", "completed"}})).executions.first().status,
              QStringLiteral("completed"));
    EXPECT_EQ(run.withExecution(*TerminalExecution::fromJson(Json{{"id", "other"}})), run) << "no execution is added";
}

TEST(TerminalRecordsTest, StatusAndDeviceLabels)
{
    const auto label = [](Json execution, std::optional<QString> viewer) {
        execution["id"] = "e";
        return executionStatusLabel(*TerminalExecution::fromJson(execution), viewer);
    };
    EXPECT_EQ(label(Json{{"status", "connecting"}}, std::nullopt), QStringLiteral("Queued"));
    EXPECT_EQ(label(Json{{"status", "stopping"}}, std::nullopt), QStringLiteral("Working"));
    EXPECT_EQ(label(Json{{"status", "user_controlling"}}, std::nullopt), QStringLiteral("You're in control"))
        << "two absent ids are equal";
    EXPECT_EQ(label(Json{{"status", "user_controlling"}, {"controller_user_id", "u"}}, QStringLiteral("v")),
              QStringLiteral("Someone else is in control"));
    EXPECT_EQ(label(Json{{"status", "cancelled"}}, std::nullopt), QStringLiteral("Stopped"));
    EXPECT_EQ(label(Json{{"status", "exploded"}}, std::nullopt), std::nullopt);
    EXPECT_TRUE(TerminalExecution::fromJson(Json{{"id", "e"}, {"status", "failed"}})->finished());
    EXPECT_FALSE(TerminalExecution::fromJson(Json{{"id", "e"}, {"status", "paused"}})->finished());

    EXPECT_EQ(controllerDeviceLabel(QStringLiteral("macos")), QStringLiteral("your Mac"));
    EXPECT_EQ(controllerDeviceLabel(QStringLiteral("web")), QStringLiteral("a browser"));
    EXPECT_EQ(controllerDeviceLabel(std::nullopt), QStringLiteral("another device"));
}

TEST(TerminalRecordsTest, CapacityRefusalsNeedTheirStatusAndCode)
{
    const Json details{{"holders", Json::array({Json{{"execution_id", "e1"}, {"task_title", "Fix"}}, Json{{"x", 1}}})},
                       {"held_by_others", 2.0}};
    const auto refusal = TerminalCapacityRefusal::fromRefusal(409, QStringLiteral("preferred_computer_at_capacity"),
                                                              QStringLiteral("Full"), details);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, QStringLiteral("Full"));
    ASSERT_EQ(refusal->holders.size(), 1);
    EXPECT_EQ(refusal->holders.first().taskTitle, QStringLiteral("Fix"));
    EXPECT_EQ(refusal->heldByOthers, 2);

    const auto bare = TerminalCapacityRefusal::fromRefusal(409, QStringLiteral("preferred_computer_at_capacity"),
                                                           QStringLiteral("Full"), Json::object());
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->holders.isEmpty());
    EXPECT_EQ(bare->heldByOthers, 0);
    EXPECT_FALSE(TerminalCapacityRefusal::fromRefusal(503, QStringLiteral("preferred_computer_at_capacity"),
                                                      QStringLiteral("Full"), details));
}

TEST(TerminalRecordsTest, AnswerTexts)
{
    TerminalDiff diff;
    EXPECT_FALSE(diff.sharedNote());
    diff.sharedWith = 1;
    EXPECT_EQ(diff.sharedNote(),
              QStringLiteral("1 other live session also runs in this folder, so these changes are theirs too."));
    diff.sharedWith = 3;
    diff.folder = QStringLiteral("/repo");
    EXPECT_EQ(diff.sharedNote(), QStringLiteral("3 other live sessions also run in /repo, so these changes are theirs too."));

    const auto description = [](Json payload) {
        return ExecutionEvent::fromJson(Json{{"sequence", 1}, {"payload", payload}})->description();
    };
    EXPECT_EQ(description(Json{{"exit_code", 0}}), QStringLiteral("exit_code: 0"));
    EXPECT_EQ(description(Json{{"detail", {{"a", 1}}}}), QStringLiteral("detail"));
    EXPECT_EQ(description(Json{{"reason", "stopped"}, {"detail", nullptr}}), QStringLiteral("stopped"));
    EXPECT_EQ(description(Json{{"a", true}, {"b", 1}}), QStringLiteral("a, b"));
    EXPECT_EQ(description(Json::object()), QString());
    EXPECT_FALSE(ExecutionEvent::fromJson(Json{{"sequence", 1.5}}));

    EXPECT_EQ(busyRetryText(std::nullopt), QStringLiteral("Try again in a few minutes"));
    EXPECT_EQ(busyRetryText(QStringLiteral("soon")), QStringLiteral("Try again in a few minutes"));
    EXPECT_TRUE(busyRetryText(QStringLiteral("2024-05-01T15:05:00Z")).startsWith(QStringLiteral("Wendo tries again at ")));
    EXPECT_EQ(attachmentTooLarge(QStringLiteral("a.zip")),
              QStringLiteral("a.zip is larger than 10 MB, the most a terminal accepts."));

    EXPECT_EQ(TerminalFileText::fromJson(Json::object(), QStringLiteral("a/b/c.txt")).name, QStringLiteral("c.txt"));
    const TerminalFolder folder = TerminalFolder::fromJson(
        Json{{"entries", Json::array({Json{{"name", "x"}}, Json{{"name", 3}}, Json{{"name", "y"}, {"type", "dir"}}})}});
    ASSERT_EQ(folder.entries.size(), 2);
    EXPECT_EQ(folder.entries[0].type, QStringLiteral("other"));
    EXPECT_THROW(TerminalFolder::fromJson(Json{{"entries", "x"}}), RecordFormatError);
}

TEST(ThisComputerTest, MarksNotifyOnceAndPortUrisNameTheHost)
{
    ThisComputer here;
    ThisComputer copy = here;
    int heard = 0;
    auto off = copy.listen([&] { ++heard; });
    here.mark(QStringLiteral("desk"));
    here.mark(QStringLiteral("desk"));
    EXPECT_EQ(heard, 1) << "an id already marked notifies nobody";
    EXPECT_TRUE(copy.isThis(QStringLiteral("desk")));
    EXPECT_FALSE(copy.isThis(std::nullopt));
    off();
    here.mark(QStringLiteral("laptop"));
    EXPECT_EQ(heard, 1);

    struct Case
    {
        std::optional<QString> host;
        int port;
        const char* uri;
    };
    const QList<Case> cases{
        {QStringLiteral("0.0.0.0"), 3000, "http://localhost:3000/"},
        {QStringLiteral("[::1]"), 5173, "http://localhost:5173/"},
        {std::nullopt, 80, "http://localhost:80/"},
        {QStringLiteral("fe80::1"), 8080, "http://[fe80::1]:8080/"},
        {QStringLiteral("192.168.1.20"), 80, "http://192.168.1.20:80/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portUri(c.port, c.host), QString::fromUtf8(c.uri)) << c.uri;
}

} // namespace
} // namespace tolvik
