#include "utils/logging/logging.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace tolvik {

TOLVIK_LOGGING_CATEGORY(lcLoggingTestSend, "logtest.send")

namespace {

// Collects what reaches the message handler while alive.
class CapturedLog
{
public:
    CapturedLog()
    {
        current() = this;
        _previous = qInstallMessageHandler(&CapturedLog::handle);
    }
    ~CapturedLog()
    {
        qInstallMessageHandler(_previous);
        current() = nullptr;
        configureLogging(false);
    }
    QStringList lines;

private:
    static CapturedLog*& current()
    {
        static CapturedLog* active = nullptr;
        return active;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (current())
            current()->lines.append(QString::fromLatin1(context.category) + QLatin1Char(' ') + message);
    }
    QtMessageHandler _previous = nullptr;
};

} // namespace

TEST(Logging, CategoriesAreNamedAfterTheirComponent)
{
    EXPECT_STREQ(lcLoggingTestSend().categoryName(), "tolvik.logtest.send");
    const QLoggingCategory& dynamic = logCategory("chat.send");
    EXPECT_STREQ(dynamic.categoryName(), "tolvik.chat.send");
    EXPECT_EQ(&dynamic, &logCategory(std::string("chat.") + "send")) << "one category per component";
}

TEST(Logging, ReleaseSilencesDebugAndInfoOfTolvikOnly)
{
    CapturedLog log;
    QLoggingCategory foreign("elsewhere.thing");

    configureLogging(true);
    qCDebug(lcLoggingTestSend) << "debug";
    qCInfo(logCategory("logtest.other")) << "info";
    qCWarning(lcLoggingTestSend) << "warning";
    debugTagged(u"Sync", QStringLiteral("hidden"));
    qCDebug(foreign) << "foreign";
    EXPECT_EQ(log.lines, (QStringList{"tolvik.logtest.send warning", "elsewhere.thing foreign"}));

    log.lines.clear();
    configureLogging(false);
    qCDebug(lcLoggingTestSend) << "debug";
    qCInfo(logCategory("logtest.other")) << "info";
    debugTagged(u"Sync", QStringLiteral("shown"));
    EXPECT_EQ(log.lines, (QStringList{"tolvik.logtest.send debug", "tolvik.logtest.other info", "tolvik.debug [Sync] shown"}));
}

TEST(Logging, CaughtFailuresNameWhatFailedAndWhy)
{
    CapturedLog log;
    configureLogging(true);
    const QLoggingCategory& category = logCategory("logtest.caught");
    struct Case
    {
        std::function<void()> fail;
        QtMsgType type;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {[] { throw std::runtime_error("disk full"); }, QtWarningMsg,
         {"tolvik.logtest.caught saving the draft failed: disk full"}},
        {[] { throw 42; }, QtWarningMsg, {"tolvik.logtest.caught saving the draft failed: unknown error"}},
        // Release builds keep only warnings.
        {[] { throw std::runtime_error("refused"); }, QtInfoMsg, {}},
        {[] { throw std::runtime_error("refused"); }, QtDebugMsg, {}},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        try {
            c.fail();
        } catch (...) {
            logCaughtFailure(category, "saving the draft", c.type);
        }
        EXPECT_EQ(log.lines, c.expected);
    }

    configureLogging(false);
    log.lines.clear();
    try {
        throw std::runtime_error("refused");
    } catch (...) {
        logCaughtFailure(category, QStringLiteral("asking the host"), QtDebugMsg);
    }
    EXPECT_EQ(log.lines, QStringList{"tolvik.logtest.caught asking the host failed: refused"});
}

} // namespace tolvik
