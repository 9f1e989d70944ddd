#include "core/document_editor/editor_protocol.h"
#include "core/document_editor/web_editor_controller.h"
#include "providers/state/state_container.h"
#include "screens/web_editor/web_editor_view.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_editor_web_engine.h"
#include "support/pump_until.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "utils/json/json.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/web/editor_web_engine.h"
#include "widgets/web/web_editor_hosting.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QWidget>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {
namespace {

using test::FakeEngine;
using test::FakeHost;

class LogCapture
{
public:
    LogCapture()
    {
        s_lines = &lines;
        _previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (s_lines)
                s_lines->append(text);
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        s_lines = nullptr;
    }
    QStringList lines;

private:
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler _previous = nullptr;
};

Json message(const char* type, Json payload = Json::object())
{
    Json out = Json::object();
    out["v"] = 1;
    out["type"] = type;
    out["payload"] = std::move(payload);
    return out;
}

Json requestMessage(const char* id, const char* type, Json payload = Json::object())
{
    Json out = message(type, std::move(payload));
    out["id"] = id;
    return out;
}

class WebEditorViewTest : public ::testing::Test
{
protected:
    WebEditorViewTest() : hosting(clock, &engine) {}

    WebEditorConfig baseConfig()
    {
        WebEditorConfig config;
        config.controller = &controller;
        config.entityId = QStringLiteral("doc-1");
        config.initialMarkdown = QStringLiteral("# First");
        config.onChanged = [this](const QString& markdown) { changes.append(markdown); };
        return config;
    }

    WebEditorServices baseServices()
    {
        WebEditorServices services;
        services.hosting = &hosting;
        services.theme = [this] { return theme; };
        services.watchTheme = [this](QObject*, std::function<void()> changed) { themeChanged = std::move(changed); };
        services.pipelinesTeam = [this] { return pipelinesTeam; };
        services.watchPipelines = [this](QObject*, std::function<void(const Json&)> changed) {
            pipelinesChanged = std::move(changed);
        };
        services.listPeople = [this](std::optional<QString> teamId) -> QCoro::Task<Json> {
            peopleAskedFor = teamId;
            Json person = Json::object();
            person["id"] = "u2";
            person["name"] = "Ada";
            person["avatarUrl"] = nullptr;
            co_return Json::array({person});
        };
        services.searchMentions = [](QString, std::optional<QString>) -> QCoro::Task<Json> {
            co_return Json::object({{"hits", Json::array()}});
        };
        services.openUrl = [this](const QString& url) {
            opened.append(url);
            return true;
        };
        return services;
    }

    void make(WebEditorConfig config) { make(std::move(config), baseServices()); }
    void make(WebEditorConfig config, WebEditorServices services)
    {
        view = std::make_unique<WebEditorView>(std::move(config), std::move(services));
        view->resize(600, 400);
        host = engine.last;
    }

    // The page says "ready" and answers the "init" that follows; returns that init.
    Json handshake(bool succeed = true)
    {
        const qsizetype before = host->ofType("init").size();
        host->post(message("ready"), view->hostKey());
        EXPECT_TRUE(test::pumpUntil([&] { return host->ofType("init").size() > before; }));
        const Json init = host->ofType("init").last();
        Json answer = Json::object();
        if (succeed) {
            answer["ok"] = true;
            answer["result"] = nullptr;
        } else {
            answer["ok"] = false;
            answer["error"] = "page broke";
        }
        host->post(requestMessage(init["id"].get<std::string>().c_str(), "response", answer), view->hostKey());
        if (succeed)
            EXPECT_TRUE(test::pumpUntil([&] { return view->isReady(); }));
        else
            test::drainEvents();
        return init;
    }

    // The page's request `type`, answered by the view: the response's payload.
    Json ask(const char* type, Json payload = Json::object())
    {
        const std::string id = "page-" + std::to_string(++asked);
        host->post(requestMessage(id.c_str(), type, std::move(payload)), view->hostKey());
        Json answer;
        EXPECT_TRUE(test::pumpUntil([&] {
            for (const Json& m : host->ofType("response"))
                if (m["id"] == id) {
                    answer = m["payload"];
                    return true;
                }
            return false;
        })) << type;
        return answer;
    }

