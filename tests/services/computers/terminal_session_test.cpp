#include "services/computers/terminal_session.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_api_exception.h"
#include "services/computers/execution_follower.h"
#include "services/computers/terminal_screen_cache.h"
#include "services/computers/terminal_session_pool.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/requests_settled.h"
#include "support/wait_for_task.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/terminal.h"
#include "api_context.h"
#include "terminal/terminal_live.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tolvik {
namespace {

// The gateway as the session's follower sees it: the test delivers messages and reads what was
// streamed back (input, resizes, reports).
struct SessionFakeGateway
{
    std::function<void(const GatewayMessage&)> handler;
    std::vector<Json> streamed;

    LiveGateway live()
    {
        LiveGateway gateway;
        gateway.listen = [this](const QString&, std::function<void(const GatewayMessage&)> h, std::function<Json()>) {
            handler = std::move(h);
            return LiveGateway::Remover([this] { handler = nullptr; });
        };
        gateway.stream = [this](const QString&, const Json& data) {
            streamed.push_back(data);
            return true;
        };
        gateway.onClose = [](std::function<void()>) { return LiveGateway::Remover([] {}); };
        gateway.onDenied = [](const QString&, std::function<void(GatewayRefusal)>) { return LiveGateway::Remover([] {}); };
        gateway.lastCloseCode = [] { return std::optional<int>(); };
        return gateway;
    }
    void deliver(const Json& data)
    {
        if (handler)
            handler(GatewayMessage{QStringLiteral("execution:e1:live"), data, false});
    }
    std::vector<QString> inputs() const
    {
        std::vector<QString> found;
        for (const Json& data : streamed) {
            if (JsonRead::text(data, "type") == QLatin1String("input"))
                found.push_back(*JsonRead::text(data, "data"));
        }
        return found;
    }
    std::vector<std::pair<qint64, qint64>> resizes() const
    {
        std::vector<std::pair<qint64, qint64>> found;
        for (const Json& data : streamed) {
            if (JsonRead::text(data, "type") == QLatin1String("resize"))
                found.emplace_back(*JsonRead::integer(data, "cols"), *JsonRead::integer(data, "rows"));
        }
        return found;
    }
};

Json executionJson(const char* status, std::optional<const char*> controller)
{
    Json execution{{"id", "e1"}, {"kind", "terminal"}, {"status", status}};
    if (controller)
        execution["controller_user_id"] = *controller;
    return execution;
}

LiveFrame outputFrame(const QString& id, const QByteArray& bytes, bool truncated = false)
{
    return LiveFrame{id, QStringLiteral("stdout"), QString::fromLatin1(bytes.toBase64()), truncated};
}

LiveFrame sizeFrame(const QString& id, int cols, int rows)
{
    return LiveFrame{id, QStringLiteral("size"), QString::fromStdString(Json{{"cols", cols}, {"rows", rows}}.dump()),
                     false};
}

QString rowText(const term::Terminal& terminal, int y)
{
    term::Buffer& buffer = terminal.buffer();
    return buffer.lines()[buffer.scrollBack() + y].getText();
}

const QByteArray kDeviceAttributesQuery("\x1b[c");

class TerminalSessionTest : public ::testing::Test
{
protected:
    std::unique_ptr<TerminalSession> makeSession(std::optional<QString> userId = QStringLiteral("u1"))
    {
        TerminalSessionContext context;
        context.executionId = QStringLiteral("e1");
        context.userId = std::move(userId);
        context.gateway = gateway.live();
        context.scheduler = &clock;
        context.clock = &clock;
        context.screens = &screens;
        context.copyToClipboard = [this](const QString& text) { copied.push_back(text); };
        context.appState = [this] { return std::optional<Qt::ApplicationState>(appState); };
        return std::make_unique<TerminalSession>(std::move(context));
    }
    // The live stream attaches with the keyboard held by `controller`.
    void attachStream(std::optional<const char*> controller = "u1")
    {
        gateway.deliver(Json{{"type", "attached"}, {"execution", executionJson("running", controller)}});
    }
    TerminalSessionView view()
    {
        TerminalSessionView v;
        v.onRefused = [this](const QString& reason) { refusals.push_back(reason); };
        v.focus = [this] { ++focused; };
        v.inUse = [] { return true; };
        return v;
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    TerminalScreenCache screens{dir.path()};
    SessionFakeGateway gateway;
    Qt::ApplicationState appState = Qt::ApplicationActive;
    std::vector<QString> copied;
    std::vector<QString> refusals;
    int focused = 0;
};

TEST_F(TerminalSessionTest, QueryAnswersLeaveWithoutAViewTypedInputOnlyWithOne)
{
    auto session = makeSession();
    attachStream();
    ASSERT_TRUE(session->controlling());

    session->paint(outputFrame(QStringLiteral("1-0"), kDeviceAttributesQuery));
    ASSERT_EQ(gateway.inputs().size(), 1u) << "the program's query is answered with no view";
    EXPECT_TRUE(gateway.inputs().front().startsWith(QStringLiteral("\x1b[?")));
    session->terminal().textInput(QStringLiteral("ls"));
    EXPECT_EQ(gateway.inputs().size(), 1u) << "typed input needs a view";

    auto release = session->attach(view());
    session->terminal().textInput(QStringLiteral("ls"));
    ASSERT_EQ(gateway.inputs().size(), 2u);
    EXPECT_EQ(gateway.inputs().back(), QStringLiteral("ls"));
    release();
    session->terminal().textInput(QStringLiteral("pwd"));
    EXPECT_EQ(gateway.inputs().size(), 2u);
}

TEST_F(TerminalSessionTest, AViewerThatDoesNotControlSendsNothing)
{
    for (std::optional<const char*> controller : {std::optional<const char*>(), std::optional<const char*>("u2")}) {
        gateway.streamed.clear();
        auto session = makeSession();
        attachStream(controller);
        auto release = session->attach(view());
        EXPECT_FALSE(session->controlling());
        session->paint(outputFrame(QStringLiteral("1-0"), kDeviceAttributesQuery));
        session->terminal().textInput(QStringLiteral("ls"));
        EXPECT_TRUE(gateway.inputs().empty());
        // A clipboard write of a program is not honoured either.
        session->paint(outputFrame(QStringLiteral("2-0"), "\x1b]52;c;aGk=\x07"));
        EXPECT_TRUE(copied.empty());
    }
}

size_t takeOversIn(const std::vector<Json>& streamed)
{
    return size_t(std::count_if(streamed.begin(), streamed.end(), [](const Json& data) {
        return JsonRead::text(data, "type") == QLatin1String("take_over");
    }));
}

TEST_F(TerminalSessionTest, TheFirstKeystrokeIntoAFreeKeyboardTakesItAndArrivesOnceItIsOurs)
{
    auto session = makeSession();
    attachStream(std::nullopt);
    auto release = session->attach(view());
    session->terminal().write(QStringLiteral("\x1b[?1004h"));
    session->terminal().textInput(QStringLiteral("\x1b[I"));
    EXPECT_EQ(takeOversIn(gateway.streamed), 0u) << "a focus report is no keystroke";
    EXPECT_FALSE(session->refusalNote());
    session->terminal().textInput(QStringLiteral("l"));
    session->terminal().textInput(QStringLiteral("s\r"));
    EXPECT_EQ(takeOversIn(gateway.streamed), 1u) << "one claim however much is typed";
    EXPECT_TRUE(gateway.inputs().empty());
    EXPECT_TRUE(session->takingOver());

    gateway.deliver(Json{{"type", "control"}, {"execution", executionJson("user_controlling", "u1")}});
    ASSERT_TRUE(session->controlling());
    EXPECT_EQ(gateway.inputs(), std::vector<QString>{QStringLiteral("ls\r")}) << "what was typed meanwhile, in order";
    session->terminal().textInput(QStringLiteral("pwd"));
    EXPECT_EQ(gateway.inputs().back(), QStringLiteral("pwd"));
    EXPECT_EQ(takeOversIn(gateway.streamed), 1u);
    EXPECT_TRUE(refusals.empty());
}

TEST_F(TerminalSessionTest, AKeystrokeThatCannotArriveIsNeverDroppedSilently)
{
    // The claim is refused: the typing it held is gone, and the refusal says why.
    {
        auto session = makeSession();
        attachStream(std::nullopt);
        auto release = session->attach(view());
        session->terminal().textInput(QStringLiteral("ls"));
        gateway.deliver(Json{{"type", "refused"}, {"reason", "held by Wendo"}});
        EXPECT_EQ(session->refusalNote(), QStringLiteral("held by Wendo"));
        gateway.deliver(Json{{"type", "control"}, {"execution", executionJson("user_controlling", "u1")}});
        EXPECT_TRUE(gateway.inputs().empty()) << "refused typing is not sent later";
    }
    // Another person holds the keyboard: nothing is claimed, and the note says so.
    gateway.streamed.clear();
    refusals.clear();
    {
        auto session = makeSession();
        attachStream("u2");
        auto release = session->attach(view());
        session->terminal().textInput(QStringLiteral("ls"));
        EXPECT_EQ(takeOversIn(gateway.streamed), 0u);
        EXPECT_TRUE(gateway.inputs().empty());
        EXPECT_EQ(session->refusalNote(), QString::fromUtf8(TerminalSession::kKeyboardHeld));
        EXPECT_EQ(refusals.size(), 1u);
    }
    // Not connected yet: the connection note says keystrokes are not arriving.
    {
        auto session = makeSession();
        auto release = session->attach(view());
        session->terminal().textInput(QStringLiteral("ls"));
        EXPECT_TRUE(session->inputUndelivered());
    }
}

TEST_F(TerminalSessionTest, ReplayedOutputNeverAnswers)
{
    test::waitForTask(screens.warm(QStringLiteral("u1")));
    test::waitForTask(screens.save(QStringLiteral("u1"), QStringLiteral("e1"),
                                   SavedScreen{QStringLiteral("cached\x1b[c"), QStringLiteral("7-0"), 30, 6}));
    auto session = makeSession();
    EXPECT_EQ(session->terminal().columns(), 30);
    EXPECT_EQ(session->terminal().rows(), 6);
    EXPECT_EQ(rowText(session->terminal(), 0).trimmed(), QStringLiteral("cached"));
    EXPECT_EQ(session->follower()->cursor(), QStringLiteral("7-0")) << "the stream resumes after the saved frame";
    attachStream();
    auto release = session->attach(view());

    session->paint(outputFrame(QStringLiteral("0-0"), kDeviceAttributesQuery));
    EXPECT_TRUE(gateway.inputs().empty());
    session->paint(outputFrame(QStringLiteral("8-0"), kDeviceAttributesQuery));
    EXPECT_EQ(gateway.inputs().size(), 1u) << "a live frame's query is answered";
}

TEST_F(TerminalSessionTest, TrimmedFramesCarryTheirNotes)
{
    auto session = makeSession();
    session->terminal().resize(40, 6);
    session->paint(outputFrame(QStringLiteral("0-0"), "old", true));
    EXPECT_EQ(rowText(session->terminal(), 0).trimmed(), QString::fromUtf8(TerminalSession::kEarlierTrimmed));
    EXPECT_EQ(rowText(session->terminal(), 1).trimmed(), QStringLiteral("old"));

    session->paint(outputFrame(QStringLiteral("1-0"), "new", true));
    EXPECT_EQ(rowText(session->terminal(), 1).trimmed(), QStringLiteral("oldnew"));
    EXPECT_EQ(rowText(session->terminal(), 2).trimmed(), QString::fromUtf8(TerminalSession::kTrimmed));
}

TEST_F(TerminalSessionTest, TheScreenIsSavedOnlyAfterAFrameThatEndsCleanly)
{
    test::waitForTask(screens.warm(QStringLiteral("u1")));
    auto session = makeSession();
    session->paint(outputFrame(QStringLiteral("1-0"), "half\x1b["));
    clock.advanceMs(TerminalSession::kSaveDelayMs);
    EXPECT_FALSE(screens.peek(QStringLiteral("u1"), QStringLiteral("e1"))) << "mid-sequence: nothing to save";

    session->paint(outputFrame(QStringLiteral("2-0"), "31mred\x1b[0m"));
    clock.advanceMs(TerminalSession::kSaveDelayMs - 1);
    EXPECT_FALSE(screens.peek(QStringLiteral("u1"), QStringLiteral("e1")));
    clock.advanceMs(1);
    const std::optional<SavedScreen> saved = screens.peek(QStringLiteral("u1"), QStringLiteral("e1"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->cursor, QStringLiteral("2-0"));
    EXPECT_EQ(saved->cols, session->terminal().columns());

    // Output that never pauses is still saved 15 s after the first unsaved frame.
    for (int i = 0; i < 16; ++i) {
        session->paint(outputFrame(QStringLiteral("%1-0").arg(10 + i), "x"));
        clock.advanceMs(1000);
    }
    EXPECT_EQ(screens.peek(QStringLiteral("u1"), QStringLiteral("e1"))->cursor, QStringLiteral("24-0"));

    // A replayed frame clears the cursor: closing then saves nothing newer.
    session->paint(outputFrame(QStringLiteral("0-0"), "again"));
    session->close();
    EXPECT_EQ(screens.peek(QStringLiteral("u1"), QStringLiteral("e1"))->cursor, QStringLiteral("24-0"));
}

TEST_F(TerminalSessionTest, TheControllingViewerAsksForItsFitAndFollowsTheAnswer)
{
    auto session = makeSession();
    attachStream();
    auto release = session->attach(view());
    session->paint(sizeFrame(QStringLiteral("0-0"), 80, 24));
    clock.advanceMs(1);
    ASSERT_EQ(session->terminal().columns(), 80);

    for (TerminalSize tooSmall : {TerminalSize{19, 30}, TerminalSize{100, 4}}) {
        session->fitTo(tooSmall);
        clock.advanceMs(TerminalSession::kFitDelayMs);
        EXPECT_EQ(session->terminal().columns(), 80);
        EXPECT_EQ(session->terminal().rows(), 24);
        EXPECT_TRUE(gateway.resizes().empty());
    }

    session->fitTo({100, 30});
    clock.advanceMs(TerminalSession::kFitDelayMs);
    ASSERT_EQ(gateway.resizes().size(), 1u);
    EXPECT_EQ(gateway.resizes().front(), (std::pair<qint64, qint64>(100, 30)));
    EXPECT_EQ(session->terminal().columns(), 100);

    session->paint(sizeFrame(QStringLiteral("3-0"), 90, 28));
    EXPECT_EQ(session->terminal().columns(), 100) << "another size is ignored while the ask is due";
    clock.advanceMs(TerminalSession::kAskWaitMs);
    EXPECT_FALSE(session->askedSize());
    EXPECT_EQ(session->terminal().columns(), 90) << "unconfirmed: back to the session's size";
    EXPECT_EQ(session->terminal().rows(), 28);

    session->fitTo({120, 40});
    clock.advanceMs(TerminalSession::kFitDelayMs);
    session->paint(sizeFrame(QStringLiteral("0-0"), 70, 20));
    EXPECT_EQ(session->terminal().columns(), 70) << "a replayed size is taken even while asking";
    session->fitTo({110, 40});
    clock.advanceMs(TerminalSession::kFitDelayMs);
    session->paint(sizeFrame(QStringLiteral("5-0"), 110, 40));
    EXPECT_FALSE(session->askedSize()) << "the asked size confirms the ask";
    clock.advanceMs(TerminalSession::kAskWaitMs);
    EXPECT_EQ(session->terminal().columns(), 110);
}

TEST_F(TerminalSessionTest, AViewerWithoutTheKeyboardFollowsTheSessionSize)
{
    auto session = makeSession();
    attachStream(std::nullopt);
    auto release = session->attach(view());
    session->paint(sizeFrame(QStringLiteral("0-0"), 81, 25));
    session->fitTo({120, 40});
    clock.advanceMs(TerminalSession::kFitDelayMs);
    EXPECT_EQ(session->terminal().columns(), 81);
    EXPECT_TRUE(gateway.resizes().empty());
}

TEST_F(TerminalSessionTest, ARefusalIsToldOncePerReasonEveryTenSeconds)
{
    auto session = makeSession();
    auto release = session->attach(view());
    gateway.deliver(Json{{"type", "refused"}, {"reason", "busy"}});
    clock.advanceMs(5000);
    gateway.deliver(Json{{"type", "refused"}, {"reason", "busy"}});
    EXPECT_EQ(session->refusalNote(), QStringLiteral("busy")) << "the note is renewed";
    EXPECT_EQ(refusals.size(), 1u);
    clock.advanceMs(TerminalSession::kRefusalNoteMs);
    EXPECT_FALSE(session->refusalNote());
    clock.advanceMs(2000);
    gateway.deliver(Json{{"type", "refused"}, {"reason", "busy"}});
    EXPECT_EQ(refusals.size(), 2u) << "10 s after it was told, it is told again";
}

TEST_F(TerminalSessionTest, ATakeOverIsRefusedWhenNotConnectedAndARefusalAnswersAPendingOne)
{
    auto session = makeSession();
    auto release = session->attach(view());
    EXPECT_FALSE(session->takeOver());
    EXPECT_EQ(session->takeOverError(), QString::fromLatin1(TerminalSession::kNotConnected));

    attachStream(std::nullopt);
    ASSERT_TRUE(session->takeOver());
    EXPECT_TRUE(session->takingOver());
    EXPECT_FALSE(session->takeOverError());
    gateway.deliver(Json{{"type", "refused"}, {"reason", "held by Wendo"}});
    EXPECT_FALSE(session->takingOver());
    EXPECT_EQ(session->takeOverError(), QStringLiteral("held by Wendo"));
    EXPECT_TRUE(refusals.empty()) << "the refusal answered the take-over and is not told again";
    EXPECT_FALSE(session->refusalNote());
}

TEST_F(TerminalSessionTest, ClipboardWritesNeedTheKeyboardAViewAndAnActiveApplication)
{
    auto session = makeSession();
    attachStream();
    const QByteArray osc52("\x1b]52;c;aGk=\x07"); // "hi"
    session->paint(outputFrame(QStringLiteral("1-0"), osc52));
    EXPECT_TRUE(copied.empty()) << "no view";
    auto release = session->attach(view());
    appState = Qt::ApplicationInactive;
    session->paint(outputFrame(QStringLiteral("2-0"), osc52));
    EXPECT_TRUE(copied.empty()) << "not active";
    appState = Qt::ApplicationActive;
    session->paint(outputFrame(QStringLiteral("3-0"), osc52));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.front(), QStringLiteral("hi"));
}

TEST_F(TerminalSessionTest, GainingTheKeyboardFocusesTheViewer)
{
    auto session = makeSession();
    auto release = session->attach(view());
    attachStream(std::nullopt);
    EXPECT_EQ(focused, 0);
    Json changed = executionJson("user_controlling", "u1");
    session->setExecution(*TerminalExecution::fromJson(changed));
    EXPECT_TRUE(session->controlling());
    EXPECT_EQ(focused, 1);
    changed["controller_viewer_id"] = "another-viewer";
    session->setExecution(*TerminalExecution::fromJson(changed));
    EXPECT_FALSE(session->controlling());
    EXPECT_TRUE(session->heldElsewhere());
}

TEST_F(TerminalSessionTest, InboxChangesOfItsExecutionReachTheSession)
{
    ChatInboxRouter inbox;
    TerminalSessionContext context;
    context.executionId = QStringLiteral("e1");
    context.userId = QStringLiteral("u1");
    context.scheduler = &clock;
    context.clock = &clock;
    context.inbox = &inbox;
    TerminalSession session(std::move(context));
    const auto change = [&inbox](const char* executionId, const char* status) {
        inbox.route(QStringLiteral("execution.changed"), QStringLiteral("user:u1"),
                    Json{{"execution_id", executionId}, {"status", status}}, QStringLiteral("u1"));
    };
    change("e1", "paused");
    EXPECT_FALSE(session.execution()) << "changes before the first record are dropped";

    session.setExecution(*TerminalExecution::fromJson(executionJson("running", std::nullopt)));
    change("e2", "paused");
    EXPECT_EQ(session.execution()->status, QStringLiteral("running")) << "another execution's change";
    change("e1", "paused");
    EXPECT_EQ(session.execution()->status, QStringLiteral("paused"));
    session.close();
    change("e1", "running");
    EXPECT_EQ(session.execution()->status, QStringLiteral("paused")) << "a closed session hears nothing";
}

TEST(TerminalSessionNames, ScreenshotNamesArePaddedTimes)
{
    EXPECT_EQ(terminalScreenshotName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
              QStringLiteral("screenshot-20260102-030405.png"));
    EXPECT_EQ(terminalScreenshotName(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58))),
              QStringLiteral("screenshot-20261231-235958.png"));
}

