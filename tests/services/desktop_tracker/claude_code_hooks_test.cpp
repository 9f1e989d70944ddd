// Claude Code's hooks: the settings file, the command, connecting and the hook calls.
#include "services/desktop_tracker/claude_code_hooks.h"

#include "services/desktop_tracker/ide_folders.h"
#include "services/desktop_tracker/tracker_engine.h"
#include "tracker_engine_script.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using namespace tracker_script;

const QString kHooksToken = QStringLiteral("0123456789abcdef0123456789abcdef");

Json hooksJson(const char* text)
{
    return Json::parse(text);
}

QByteArray hooksRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void hooksWrite(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

TEST(ClaudeCodeHooks, TheCommandIsExactlyTheOneTheAgentRuns)
{
    const QString expected = QStringLiteral(R"HOOK(d=$(cat); s=$(printf %s "$d" | sed -n 's/.*"session_id"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' | head -n 1); c=$(printf %s "$d" | sed -n 's/.*"cwd"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' | head -n 1); t=$(printf %s "$d" | sed -n 's/.*"title"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' | head -n 1); x=$(printf %s "${BRISKO_AGENT_TIME:-}" | tr -cd "A-Za-z0-9-"); curl -s -m 2 -X POST -H "Content-Type: application/json" --data "{\"session_id\":\"$s\",\"cwd\":\"$c\",\"title\":\"$t\",\"terminal\":\"$x\",\"at\":\"$(date -u +%Y-%m-%dT%H:%M:%SZ)\"}" "http://127.0.0.1:19876/time-tracker/claude-code/TOKEN/ACTION" >/dev/null 2>&1 || true)HOOK");
    EXPECT_EQ(claudeCodeHookCommand(QStringLiteral("start"), kHooksToken),
              QString(expected).replace(QStringLiteral("TOKEN"), kHooksToken).replace(QStringLiteral("ACTION"), QStringLiteral("start")));
    EXPECT_EQ(claudeCodeHookCommand(QStringLiteral("stop"), kHooksToken),
              QString(expected).replace(QStringLiteral("TOKEN"), kHooksToken).replace(QStringLiteral("ACTION"), QStringLiteral("stop")));
}

TEST(ClaudeCodeHooks, ConnectAndDisconnectTouchOnlyOurHooks)
{
    // No "hooks": connect adds both events, disconnect takes "hooks" away again.
    const Json bare = hooksJson(R"({"model":"opus","permissions":{"allow":[]}})");
    const Json connected = connectClaudeCode(bare, kHooksToken);
    EXPECT_TRUE(claudeCodeConnected(connected));
    EXPECT_TRUE(claudeCodeHooksCurrent(connected, kHooksToken));
    EXPECT_EQ(connected["hooks"]["Stop"][0]["hooks"][0]["timeout"], 5);
    EXPECT_EQ(connected["hooks"]["Stop"][0]["hooks"][0]["type"], "command");
    EXPECT_EQ(disconnectClaudeCode(connected).dump(), bare.dump()); // keys keep their order

    // Another tool's Stop hook stays, alone, after a round trip.
    const Json other = hooksJson(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"notify-send done"}]}],"PreToolUse":"x"}})");
    const Json both = connectClaudeCode(other, kHooksToken);
    EXPECT_EQ(both["hooks"]["Stop"].size(), 2u);
    EXPECT_FALSE(claudeCodeConnected(other));
    EXPECT_EQ(disconnectClaudeCode(both), other);

    // One element holding ours beside another command keeps only the other.
    Json mixed = other;
    mixed["hooks"]["Stop"][0]["hooks"].push_back(
        {{"type", "command"}, {"command", claudeCodeHookCommand(QStringLiteral("stop"), kHooksToken).toStdString()}});
    EXPECT_EQ(disconnectClaudeCode(mixed), other);

    // Two of ours under one event, or another token: connected but not current; connect mends it.
    Json doubled = connected;
    doubled["hooks"]["Stop"].push_back(doubled["hooks"]["Stop"][0]);
    EXPECT_TRUE(claudeCodeConnected(doubled));
    EXPECT_FALSE(claudeCodeHooksCurrent(doubled, kHooksToken));
    EXPECT_FALSE(claudeCodeHooksCurrent(connected, QStringLiteral("ffffffffffffffffffffffffffffffff")));
    EXPECT_TRUE(claudeCodeHooksCurrent(connectClaudeCode(doubled, kHooksToken), kHooksToken));

    // An element whose "hooks" is not a list holds none of ours, and stays as it was.
    const Json odd = hooksJson(R"({"hooks":{"Stop":[{"hooks":"text"}],"UserPromptSubmit":[{"hooks":{"a":1}}]}})");
    EXPECT_FALSE(claudeCodeConnected(odd));
    EXPECT_FALSE(claudeCodeHooksCurrent(odd, kHooksToken));
    EXPECT_EQ(disconnectClaudeCode(odd), odd);
    const Json oddConnected = connectClaudeCode(odd, kHooksToken);
    EXPECT_TRUE(claudeCodeHooksCurrent(oddConnected, kHooksToken));
    EXPECT_EQ(disconnectClaudeCode(oddConnected), odd);
}