    test::WebEditorAllowed allowed;
    test::FakeClock clock;
    FakeEngine engine;
    WebEditorHosting hosting;
    WebEditorController controller;
    EditorTheme theme{QStringLiteral("modern"), false, 1.0};
    std::function<void()> themeChanged;
    std::function<void(const Json&)> pipelinesChanged;
    std::optional<QString> pipelinesTeam;
    std::optional<QString> peopleAskedFor;
    QStringList changes;
    QStringList opened;
    std::unique_ptr<WebEditorView> view;
    FakeHost* host = nullptr;
    int asked = 0;
};

std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST_F(WebEditorViewTest, TheKeyReachesOnlyTheEditorPageAndAWrongKeyIsDropped)
{
    make(baseConfig());
    ASSERT_TRUE(view->isSupported());
    EXPECT_EQ(host->loads, 1);
    EXPECT_EQ(view->hostKey().size(), 44);
    EXPECT_NE(view->hostKey(), WebEditorView::makeHostKey());

    host->finishLoad(QUrl(QStringLiteral("https://elsewhere.example/assets/doc_editor/index.html")));
    EXPECT_TRUE(host->otherScripts.isEmpty());
    host->finishLoad(engine.editorPageUrl());
    ASSERT_EQ(host->otherScripts.size(), 1);
    EXPECT_TRUE(host->otherScripts[0].contains(QStringLiteral("\"") + view->hostKey() + QStringLiteral("\"")));

    host->post(message("ready"), QStringLiteral("not-the-key"));
    test::drainEvents();
    EXPECT_TRUE(host->ofType("init").isEmpty());
}

TEST_F(WebEditorViewTest, InitCarriesItsKeysInOrderAndTheOptionalOnesOnlyWhenGiven)
{
    make(baseConfig());
    const Json plain = handshake()["payload"];
    EXPECT_EQ(keysOf(plain), (std::vector<std::string>{"mode", "entityId", "markdown", "editable", "theme",
                                                       "features", "toolbar", "autoHeight"}));
    EXPECT_EQ(plain["mode"], "document");
    EXPECT_EQ(plain["toolbar"], true);
    EXPECT_EQ(plain["markdown"], "# First");
    EXPECT_EQ(plain["theme"]["brightness"], "light");

    WebEditorConfig full = baseConfig();
    full.mode = EditorMode::task;
    full.compact = true;
    full.placeholder = QStringLiteral("Add a description");
    full.prototypeDocumentId = QStringLiteral("proto-1");
    full.title = QStringLiteral("Plan");
    full.features.upload = true; // no upload handler: told as off
    full.features.mentions = true;
    make(full);
    const Json given = handshake()["payload"];
    EXPECT_EQ(keysOf(given), (std::vector<std::string>{"mode", "entityId", "markdown", "editable", "theme", "features",
                                                       "toolbar", "autoHeight", "compact", "placeholder",
                                                       "prototypeDocumentId", "title"}));
    EXPECT_EQ(given["mode"], "task");
    EXPECT_EQ(given["toolbar"], false);
    EXPECT_EQ(given["features"]["upload"], false);
    EXPECT_EQ(given["features"]["mentions"], true);
    EXPECT_EQ(given["features"]["pipelines"], false);
}

TEST_F(WebEditorViewTest, ThePageIsSeededWithTheLatestElseTheLastChangeElseTheFirstMarkdown)
{
    make(baseConfig());
    EXPECT_EQ(handshake()["payload"]["markdown"], "# First");
    host->post(message("change", Json::object({{"markdown", "# Edited"}})), view->hostKey());
    EXPECT_EQ(changes, QStringList{QStringLiteral("# Edited")});
    EXPECT_EQ(handshake()["payload"]["markdown"], "# Edited"); // the page reloaded by itself

    WebEditorConfig withLatest = baseConfig();
    withLatest.latestMarkdown = [] { return std::optional<QString>(QStringLiteral("# Surface")); };
    make(withLatest);
    host->post(message("change", Json::object({{"markdown", "# Edited"}})), view->hostKey());
    EXPECT_EQ(handshake()["payload"]["markdown"], "# Surface");
}

TEST_F(WebEditorViewTest, AFailedInitIsLoggedStaysCoveredAndTheNextReadyTriesAgain)
{
    make(baseConfig());
    {
        LogCapture log;
        handshake(false);
        EXPECT_TRUE(log.lines.contains(QStringLiteral("[WebEditor] init failed: page broke"))) << log.lines.join('\n').toStdString();
    }
    EXPECT_FALSE(view->isReady());
    EXPECT_FALSE(controller.isReady());
    EXPECT_FALSE(view->placeholderView()->isHidden());

    handshake(true);
    EXPECT_TRUE(view->isReady());
    EXPECT_TRUE(controller.isReady());
    EXPECT_TRUE(view->placeholderView()->isHidden());
}

TEST_F(WebEditorViewTest, RefusedRequestsReachThePageAsTheirTexts)
{
    struct Case
    {
        const char* type;
        Json payload;
        bool mentions;
        std::optional<QString> team;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"uploadImage", Json::object({{"bytesBase64", "aGk="}}), true, std::nullopt, "Uploads are off here"},
        {"searchMentions", Json::object({{"q", "ada"}}), false, std::nullopt, "Mentions are off here"},
        {"searchMentions", Json::object({{"q", "   "}}), true, std::nullopt, "searchMentions needs a query"},
        {"listPipelines", Json::object(), true, std::nullopt, "Pipelines are off here"},
        {"definePipeline", Json::object({{"draft", Json::object()}}), true, std::nullopt, "Pipelines are off here"},
        {"definePipeline", Json::object({{"draft", Json::object({{"key", 7}, {"name", "Flow"}})}}), true,
         QStringLiteral("team-1"), "definePipeline: malformed draft"},
        {"definePipeline", Json::object({{"create", true}}), true, QStringLiteral("team-1"), "definePipeline: no draft"},
    };
    StateContainer window;
    for (const Case& c : cases) {
        WebEditorConfig config = baseConfig();
        config.features.mentions = c.mentions;
        config.features.upload = true;
        WebEditorServices services = WebEditorServices::forWindow(window);
        WebEditorServices fakes = baseServices();
        services.hosting = fakes.hosting;
        services.theme = fakes.theme;
        pipelinesTeam = c.team;
        services.pipelinesTeam = fakes.pipelinesTeam;
        make(config, services);
        const Json answer = ask(c.type, c.payload);
        EXPECT_EQ(answer["ok"], false) << c.type;
        EXPECT_EQ(answer["error"], c.error) << c.type;
    }
}

