#include "dev_backend.h"
#include "services/api/api_service.h"
#include "services/connectors/connectors_service.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "screens/settings/connectors/tool_permissions.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"
#include "providers/state/failed_read_retry.h"

#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

Json permissionsTool(const char* name, const char* kind, const char* byDefault, Json setting, bool waivable = true,
                     bool teamConfirm = false)
{
    return Json{{"name", name},         {"title", ""},         {"description", ""},
                {"kind", kind},         {"default", byDefault}, {"setting", std::move(setting)},
                {"waivable", waivable}, {"team_confirm", teamConfirm}};
}

// Counts the fetches that came back, so a test can wait for a late one. The count outlives the
// fake: an answer that lands after its test has ended counts into nothing freed.
class AnsweredConnectors : public ConnectorsService
{
public:
    explicit AnsweredConnectors(AccessTokenSource tokens) : ConnectorsService(BackendJsonClient(std::move(tokens))) {}
    QCoro::Task<QList<ConnectorTool>> connectorTools(QString connectorId) override
    {
        const std::shared_ptr<int> count = _answered;
        QList<ConnectorTool> tools = co_await ConnectorsService::connectorTools(std::move(connectorId));
        ++*count;
        co_return tools;
    }
    int answered() const { return *_answered; }

private:
    std::shared_ptr<int> _answered = std::make_shared<int>(0);
};

class ToolPermissionsTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    // The connector's tools as the backend answers them, for the next `times` reads.
    void serve(const QString& connector, const Json& tools, int times = 1, qint64 delayMs = 0)
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, Json{{"tools", tools}});
        answer.times = times;
        answer.delayMs = delayMs;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/connectors/") + connector + QStringLiteral("/tools"), answer);
    }

    ToolPermissions& open(const QString& connector, std::optional<QString> embed = std::nullopt, bool signedIn = true,
                          Scheduler* retries = nullptr)
    {
        ToolPermissions::Options options;
        options.retries = retries;
        options.userId = signedIn ? std::optional<QString>(me.userId) : std::nullopt;
        options.reads = ConnectorToolPermissions::readsOver(connectors);
        options.writes = ConnectorToolPermissions::writesOver(api);
        options.preferences = &prefs;
        shown = new ToolPermissions(connector, std::move(embed), options, &window.window);
        shown->resize(640, 400);
        shown->show();
        return *shown;
    }

    bool settled() const { return shown->tools() || shown->hasFailed(); }

    qsizetype reads(const QString& connector)
    {
        return backend->requestsTo(QStringLiteral("/api/v1/connectors/") + connector + QStringLiteral("/tools"), "GET").size();
    }

    Json cached(const QString& connector) const
    {
        const std::optional<QString> text =
            prefs.getString(QStringLiteral("connector_tools_") + me.userId + QStringLiteral("_") + connector);
        return text ? Json::parse(text->toStdString()) : Json();
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    AnsweredConnectors connectors{[this] { return token; }};
    ApiService api{ApiService::Options{[this] { return token; }, [] { return QString(); }, nullptr}};
    test::SnackWindow window;
    ToolPermissions* shown = nullptr;
};