TEST(ClaudeCodeHooks, TheSettingsFileReadsWritesAndRefreshes)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ClaudeCodeSettingsFile file(home.path());
    EXPECT_EQ(file.path(), home.path() + QStringLiteral("/.claude/settings.json"));
    EXPECT_EQ(file.read(), Json::object()); // missing
    EXPECT_FALSE(refreshClaudeCodeHooks(file, kHooksToken));
    EXPECT_FALSE(QFile::exists(file.path()));

    // A new file is 0600 in a 0700 folder, indented by two with a final line break.
    file.write(connectClaudeCode(Json::object(), kHooksToken));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file.path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(home.path() + QStringLiteral("/.claude")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(hooksRead(file.path()).startsWith("{\n  \"hooks\": {"));
    EXPECT_TRUE(hooksRead(file.path()).endsWith("}\n"));
    EXPECT_FALSE(QFile::exists(file.path() + QStringLiteral(".brisko-tmp")));

    // Another token's hooks are rewritten at the next start.
    file.write(connectClaudeCode(Json::object(), QStringLiteral("ffffffffffffffffffffffffffffffff")));
    EXPECT_TRUE(refreshClaudeCodeHooks(file, kHooksToken));
    EXPECT_TRUE(claudeCodeHooksCurrent(file.read(), kHooksToken));

    struct Case
    {
        const char* name;
        QByteArray text;
        bool format;
    };
    const Case cases[] = {{"blank", "  \n\t", false}, {"a list", "[1]", true}, {"broken", "{\"a\":", true}};
    for (const Case& c : cases) {
        hooksWrite(file.path(), c.text);
        if (!c.format) {
            EXPECT_EQ(file.read(), Json::object()) << c.name;
            continue;
        }
        try {
            (void)file.read();
            ADD_FAILURE() << c.name << " read";
        } catch (const ClaudeCodeSettingsError& error) {
            EXPECT_TRUE(error.format) << c.name;
            EXPECT_STREQ(error.what(), "settings.json is not a JSON object");
        }
        EXPECT_FALSE(refreshClaudeCodeHooks(file, kHooksToken)) << c.name;
        EXPECT_EQ(hooksRead(file.path()), c.text) << c.name; // left alone
    }
}

TEST(ClaudeCodeHooks, ALinkedSettingsFileStaysALinkAndKeepsItsMode)
{
    QTemporaryDir home;
    QTemporaryDir dotfiles;
    const QString real = dotfiles.path() + QStringLiteral("/claude-settings.json");
    hooksWrite(real, R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"other"}]}]}})");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    QDir().mkpath(home.path() + QStringLiteral("/.claude"));
    const ClaudeCodeSettingsFile file(home.path());
    ASSERT_TRUE(QFile::link(real, file.path()));

    file.write(connectClaudeCode(file.read(), kHooksToken));
    EXPECT_TRUE(QFileInfo(file.path()).isSymLink());
    EXPECT_TRUE(claudeCodeHooksCurrent(Json::parse(hooksRead(real).toStdString()), kHooksToken));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    file.write(disconnectClaudeCode(file.read()));
    EXPECT_TRUE(QFileInfo(file.path()).isSymLink());
    EXPECT_EQ(Json::parse(hooksRead(real).toStdString()),
              hooksJson(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"other"}]}]}})"));
}