// Taking the keyboard from Wendo over the stand-in, and against a backend that never answers.
class TerminalSessionTakeOverTest : public TerminalSessionTest
{
protected:
    void useBackend(const QString& url)
    {
        AppConstants::setBackendUrl(url);
        HttpTransport::setTrustedHosts({url});
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    std::unique_ptr<TerminalSession> makeSessionFor(const QString& executionId, const QString& userId,
                                                    const QString& token)
    {
        TerminalSessionContext context;
        context.executionId = executionId;
        context.userId = userId;
        context.api = TerminalSessionsApi([token] { return std::optional<QString>(token); });
        context.scheduler = &clock;
        context.clock = &clock;
        return std::make_unique<TerminalSession>(std::move(context));
    }
    template<typename T>
    static std::optional<QString> failureCode(QCoro::Task<T> task)
    {
        try {
            test::waitForTask(std::move(task));
        } catch (const BackendApiException& failure) {
            return failure.code();
        }
        return std::nullopt;
    }
};

TEST_F(TerminalSessionTakeOverTest, APauseAnsweredPausedTakesControlAtOnce)
{
    test::DevBackendFixture backend;
    useBackend(backend.baseUrl().toString());
    const test::DevBackendAccount ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
    devbackend::standInPutComputer(backend->store(), ada.userId,
                                   Json{{"id", "desk"}, {"kind", "personal"}, {"location", "desk"}, {"can_use", true},
                                        {"state", "online"}, {"shell_enabled", true},
                                        {"capabilities", {{"terminal", {{"interactive", true}}}}}});
    TerminalSessionsApi api([token = ada.accessToken] { return std::optional<QString>(token); });
    TerminalStartOptions options;
    options.program = QStringLiteral("shell");
    const QString executionId =
        test::waitForTask(api.start(false, QStringLiteral("desk"), std::nullopt, options)).executionId;

    auto session = makeSessionFor(executionId, ada.userId, ada.accessToken);
    test::waitForTask(session->takeOverFromWendo());
    ASSERT_TRUE(session->execution());
    EXPECT_EQ(session->execution()->controllerUserId, ada.userId);
    EXPECT_TRUE(session->controlling());
}

TEST_F(TerminalSessionTakeOverTest, AnUnconfirmedPauseTimesOutAndAFinishFailsIt)
{
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    useBackend(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));