TEST_F(WebEditorViewTest, AnsweredRequestsUseTheSurfaceAndTheWindow)
{
    WebEditorConfig config = baseConfig();
    config.teamId = QStringLiteral("team-7");
    config.features.upload = true;
    QByteArray uploaded;
    config.onUploadImage = [&uploaded](QString name, QString mime, QByteArray bytes) -> QCoro::Task<QString> {
        uploaded = name.toUtf8() + '|' + mime.toUtf8() + '|' + bytes;
        co_return QStringLiteral("https://cdn.example/i.png");
    };
    make(config);

    const Json upload = ask("uploadImage", Json::object({{"mime", "image/png"}, {"bytesBase64", "aGk="}}));
    EXPECT_EQ(upload["result"]["url"], "https://cdn.example/i.png");
    EXPECT_EQ(uploaded, QByteArray("image|image/png|hi"));

    const Json people = ask("listPeople");
    EXPECT_EQ(people["result"][0]["name"], "Ada");
    EXPECT_EQ(peopleAskedFor, QStringLiteral("team-7"));

    EXPECT_EQ(ask("getPrototype", Json::object({{"documentId", ""}}))["result"], Json());
    EXPECT_EQ(ask("listPeople", Json::array())["ok"], true); // a non-object payload reads as empty
}

