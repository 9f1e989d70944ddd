// A terminal session on the stand-in's live topic through a real ChatGateway, with the fake host
// agent on loopback: files go over the local connection up to 10 MiB, else through the backend.
#include "services/computers/terminal_session.h"

#include "api_context.h"
#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "services/backend/backend_api_exception.h"
#include "services/computers/execution_follower.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_host_agent.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal/terminal_live.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class TerminalSessionLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        devbackend::standInPutComputer(backend->store(), ada.userId,
                                       Json{{"id", "desk"}, {"kind", "personal"}, {"shell_enabled", true}});
        gateway = std::make_unique<ChatGateway>([this](const QString&, const std::optional<QString>& userId) {
            GatewayClientOptions options;
            options.tokenSource = [token = ada.accessToken]() -> QCoro::Task<std::optional<QString>> {
                co_return std::optional<QString>(token);
            };
            return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
        });
        gateway->setUserIdSource([id = ada.userId] { return std::optional<QString>(id); });
        TerminalStartOptions options;
        options.program = QStringLiteral("shell");
        executionId = test::waitForTask(api().start(false, QStringLiteral("desk"), std::nullopt, options)).executionId;
    }
    void TearDown() override
    {
        session.reset();
        test::waitForTask(gateway->reset());
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    TerminalSessionsApi api() const
    {
        return TerminalSessionsApi([token = ada.accessToken] { return std::optional<QString>(token); });
    }
    void open()
    {
        TerminalSessionContext context;
        context.executionId = executionId;
        context.userId = ada.userId;
        context.api = api();
        context.gateway = LiveGateway::over(*gateway);
        context.scheduler = &Scheduler::instance();
        context.clock = &Clock::instance();
        session = std::make_unique<TerminalSession>(std::move(context));
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    std::unique_ptr<ChatGateway> gateway;
    QString executionId;
    std::unique_ptr<TerminalSession> session;
};

TEST_F(TerminalSessionLiveTest, FilesUpToTenMebibytesGoOverTheLocalConnection)
{
    test::FakeHostAgent agent;
    backend->terminals().setHostAgent(QStringLiteral("desk"), agent.port(), true);
    test::waitForTask(api().takeControl(executionId));
    open();
    auto release = session->attach(TerminalSessionView{});
    ASSERT_TRUE(test::pumpUntil([&] { return session->controlling() && session->follower()->hasLocalConnection(); }));

    const QByteArray largest(TerminalSession::kLocalAttachMaxBytes, 'x');
    const TerminalAttachment local = test::waitForTask(session->attachFile(largest, QStringLiteral("big.bin")), 30000);
    EXPECT_EQ(local.path, QStringLiteral("/tmp/big.bin"));
    EXPECT_EQ(agent.receivedOfType("attach").size(), 1);

    try {
        test::waitForTask(session->attachFile(largest + 'x', QStringLiteral("bigger.bin")), 30000);
        ADD_FAILURE() << "one byte more goes to the backend, which refuses it";
    } catch (const BackendApiException& failure) {
        EXPECT_EQ(failure.code(), QStringLiteral("too_large"));
    }
    EXPECT_EQ(agent.receivedOfType("attach").size(), 1) << "not sent locally";

    agent.setAttach(test::FakeHostAgent::Attach::ignore);
    QCoro::Task<TerminalAttachment> waiting = session->attachFile("D", QStringLiteral("d.txt"));
    ASSERT_TRUE(test::pumpUntil([&] { return agent.receivedOfType("attach").size() == 2; }));
    agent.closeClient();
    try {
        test::waitForTask(std::move(waiting));
        ADD_FAILURE() << "an unanswered file fails";
    } catch (const BackendApiException& failure) {
        EXPECT_EQ(failure.code(), QStringLiteral("unanswered"));
    }
}

// The terminal closes (or the account signs out) while a file is made ready for the local
// connection: it does not fall back to the backend through the gone terminal.
TEST_F(TerminalSessionLiveTest, AFileWhoseTerminalClosedWhileItWasEncodedGoesNowhere)
{
    test::FakeHostAgent agent;
    backend->terminals().setHostAgent(QStringLiteral("desk"), agent.port(), true);
    test::waitForTask(api().takeControl(executionId));
    open();
    // Not called: the view goes with the session.
    const auto release = session->attach(TerminalSessionView{});
    ASSERT_TRUE(test::pumpUntil([&] { return session->controlling() && session->follower()->hasLocalConnection(); }));
    backend->clearRequestLog();
    // Large enough to be encoded off the main thread.
    QCoro::Task<TerminalAttachment> sending = session->attachFile(QByteArray(kAttachmentPoolBytes, 'x'), QStringLiteral("big.bin"));
    session.reset();
    EXPECT_THROW(test::waitForTask(std::move(sending), 30000), BackendApiException);
    ASSERT_TRUE(test::pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 30000));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/executions/") + executionId + QStringLiteral("/attachments")).isEmpty());
    EXPECT_TRUE(agent.receivedOfType("attach").isEmpty());
}