    {
        auto session = makeSessionFor(QStringLiteral("e1"), QStringLiteral("u1"), QStringLiteral("token"));
        QCoro::Task<void> taking = session->takeOverFromWendo();
        clock.advanceMs(TerminalSession::kPauseWaitMs);
        EXPECT_EQ(failureCode(std::move(taking)), QStringLiteral("pause_timeout"));
        EXPECT_FALSE(session->controlling());
    }
    {
        auto session = makeSessionFor(QStringLiteral("e1"), QStringLiteral("u1"), QStringLiteral("token"));
        QCoro::Task<void> taking = session->takeOverFromWendo();
        session->setExecution(*TerminalExecution::fromJson(executionJson("completed", std::nullopt)));
        EXPECT_EQ(failureCode(std::move(taking)), QStringLiteral("finished"));
    }
    // The pauses outlive their sessions: each ends on the transport's own limit on this test's
    // clock, before the clock goes. One left out would hold every later test's wait for quiet.
    clock.advanceMs(120000);
    EXPECT_TRUE(test::settleRequests());
}

// Pool: sessions made without a live stream; a view marks the ones on screen.
class TerminalSessionPoolTest : public ::testing::Test
{
protected:
    TerminalSessionPool makePool(std::optional<int> streams = std::nullopt)
    {
        return TerminalSessionPool(
            QStringLiteral("u1"),
            [this](const QString& executionId) {
                TerminalSessionContext context;
                context.executionId = executionId;
                context.userId = QStringLiteral("u1");
                context.scheduler = &clock;
                context.clock = &clock;
                return std::make_unique<TerminalSession>(std::move(context));
            },
            [streams] { return streams; });
    }
    test::FakeClock clock;
    std::vector<std::function<void()>> releases;
};