TEST_F(WebEditorViewTest, ANewConfigurationSendsOnlyWhatChanged)
{
    make(baseConfig());
    handshake();
    host->messages.clear();

    WebEditorConfig readOnly = baseConfig();
    readOnly.editable = false;
    view->setConfig(readOnly);
    test::drainEvents();
    ASSERT_EQ(host->messages.size(), 1);
    EXPECT_EQ(host->messages[0]["type"], "setEditable");
    EXPECT_EQ(host->messages[0]["payload"]["editable"], false);

    WebEditorConfig titled = readOnly;
    titled.title = QStringLiteral("Plan");
    view->setConfig(titled);
    view->setConfig(titled);
    test::drainEvents();
    EXPECT_EQ(host->ofType("setTitle").size(), 1);

    host->messages.clear();
    WebEditorConfig noToolbar = titled;
    noToolbar.toolbar = false;
    view->setConfig(noToolbar);
    ASSERT_TRUE(test::pumpUntil([&] { return !host->ofType("init").isEmpty(); }));
    EXPECT_TRUE(host->ofType("setEditable").isEmpty());
    EXPECT_TRUE(view->isReady()); // it stays ready while the page is reconfigured

    host->messages.clear();
    WebEditorConfig taskMode = noToolbar;
    taskMode.mode = EditorMode::task;
    view->setConfig(taskMode);
    ASSERT_TRUE(test::pumpUntil([&] { return !host->ofType("init").isEmpty(); }));
    EXPECT_EQ(host->ofType("init")[0]["payload"]["mode"], "task");
}

TEST_F(WebEditorViewTest, AThemeChangeSendsSetThemeOnceReady)
{
    make(baseConfig());
    theme.dark = true;
    ASSERT_TRUE(themeChanged);
    themeChanged(); // not ready: nothing
    test::drainEvents();
    EXPECT_TRUE(host->ofType("setTheme").isEmpty());

    EXPECT_EQ(handshake()["payload"]["theme"]["brightness"], "dark");
    themeChanged(); // the same theme as told in init
    theme.fontScale = 1.2;
    themeChanged();
    test::drainEvents();
    ASSERT_EQ(host->ofType("setTheme").size(), 1);
    EXPECT_DOUBLE_EQ(host->ofType("setTheme")[0]["payload"]["fontScale"].get<double>(), 1.2);
}

TEST_F(WebEditorViewTest, PipelineChangesReachTheReadyPageOnce)
{
    make(baseConfig());
    ASSERT_TRUE(pipelinesChanged);
    const Json first = Json::array({Json::object({{"key", "flow"}})});
    pipelinesChanged(first); // not ready: nothing
    handshake();
    pipelinesChanged(first);
    pipelinesChanged(first);
    pipelinesChanged(Json::array());
    test::drainEvents();
    const QList<Json> sent = host->ofType("setPipelines");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0]["payload"]["pipelines"], first);
    EXPECT_EQ(sent[1]["payload"]["pipelines"], Json::array());
}

TEST_F(WebEditorViewTest, ContentHeightCountsOnlyInAutoHeightAndIsClamped)
{
    make(baseConfig());
    handshake();
    host->post(message("contentHeight", Json::object({{"height", 500}})), view->hostKey());
    EXPECT_EQ(view->webViewHeight(), 96);

    WebEditorConfig task = baseConfig();
    task.mode = EditorMode::task;
    task.autoHeight = true;
    task.minHeight = 72;
    make(task);
    EXPECT_EQ(view->webViewHeight(), 72); // before ready: the least height
    handshake();
    const std::vector<std::pair<double, int>> heights = {{5, 72}, {300.2, 301}, {2000000, 1000000}};
    for (const auto& [reported, shown] : heights) {
        host->post(message("contentHeight", Json::object({{"height", reported}})), view->hostKey());
        EXPECT_EQ(view->webViewHeight(), shown) << reported;
    }
    EXPECT_EQ(view->height(), 1000000);
}