TEST_F(ToolPermissionsTest, ACustomGroupMovesOnlyTheToolsThatDiffer)
{
    // Three waivable write tools: two ask (one by default, one by setting), one allowed.
    serve(QStringLiteral("github"), Json::array({permissionsTool("list", "read", "auto", nullptr),
                                                 permissionsTool("w_default_ask", "write", "ask", nullptr),
                                                 permissionsTool("w_set_ask", "write", "auto", "ask"),
                                                 permissionsTool("w_set_auto", "write", "ask", "auto")}));
    ToolPermissions& block = open(QStringLiteral("github"));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    ASSERT_NE(block.group(QStringLiteral("Read-only tools")), nullptr);
    ToolPermissionGroup* writes = block.group(QStringLiteral("Write/delete tools"));
    ASSERT_NE(writes, nullptr);
    EXPECT_EQ(writes->headerText(), QStringLiteral("Write/delete tools (3)"));
    ASSERT_NE(writes->groupPicker(), nullptr);
    EXPECT_EQ(writes->groupPicker()->shownText(), QStringLiteral("Custom"));
    EXPECT_EQ(writes->groupPicker()->accessibleText(), QStringLiteral("Write/delete tools permission: Custom"));
    backend->clearRequestLog();

    test::waitForTask(block.apply(writes->adjustable(), ToolChoice::Auto));
    const auto resets = backend->requestsTo(QStringLiteral("/api/v1/approvals/settings/tools/reset"), "POST");
    const auto sets = backend->requestsTo(QStringLiteral("/api/v1/approvals/settings/tools"), "PUT");
    ASSERT_EQ(resets.size(), 1);
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(resets[0].body)), (Json{{"tool_names", {"w_set_ask"}}}));
    EXPECT_EQ(parseJson(QByteArrayView(sets[0].body)),
              (Json{{"tool_names", {"w_default_ask"}}, {"risk_override", "auto"}}));
    EXPECT_FALSE(block.isBusy());
    // Shown and cached: the reset one follows its default again.
    const QList<ConnectorTool>& now = *block.tools();
    EXPECT_EQ(now[1].setting, ToolChoice::Auto);
    EXPECT_FALSE(now[2].setting);
    EXPECT_EQ(now[3].setting, ToolChoice::Auto);
    EXPECT_EQ(cached(QStringLiteral("github"))[2]["setting"], Json(nullptr));
    EXPECT_EQ(cached(QStringLiteral("github"))[1]["setting"], "auto");
    EXPECT_EQ(block.group(QStringLiteral("Write/delete tools"))->groupPicker()->shownText(),
              QStringLiteral("Always allow"));

    // What every tool already has sends nothing.
    backend->clearRequestLog();
    test::waitForTask(block.apply(block.group(QStringLiteral("Write/delete tools"))->adjustable(), ToolChoice::Auto));
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(ToolPermissionsTest, ARefusalSaysSoPutsThePickersBackAndFetchesAgain)
{
    const Json tools = Json::array({permissionsTool("post", "write", "ask", nullptr)});
    serve(QStringLiteral("slack"), tools, 2);
    ToolPermissions& block = open(QStringLiteral("slack"));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/approvals/settings/tools"),
                           devbackend::ScriptedAnswer::json(403, Json{{"error", {{"code", "forbidden"}, {"message", "Admins only"}}}}));
    const qsizetype before = reads(QStringLiteral("slack"));
    const int answeredBefore = connectors.answered();

    QCoro::Task<void> applying = block.apply(*block.tools(), ToolChoice::Auto);
    EXPECT_TRUE(block.isBusy());
    EXPECT_EQ(block.tools()->first().setting, ToolChoice::Auto) << "shown at once";
    test::waitForTask(std::move(applying));
    EXPECT_FALSE(block.isBusy());
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Admins only"));
    EXPECT_FALSE(block.tools()->first().setting);
    EXPECT_EQ(cached(QStringLiteral("slack"))[0]["setting"], Json(nullptr));
    ASSERT_TRUE(test::pumpUntil([&] { return connectors.answered() == answeredBefore + 1; }));
    EXPECT_EQ(reads(QStringLiteral("slack")), before + 1);
    EXPECT_FALSE(block.group(QStringLiteral("Write/delete tools"))->groupPicker()->isHidden());
}

TEST_F(ToolPermissionsTest, TheCacheShowsFirstAndOutlivesAFailedFetch)
{
    prefs.setString(QStringLiteral("connector_tools_") + me.userId + QStringLiteral("_linear"),
                    QString::fromStdString(Json::array({permissionsTool("search", "read", "auto", nullptr), 7}).dump()));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/connectors/linear/tools"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    ToolPermissions& block = open(QStringLiteral("linear"));
    ASSERT_TRUE(block.tools().has_value()) << "the cached list shows before any answer";
    EXPECT_EQ(block.tools()->size(), 1);
    ASSERT_TRUE(test::pumpUntil([&] { return block.hasFailed(); }));
    EXPECT_EQ(block.tools()->size(), 1);
    EXPECT_TRUE(block.placeholderText().isEmpty());

    // Nothing cached and the fetch fails: the card says so.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/connectors/slack/tools"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    ToolPermissions& other = open(QStringLiteral("slack"));
    EXPECT_EQ(other.placeholderText(), QStringLiteral("Loading…"));
    ASSERT_TRUE(test::pumpUntil([&] { return other.hasFailed(); }));
    EXPECT_EQ(other.placeholderText(), QStringLiteral("Couldn't load this connector's tools."));

    // A damaged cache is skipped; the fetch decides.
    prefs.setString(QStringLiteral("connector_tools_") + me.userId + QStringLiteral("_github"), QStringLiteral("{not json"));
    ToolPermissions& damaged = open(QStringLiteral("github"));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    EXPECT_EQ(damaged.tools()->size(), 3);
}