TEST_F(TerminalSessionPoolTest, CapacityFollowsTheGatewayUpToSix)
{
    EXPECT_EQ(makePool().capacity(), 6);
    EXPECT_EQ(makePool(2).capacity(), 2);
    EXPECT_EQ(makePool(10).capacity(), 6);
}

TEST_F(TerminalSessionPoolTest, EvictionClosesOnlyUnviewedSessionsOldestFirst)
{
    TerminalSessionPool pool = makePool();
    for (const char* id : {"A", "B", "C", "D", "E", "F"})
        pool.acquire(QString::fromLatin1(id));
    for (const char* id : {"A", "B", "C", "D"})
        releases.push_back(pool.find(QString::fromLatin1(id))->attach(TerminalSessionView{}));
    QPointer<TerminalSession> e = pool.find(QStringLiteral("E"));

    pool.acquire(QStringLiteral("G"));
    EXPECT_TRUE(e.isNull()) << "E is closed and gone";
    EXPECT_EQ(pool.keys(), (QStringList{"A", "B", "C", "D", "F", "G"}));

    pool.acquire(QStringLiteral("A"));
    EXPECT_EQ(pool.keys(), (QStringList{"B", "C", "D", "F", "G", "A"})) << "re-acquiring evicts nothing";

    // Everything on screen: the pool grows past its capacity rather than close a shown session.
    releases.push_back(pool.find(QStringLiteral("F"))->attach(TerminalSessionView{}));
    releases.push_back(pool.find(QStringLiteral("G"))->attach(TerminalSessionView{}));
    pool.acquire(QStringLiteral("H"));
    EXPECT_EQ(pool.keys().size(), 7);
    EXPECT_EQ(pool.keys().last(), QStringLiteral("H")) << "the newest is never the one evicted";
    for (auto& release : releases)
        release();
}

TEST_F(TerminalSessionPoolTest, AFinishedSessionIsEndedWhenItsLastViewerLeaves)
{
    TerminalSessionPool pool = makePool();
    TerminalSession& session = pool.acquire(QStringLiteral("A"));
    auto release = session.attach(TerminalSessionView{});
    pool.releaseIfFinished(session);
    EXPECT_TRUE(pool.find(QStringLiteral("A"))) << "no record yet";
    session.setExecution(*TerminalExecution::fromJson(Json{{"id", "A"}, {"status", "completed"}}));
    pool.releaseIfFinished(session);
    EXPECT_TRUE(pool.find(QStringLiteral("A"))) << "still on screen";
    release();
    pool.releaseIfFinished(session);
    EXPECT_FALSE(pool.find(QStringLiteral("A")));

    TerminalSession& running = pool.acquire(QStringLiteral("B"));
    running.setExecution(*TerminalExecution::fromJson(Json{{"id", "B"}, {"status", "running"}}));
    pool.releaseIfFinished(running);
    EXPECT_TRUE(pool.find(QStringLiteral("B")));
    pool.end(QStringLiteral("missing"));
    pool.clear();
    EXPECT_TRUE(pool.keys().isEmpty());
}

} // namespace
} // namespace tolvik