TEST_F(WebEditorViewTest, NotificationsReachTheSurfaceOnlyWhenWellFormed)
{
    WebEditorConfig config = baseConfig();
    QStringList navigated;
    config.onNavigate = [&navigated](const QString& kind, const QString& id, const QString& rest) {
        navigated.append(kind + '/' + id + '/' + rest);
    };
    QStringList orphaned;
    config.onOrphanedComments = [&orphaned](const QStringList& ids) { orphaned = ids; };
    make(config);
    const QString key = view->hostKey();
    host->post(message("navigate", Json::object({{"kind", "task"}, {"id", "t1"}, {"rest", "#c"}})), key);
    host->post(message("navigate", Json::object({{"kind", "room"}, {"id", "r1"}})), key);
    host->post(message("navigate", Json::object({{"kind", "document"}, {"id", ""}})), key);
    host->post(message("navigate", Json::object({{"kind", "document"}, {"id", "d1"}})), key);
    EXPECT_EQ(navigated, (QStringList{QStringLiteral("task/t1/#c"), QStringLiteral("document/d1/")}));

    host->post(message("openUrl", Json::object({{"url", "https://example.com/"}})), key);
    host->post(message("openUrl", Json::object({{"url", 5}})), key);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/")});

    host->post(message("orphanedComments", Json::object({{"ids", Json::array({"a", 1, "b"})}})), key);
    EXPECT_EQ(orphaned, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    LogCapture log;
    host->post(message("error", Json::object({{"message", "x is undefined"}})), key);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("[WebEditor] bundle error: x is undefined")));
}

// A post carrying a whole document is read off the main thread, and nothing overtakes it: what
// the page posts after it reaches the surface after it.
TEST_F(WebEditorViewTest, ALongPostIsReadAsideAndStillArrivesInTheOrderPosted)
{
    WebEditorConfig config = baseConfig();
    QStringList heard;
    config.onChanged = [&heard](const QString& markdown) { heard.append(QStringLiteral("change:") + markdown.left(8)); };
    config.onNavigate = [&heard](const QString&, const QString& id, const QString&) {
        heard.append(QStringLiteral("navigate:") + id);
    };
    make(config);
    const QString key = view->hostKey();
    const std::string longText = "# Long\n\n" + std::string(WebEditorView::kLongPostChars, 'x');

    host->post(message("navigate", Json::object({{"kind", "task"}, {"id", "before"}})), key);
    host->post(message("change", Json::object({{"markdown", longText}})), key);
    host->post(message("navigate", Json::object({{"kind", "task"}, {"id", "after"}})), key);
    // A long post with the wrong key is dropped there too, and holds nothing up for good.
    host->post(message("change", Json::object({{"markdown", longText + "!"}})), QStringLiteral("wrong"));
    host->post(message("navigate", Json::object({{"kind", "task"}, {"id", "last"}})), key);
    EXPECT_EQ(heard, QStringList{QStringLiteral("navigate:before")}) << "the long one is still being read";

    ASSERT_TRUE(test::pumpUntil([&] { return heard.size() == 4; }));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("navigate:before"), QStringLiteral("change:# Long\n\n"),
                                  QStringLiteral("navigate:after"), QStringLiteral("navigate:last")}));
    EXPECT_EQ(view->lastMarkdown(), QString::fromStdString(longText));

    // With nothing waiting, a short post is heard at once again.
    host->post(message("navigate", Json::object({{"kind", "task"}, {"id", "now"}})), key);
    EXPECT_EQ(heard.last(), QStringLiteral("navigate:now"));

    // A view closed while its long post is read hears nothing of it.
    host->post(message("change", Json::object({{"markdown", longText}})), key);
    view.reset();
    test::drainEvents(20);
    QThread::msleep(50);
    test::drainEvents(20);
    EXPECT_EQ(heard.size(), 5);
}

TEST_F(WebEditorViewTest, AGoneRenderProcessCoversTheViewAndReloadsWithTheSameKey)
{
    make(baseConfig());
    handshake();
    const QString key = view->hostKey();
    host->post(message("change", Json::object({{"markdown", "# Latest"}})), key);

    host->crash();
    EXPECT_FALSE(view->isReady());
    EXPECT_FALSE(controller.isReady());
    EXPECT_FALSE(view->placeholderView()->isHidden());
    EXPECT_EQ(view->placeholderView()->markdown(), QStringLiteral("# Latest"));
    EXPECT_EQ(host->reloads, 1);
    EXPECT_EQ(engine.hosts, 1);
    EXPECT_EQ(view->hostKey(), key);

    EXPECT_EQ(handshake()["payload"]["markdown"], "# Latest");
    EXPECT_TRUE(view->placeholderView()->isHidden());
}