TEST(ClaudeCodeHooks, HookCallsParseOnlyWithTheTokenAndAKnownAction)
{
    const Instant arrival = clock(10, 0);
    const QByteArray body =
        R"({"session_id":"s1","cwd":"/home/u/app","title":"  Fix login  ","terminal":"term-2","at":"2026-03-02T10:00:30Z"})";
    const std::optional<ClaudeCodeHook> start =
        parseClaudeCodeHook(kHooksToken + QStringLiteral("/start/"), body, arrival, kHooksToken);
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->start);
    EXPECT_EQ(start->sessionId, QStringLiteral("s1"));
    EXPECT_EQ(start->at, clock(10, 0, 30));
    EXPECT_EQ(start->title, QStringLiteral("Fix login"));
    EXPECT_EQ(start->cwd, QStringLiteral("/home/u/app"));
    EXPECT_EQ(start->terminal, QStringLiteral("term-2"));

    struct Case
    {
        const char* name;
        QString rest;
        QByteArray body;
    };
    const Case refused[] = {
        {"wrong token", QStringLiteral("ffffffffffffffffffffffffffffffff/start"), body},
        {"no token", QStringLiteral("start"), body},
        {"pause", kHooksToken + QStringLiteral("/pause"), body},
        {"extra piece", kHooksToken + QStringLiteral("/start/more"), body},
        {"not an object", kHooksToken + QStringLiteral("/stop"), "[]"},
        {"no session", kHooksToken + QStringLiteral("/stop"), R"({"cwd":"/x"})"},
        {"long session", kHooksToken + QStringLiteral("/stop"), "{\"session_id\":\"" + QByteArray(201, 'a') + "\"}"},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(parseClaudeCodeHook(c.rest, c.body, arrival, kHooksToken)) << c.name;

    // Far times count at arrival; long titles are cut; a long terminal label is dropped.
    const QByteArray odd = "{\"session_id\":\"s2\",\"at\":\"2026-03-02T10:01:00Z\",\"title\":\"" + QByteArray(400, 't') +
                           "\",\"terminal\":\"" + QByteArray(101, 'x') + "\",\"cwd\":\"\"}";
    const std::optional<ClaudeCodeHook> stop =
        parseClaudeCodeHook(kHooksToken + QStringLiteral("/stop"), odd, arrival, kHooksToken);
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->start);
    EXPECT_EQ(stop->at, arrival);
    EXPECT_EQ(stop->title->size(), 300);
    EXPECT_FALSE(stop->terminal);
    EXPECT_FALSE(stop->cwd);
}

TEST(ClaudeCodeHooks, AppliedCallsStartAndStopAnAgentRun)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'"));
    ClaudeCodeHook hook;
    hook.at = clock(10, 0, 10);
    hook.sessionId = QStringLiteral("s1");
    hook.start = true;
    hook.cwd = QStringLiteral("/home/u/app/src");
    hook.title = QStringLiteral("Fix login");
    applyClaudeCodeHook(script.engine, hook,
                        GitCheckout{QStringLiteral("main"), QStringLiteral("app"), QStringLiteral("/home/u/app")});
    script.drain();
    // The run is asked about by its session, named by the checkout rather than the subfolder.
    const std::vector<TrackerMatchRequest> asked = script.matchRequests();
    const auto question = std::find_if(asked.begin(), asked.end(), [](const TrackerMatchRequest& request) {
        return request.sessionId == QStringLiteral("s1");
    });
    ASSERT_NE(question, asked.end());
    EXPECT_EQ(question->resource.folder, QStringLiteral("/home/u/app"));
    EXPECT_EQ(question->resource.branch, QStringLiteral("main"));
    EXPECT_EQ(question->since, clock(10, 0, 10));
    script.engine.matched(question->id, TrackerMatchAnswer{}, clock(10, 0, 11));
    hook.start = false;
    hook.at = clock(10, 5);
    applyClaudeCodeHook(script.engine, hook, std::nullopt);
    script.drain();
    const auto agent = std::find_if(script.handed.rbegin(), script.handed.rend(),
                                    [](const TrackerBlock& block) { return block.source == QStringLiteral("agent"); });
    ASSERT_NE(agent, script.handed.rend());
    EXPECT_EQ(script.latest.at(agent->clientId).endedAt, clock(10, 5));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(ClaudeCodeHooks, EditingFromTheSettingsPanelNamesWhatWentWrong)
{
    QTemporaryDir home;
    const ClaudeCodeSettingsFile file(home.path());
    hooksWrite(file.path(), R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"other"}]}]}})");
    EXPECT_FALSE(editClaudeCode(file, kHooksToken, true));
    EXPECT_TRUE(claudeCodeHooksCurrent(file.read(), kHooksToken));
    EXPECT_FALSE(editClaudeCode(file, kHooksToken, false));
    EXPECT_EQ(file.read(), hooksJson(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"other"}]}]}})"));

    hooksWrite(file.path(), "{ not json");
    EXPECT_EQ(editClaudeCode(file, kHooksToken, true),
              QStringLiteral("Claude Code's settings.json isn't valid JSON, so it was left alone. Fix it and try again."));
    EXPECT_EQ(hooksRead(file.path()), QByteArray("{ not json"));

    // A folder where the file should be cannot be read or replaced.
    QFile::remove(file.path());
    QDir().mkpath(file.path());
    EXPECT_EQ(editClaudeCode(file, kHooksToken, true), QStringLiteral("Couldn't change Claude Code's settings."));
}

TEST(ClaudeCodeHooks, TheTokenIsMadeOnceAndKept)
{
    Preferences::resetForTesting();
    Preferences& preferences = Preferences::instance();
    const QString first = trackerHookToken(preferences);
    EXPECT_EQ(first.size(), 32);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch());
    EXPECT_EQ(trackerHookToken(preferences), first);
    EXPECT_EQ(preferences.getString(QStringLiteral("time_tracker.hook_token")), first);
    Preferences::resetForTesting();
}

} // namespace
} // namespace tolvik
