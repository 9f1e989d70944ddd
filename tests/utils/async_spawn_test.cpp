#include "utils/async/completer.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tolvik {

struct CapturedAsyncLog
{
    QString category;
    QtMsgType type;
    QString text;
};

namespace {

QList<CapturedAsyncLog>* capturedAsyncLogs = nullptr;

void captureAsyncLog(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (capturedAsyncLogs)
        capturedAsyncLogs->append({QString::fromUtf8(context.category), type, text});
}

} // namespace

class AsyncSpawn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        capturedAsyncLogs = &logs;
        _previous = qInstallMessageHandler(captureAsyncLog);
    }
    void TearDown() override
    {
        qInstallMessageHandler(_previous);
        capturedAsyncLogs = nullptr;
    }

    QList<CapturedAsyncLog> logs;

private:
    QtMessageHandler _previous = nullptr;
};

namespace {

QCoro::Task<void> failAfter(Completer<void> gate, std::string message)
{
    co_await gate.task();
    throw std::runtime_error(message);
}

QCoro::Task<int> countAfter(Completer<void> gate, int* runs)
{
    co_await gate.task();
    co_return ++*runs;
}

} // namespace

TEST_F(AsyncSpawn, RunsToTheEndWithoutAnAwaiter)
{
    Completer<void> gate;
    int runs = 0;
    spawn(countAfter(gate, &runs), "count");
    EXPECT_EQ(runs, 0);
    gate.complete();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(logs.isEmpty());
}

TEST_F(AsyncSpawn, LogsAndSwallowsTheErrorWithWhatAndMessage)
{
    Completer<void> gate;
    std::string what = "sync inbox";
    spawn(failAfter(gate, "disk full"), what.c_str());
    what = "overwritten"; // the label is copied at spawn time
    gate.complete();      // must not throw out of here

    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].category, QStringLiteral("tolvik.async"));
    EXPECT_EQ(logs[0].type, QtWarningMsg);
    EXPECT_TRUE(logs[0].text.contains(QStringLiteral("sync inbox"))) << logs[0].text.toStdString();
    EXPECT_TRUE(logs[0].text.contains(QStringLiteral("disk full"))) << logs[0].text.toStdString();
}

TEST_F(AsyncSpawn, ErrorOfATaskThatAlreadyFailedIsLoggedToo)
{
    spawn([]() -> QCoro::Task<void> { throw std::logic_error("at once"); co_return; }(), "eager");
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs[0].text.contains(QStringLiteral("at once")));
}

} // namespace tolvik