QString liveScreenText(const term::Terminal& terminal)
{
    QString out;
    const term::Buffer& buffer = terminal.buffer();
    for (int i = 0; i < buffer.height(); ++i)
        out += buffer.lines()[i].getText() + QLatin1Char('\n');
    return out;
}

// Whether some line from `from` on is a shell prompt ("$ " or, for root, "# ").
bool livePromptAfter(const QString& screen, const QString& from)
{
    const qsizetype at = screen.indexOf(from);
    if (at < 0)
        return false;
    for (const QString& line : screen.mid(at + from.size()).split(u'\n')) {
        const QString shown = line.trimmed();
        if (shown.endsWith(u'$') || shown.endsWith(u'#'))
            return true;
    }
    return false;
}

// The stand-in asked for a real shell: "ls" typed into a new terminal nobody controls takes the
// keyboard, reaches a login shell under a pseudo-terminal and shows its listing and a new prompt.
TEST_F(TerminalSessionLiveTest, LsTypedIntoANewTerminalOfARealShellShowsAListingAndAPrompt)
{
    if (::access("/bin/bash", X_OK) != 0 && ::access("/bin/sh", X_OK) != 0)
        GTEST_SKIP() << "no shell on this machine";
    backend->terminals().setRealShell(true);
    TerminalStartOptions options;
    options.program = QStringLiteral("shell");
    executionId = test::waitForTask(api().start(false, QStringLiteral("desk"), std::nullopt, options)).executionId;
    open();
    TerminalSessionView view;
    view.inUse = [] { return true; };
    auto release = session->attach(std::move(view));
    ASSERT_TRUE(test::pumpUntil([&] { return session->connected() && livePromptAfter(liveScreenText(session->terminal()), QString()); },
                                20000))
        << liveScreenText(session->terminal()).toStdString();
    EXPECT_FALSE(session->controlling()) << "nobody holds the keyboard of a new terminal";

    session->terminal().textInput(QStringLiteral("ls\r"));
    ASSERT_TRUE(test::pumpUntil([&] { return liveScreenText(session->terminal()).contains(QStringLiteral("README.txt")); },
                                20000))
        << liveScreenText(session->terminal()).toStdString();
    EXPECT_TRUE(session->controlling()) << "the first keystroke took the keyboard";
    // A prompt follows the listing.
    ASSERT_TRUE(test::pumpUntil([&] { return livePromptAfter(liveScreenText(session->terminal()), QStringLiteral("README.txt")); },
                                20000))
        << liveScreenText(session->terminal()).toStdString();

    // The viewer's size reaches the shell's terminal.
    session->fitTo({100, 30});
    ASSERT_TRUE(test::pumpUntil([&] { return session->sessionSize() == TerminalSize(100, 30); }, 20000));
    session->terminal().textInput(QStringLiteral("stty size\r"));
    ASSERT_TRUE(test::pumpUntil([&] { return liveScreenText(session->terminal()).contains(QStringLiteral("30 100")); },
                                20000))
        << liveScreenText(session->terminal()).toStdString();

    // A full-screen program runs there too: vim takes an edit and writes the file.
    if (::access("/usr/bin/vim", X_OK) == 0) {
        session->terminal().textInput(QStringLiteral("vim -u NONE -N -i NONE hello.txt\r"));
        ASSERT_TRUE(test::pumpUntil([&] { return session->terminal().isUsingAltBuffer(); }, 20000))
            << liveScreenText(session->terminal()).toStdString();
        session->terminal().textInput(QStringLiteral("ihello\x1b:wq\r"));
        ASSERT_TRUE(test::pumpUntil([&] { return !session->terminal().isUsingAltBuffer(); }, 20000));
        session->terminal().textInput(QStringLiteral("cat hello.txt; echo cat-done\r"));
        ASSERT_TRUE(test::pumpUntil([&] {
            return liveScreenText(session->terminal()).contains(QStringLiteral("\nhello\ncat-done\n"));
        }, 20000)) << liveScreenText(session->terminal()).toStdString();
    }

    session->terminal().textInput(QStringLiteral("exit\r"));
    ASSERT_TRUE(test::pumpUntil([&] { return session->execution() && session->execution()->finished(); }, 20000));
}

} // namespace
} // namespace tolvik