TEST_F(ToolPermissionsTest, AFailedFetchOffersRetryAndIsReadAgainByItselfWhenTheServiceIsBack)
{
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(503, Json{{"detail", "down"}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/connectors/github/tools"), down);
    ToolPermissions& block = open(QStringLiteral("github"), std::nullopt, true, &clock);
    ASSERT_TRUE(test::pumpUntil([&] { return block.hasFailed(); }));
    EXPECT_EQ(block.placeholderText(), QStringLiteral("Couldn't load this connector's tools."));
    EXPECT_NE(block.findChild<AppButton*>(QStringLiteral("tool-permissions-retry")), nullptr);
    const qsizetype failed = reads(QStringLiteral("github"));

    clock.advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return block.tools().has_value(); })) << "read again without Retry";
    EXPECT_EQ(block.tools()->size(), 3);
    EXPECT_FALSE(block.hasFailed());
    EXPECT_EQ(reads(QStringLiteral("github")), failed + 1);

    // Nothing cached again and no rule to wait on: Retry reads at once.
    prefs.remove(QStringLiteral("connector_tools_") + me.userId + QStringLiteral("_github"));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/connectors/github/tools"), down);
    ToolPermissions& again = open(QStringLiteral("github"));
    ASSERT_TRUE(test::pumpUntil([&] { return again.hasFailed(); }));
    auto* retry = again.findChild<AppButton*>(QStringLiteral("tool-permissions-retry"));
    ASSERT_NE(retry, nullptr);
    retry->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return again.tools().has_value(); }));
    EXPECT_EQ(again.tools()->size(), 3);
    EXPECT_FALSE(again.hasFailed());
}

TEST_F(ToolPermissionsTest, SignedOutNothingIsReadOrWritten)
{
    prefs.setString(QStringLiteral("connector_tools__github"), QStringLiteral("[]"));
    ToolPermissions& block = open(QStringLiteral("github"), std::nullopt, false);
    EXPECT_FALSE(block.cacheKey());
    EXPECT_FALSE(block.tools()) << "the empty user's key is not read";
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    EXPECT_EQ(prefs.keys(), QStringList{QStringLiteral("connector_tools__github")});
}

TEST_F(ToolPermissionsTest, AnAnswerForTheConnectorLeftBehindIsDropped)
{
    // GitHub's answer is held back; Slack's comes from the stand-in's own list.
    serve(QStringLiteral("github"), Json::array({permissionsTool("slow", "read", "auto", nullptr)}), 1, 500);
    ToolPermissions& block = open(QStringLiteral("github"));
    ASSERT_TRUE(test::pumpUntil([&] { return reads(QStringLiteral("github")) == 1; }));
    block.setConnectorId(QStringLiteral("slack"));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    clock.advanceMs(600);
    ASSERT_TRUE(test::pumpUntil([&] { return connectors.answered() == 2; })) << "the late answer came back";
    test::drainEvents();
    EXPECT_EQ(block.tools()->first().name, QStringLiteral("mcp_slack_read_channel"));
    EXPECT_EQ(cached(QStringLiteral("slack"))[0]["name"], "mcp_slack_read_channel");
    EXPECT_TRUE(cached(QStringLiteral("github")).is_null());
}

TEST_F(ToolPermissionsTest, EmbedsAndFixedToolsOfferNoPickers)
{
    serve(QStringLiteral("mcp:web"),
          Json::array({permissionsTool("send", "write", "ask", nullptr, true, true),
                       permissionsTool("draft", "write", "ask", nullptr, true, false)}));
    ToolPermissions& embedded = open(QStringLiteral("mcp:web"), QStringLiteral("Help desk"));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    EXPECT_EQ(embedded.introText(),
              QStringLiteral("This server's tools follow Help desk's rules: reads and routine writes run on request, "
                             "important writes wait for a team member's Confirm."));
    ToolPermissionGroup* group = embedded.group(QStringLiteral("Write/delete tools"));
    EXPECT_EQ(group->groupPicker(), nullptr);
    EXPECT_TRUE(group->headerNote().isEmpty());
    Q_EMIT group->headerToggle()->tapped();
    group = embedded.group(QStringLiteral("Write/delete tools"));
    ASSERT_TRUE(group->inputs().open);
    EXPECT_EQ(group->toolPicker(QStringLiteral("send")), nullptr);
    EXPECT_EQ(group->toolNote(QStringLiteral("send")), QStringLiteral("Waits for a team member's Confirm"));
    EXPECT_TRUE(group->toolNote(QStringLiteral("draft")).isEmpty());

    serve(QStringLiteral("linear"), Json::array({permissionsTool("a", "write", "ask", nullptr, false),
                                                 permissionsTool("b", "write", "ask", nullptr, false)}));
    ToolPermissions& fixed = open(QStringLiteral("linear"));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    EXPECT_EQ(fixed.group(QStringLiteral("Read-only tools")), nullptr);
    ToolPermissionGroup* asks = fixed.group(QStringLiteral("Write/delete tools"));
    EXPECT_EQ(asks->headerNote(), QStringLiteral("Always asks"));
    Q_EMIT asks->headerToggle()->tapped();
    EXPECT_EQ(fixed.group(QStringLiteral("Write/delete tools"))->toolNote(QStringLiteral("a")), QStringLiteral("Always asks"));

    // No tools at all: no header, no text.
    serve(QStringLiteral("google"), Json::array());
    ToolPermissions& none = open(QStringLiteral("google"));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    test::drainEvents();
    EXPECT_TRUE(none.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

} // namespace
} // namespace tolvik
