#include "utils/logging/logging.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <exception>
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

TEST(Logging, StoredFailuresGiveTheLineOfTheFailureTheyHoldOutsideAnyCatch)
{
    CapturedLog log;
    configureLogging(true);
    const QLoggingCategory& category = logCategory("logtest.stored");
    const std::exception_ptr held = std::make_exception_ptr(std::runtime_error("gone"));
    std::exception_ptr other;
    try {
        throw std::logic_error("the one being handled");
    } catch (...) {
        // The held failure is named, not the one in flight.
        logStoredFailure(category, "reading the week", held);
        other = std::current_exception();
    }
    logStoredFailure(category, "reading the week", std::make_exception_ptr(7));
    logStoredFailure(category, "reading the week", nullptr);
    logStoredFailure(category, "reading the week", other, QtInfoMsg);
    EXPECT_EQ(log.lines, (QStringList{"tolvik.logtest.stored reading the week failed: gone",
                                      "tolvik.logtest.stored reading the week failed: unknown error",
                                      "tolvik.logtest.stored reading the week failed: unknown error"}));
}

} // namespace tolvik