TEST_F(WebEditorViewTest, WithoutTheEngineOnlyThePlaceholderShows)
{
    WebEditorServices services = baseServices();
    services.hosting = nullptr;
    make(baseConfig(), services);
    EXPECT_FALSE(view->isSupported());
    EXPECT_EQ(view->webWidget(), nullptr);
    EXPECT_EQ(view->placeholderView()->markdown(), QStringLiteral("# First"));
    EXPECT_FALSE(view->placeholderView()->isOpaque());
    // Its links still go where the page's would.
    Q_EMIT view->placeholderView()->linkTapped(QStringLiteral("https://example.com/a"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/a")});

    // The process's own setting comes back after: later tests rely on it.
    const QByteArray kept = qgetenv("TOLVIK_WEB_EDITOR");
    const bool wasSet = qEnvironmentVariableIsSet("TOLVIK_WEB_EDITOR");
    qputenv("TOLVIK_WEB_EDITOR", "off");
    EXPECT_FALSE(webEditorSupportedFor(&hosting));
    qunsetenv("TOLVIK_WEB_EDITOR");
    EXPECT_TRUE(webEditorSupportedFor(&hosting));
    if (wasSet)
        qputenv("TOLVIK_WEB_EDITOR", kept);
}

TEST_F(WebEditorViewTest, TheWarmupStartsAfterADelayOnTheDocumentsScreenOncePerUserAndTheFirstViewReleasesIt)
{
    WebEditorWarmup& warmup = hosting.warmup();
    warmup.forUser(QStringLiteral("u1"));
    // Signed in, on other pages: nothing of the engine loads.
    warmup.documentsShown(false);
    clock.advanceMs(WebEditorWarmup::kStartDelayMs * 10);
    EXPECT_FALSE(warmup.isWaiting());
    EXPECT_EQ(engine.warmPages, 0);
    // The documents screen left before the delay: still nothing.
    warmup.documentsShown(true);
    clock.advanceMs(WebEditorWarmup::kStartDelayMs - 1);
    warmup.documentsShown(false);
    clock.advanceMs(WebEditorWarmup::kStartDelayMs);
    EXPECT_EQ(engine.warmPages, 0);
    // Staying there for the delay starts it.
    warmup.documentsShown(true);
    clock.advanceMs(WebEditorWarmup::kStartDelayMs - 1);
    EXPECT_FALSE(warmup.isRunning());
    clock.advanceMs(1);
    EXPECT_TRUE(warmup.isRunning());
    EXPECT_EQ(engine.warmPages, 1);

    warmup.forUser(QStringLiteral("u1"));
    warmup.documentAboutToOpen();
    clock.advanceMs(WebEditorWarmup::kStartDelayMs);
    EXPECT_TRUE(warmup.isRunning());
    EXPECT_EQ(engine.warmPages, 1);

    make(baseConfig());
    EXPECT_FALSE(warmup.isRunning());
    // Once an editor has opened, neither the screen nor a row warms a second page.
    warmup.documentsShown(true);
    warmup.documentAboutToOpen();
    EXPECT_FALSE(warmup.isWaiting());
    EXPECT_FALSE(warmup.isRunning());

    // Another user on the documents screen waits again; signing out ends the wait.
    warmup.forUser(QStringLiteral("u2"));
    EXPECT_TRUE(warmup.isWaiting());
    warmup.forUser(std::nullopt);
    EXPECT_FALSE(warmup.isWaiting());
    warmup.documentAboutToOpen();
    clock.advanceMs(WebEditorWarmup::kStartDelayMs);
    EXPECT_EQ(engine.warmPages, 1);
}

TEST_F(WebEditorViewTest, ADocumentAboutToOpenStartsTheWarmupAtOnceForASignedInUserOnly)
{
    WebEditorWarmup& warmup = hosting.warmup();
    warmup.documentAboutToOpen(); // nobody signed in yet
    EXPECT_EQ(engine.warmPages, 0);
    warmup.forUser(QStringLiteral("u1"));
    warmup.documentsShown(true);
    EXPECT_TRUE(warmup.isWaiting());
    warmup.documentAboutToOpen();
    EXPECT_TRUE(warmup.isRunning());
    EXPECT_FALSE(warmup.isWaiting()) << "the screen's wait ends once the page runs";
    warmup.documentAboutToOpen();
    clock.advanceMs(WebEditorWarmup::kStartDelayMs);
    EXPECT_EQ(engine.warmPages, 1);
}

// The page's people are the window's: the workspace's members but the user and the nameless.
class WebEditorPeopleTest : public test::TeamsWiringTest
{
protected:
    test::WebEditorAllowed allowed;
    FakeEngine engine;
};

TEST_F(WebEditorPeopleTest, ListPeopleLeavesOutTheUserAndMembersWithoutAName)
{
    const auto nameless = backend.createAccount(QStringLiteral("nameless@example.com"), QStringLiteral("   "));
    const QString workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
    backend->addTeamMember(workspace, bob.userId, QStringLiteral("member"));
    backend->addTeamMember(workspace, nameless.userId, QStringLiteral("member"));
    signInAlice();

    WebEditorHosting hosting(Scheduler::instance(), &engine);
    WebEditorController controller;
    WebEditorConfig config;
    config.controller = &controller;
    config.teamId = workspace;
    WebEditorServices services = WebEditorServices::forWindow(*state);
    services.hosting = &hosting;
    WebEditorView view(config, services);
    FakeHost& host = *engine.last;
    host.post(requestMessage("p-1", "listPeople"), view.hostKey());
    ASSERT_TRUE(test::pumpUntil([&] { return !host.ofType("response").isEmpty(); }, 10000));
    const Json answer = host.ofType("response").first()["payload"];
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    ASSERT_EQ(answer["result"].size(), 1u) << answer.dump();
    EXPECT_EQ(answer["result"][0]["id"], bob.userId.toStdString());
    EXPECT_EQ(answer["result"][0]["name"], "Bob");
}

// The engine's switches join those already set, once, whatever was there before.
TEST(WebEngineProcessFlagsTest, TheSwitchesJoinThoseAlreadySetOnce)
{
    const QByteArray kept = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool wasSet = qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS");
    const struct
    {
        std::optional<QByteArray> before;
        QByteArray after;
    } cases[] = {
        {std::nullopt, "--no-unsandboxed-zygote"},
        {QByteArray(), "--no-unsandboxed-zygote"},
        {"--no-sandbox --disable-gpu", "--no-sandbox --disable-gpu --no-unsandboxed-zygote"},
        {"--no-unsandboxed-zygote --no-sandbox", "--no-unsandboxed-zygote --no-sandbox"},
    };
    for (const auto& test : cases) {
        if (test.before)
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", *test.before);
        else
            qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        addWebEngineProcessFlags();
        addWebEngineProcessFlags();
        EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), test.after) << test.before.value_or("<unset>").constData();
    }
    if (wasSet)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", kept);
    else
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

// The GL check's switch is reserved empty at start (Qt reads empty as unset), a value already
// there is kept: the web layer fills it later in place, only over software GL.
TEST(WebEngineProcessFlagsTest, TheGlCheckSwitchIsReservedEmptyAndAValueSetIsKept)
{
    const QByteArray kept = qgetenv("QT_OPENGL_NO_SANITY_CHECK");
    const bool wasSet = qEnvironmentVariableIsSet("QT_OPENGL_NO_SANITY_CHECK");
    // The engine's switches are set on the way too: they come back after as well.
    const QByteArray keptFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool flagsWereSet = qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QT_OPENGL_NO_SANITY_CHECK");
    addWebEngineProcessFlags();
    EXPECT_TRUE(qEnvironmentVariableIsSet("QT_OPENGL_NO_SANITY_CHECK"));
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("QT_OPENGL_NO_SANITY_CHECK"));
    qputenv("QT_OPENGL_NO_SANITY_CHECK", "1");
    addWebEngineProcessFlags();
    EXPECT_EQ(qgetenv("QT_OPENGL_NO_SANITY_CHECK"), QByteArray("1"));
    if (wasSet)
        qputenv("QT_OPENGL_NO_SANITY_CHECK", kept);
    else
        qunsetenv("QT_OPENGL_NO_SANITY_CHECK");
    if (flagsWereSet)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", keptFlags);
    else
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

} // namespace
} // namespace tolvik
