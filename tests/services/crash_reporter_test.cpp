#include "services/analytics/crash_reporter.h"
#include "support/fakes/fake_clock.h"
#include "utils/logging/fatal_signal_trace.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include <sys/resource.h>
#include <unistd.h>

namespace tolvik {

namespace {

nlohmann::ordered_json crashReportJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return nlohmann::ordered_json::parse(file.readAll().toStdString());
}

void writeCrashTestFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The reporter of a crash case: the app's folder name and limit, in a folder of its own.
struct CrashTestReporter
{
    QTemporaryDir dir;
    CrashReporter reporter{dir.filePath(QStringLiteral("crash_reports")), 5};

    CrashTestReporter() { reporter.setAppVersion(QStringLiteral("2.0.1")); }
};

// In a child about to crash: no core file for the crash the test causes.
void crashTestNoCore()
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

// The same with `reporter` armed for fatal signals; a child that cannot arm it ends with 3.
void crashTestArm(CrashReporter& reporter)
{
    crashTestNoCore();
    if (!reporter.reportFatalSignals())
        std::_Exit(3);
}

} // namespace

TEST(CrashReporter, WritesOneJsonReportPerError)
{
    test::FakeClock clock;
    QTemporaryDir dir;
    CrashReporter reporter(dir.filePath(QStringLiteral("reports")));
    reporter.setAppVersion(QStringLiteral("1.4.2"));
    const QString id = reporter.write(QStringLiteral("null room"), QStringLiteral("#0 open()\n#1 main()"), true);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^20240501T100000000Z-[0-9a-f]{8}$")).match(id).hasMatch()) << id.toStdString();

    const QString path = dir.filePath(QStringLiteral("reports/") + id + QStringLiteral(".json"));
    const auto json = crashReportJson(path);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["time"], "2024-05-01T10:00:00.000Z");
    EXPECT_EQ(json["fatal"], true);
    EXPECT_EQ(json["error"], "null room");
    EXPECT_EQ(json["stack"], "#0 open()\n#1 main()");
    EXPECT_EQ(json["app_version"], "1.4.2");
    EXPECT_EQ(json["platform"], "macos");
    // Reports may hold private data: owner only.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    clock.advanceMs(1000);
    reporter.write(QStringLiteral("minor"), QString(), false);
    const QList<CrashReport> reports = reporter.reports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].error, QStringLiteral("minor")); // newest first
    EXPECT_FALSE(reports[0].fatal);
    EXPECT_TRUE(reports[0].stack.isEmpty());
    EXPECT_EQ(reports[1].id, id);
    EXPECT_TRUE(reports[1].fatal);
    EXPECT_EQ(reports[1].time, clock.now().plusMillis(-1000));
    EXPECT_EQ(reports[1].appVersion, QStringLiteral("1.4.2"));
    EXPECT_EQ(reports[1].platform, QStringLiteral("macos"));
}

TEST(CrashReporter, KeepsOnlyTheNewestAndLeavesOtherFilesAlone)
{
    test::FakeClock clock;
    QTemporaryDir dir;
    CrashReporter reporter(dir.path(), 3);
    writeCrashTestFile(dir.filePath(QStringLiteral("other.json")), "{}");
    // A damaged report, named as the newest: it counts towards the limit but is not listed.
    writeCrashTestFile(dir.filePath(QStringLiteral("29990101T000000000Z-0000000a.json")), "not json");
    for (int i = 1; i <= 5; ++i) {
        reporter.write(QStringLiteral("e%1").arg(i), QString(), false);
        clock.advanceMs(1000);
    }
    QStringList errors;
    for (const CrashReport& report : reporter.reports())
        errors.append(report.error);
    EXPECT_EQ(errors, (QStringList{QStringLiteral("e5"), QStringLiteral("e4")}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);

    reporter.removeAll();
    EXPECT_TRUE(reporter.reports().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("other.json")});
}

TEST(CrashReporter, ReportsOfOneMillisecondKeepTheOrderTheyWereWrittenIn)
{
    test::FakeClock clock;
    QTemporaryDir dir;
    CrashReporter reporter(dir.path(), 3);
    for (int i = 1; i <= 6; ++i)
        ASSERT_FALSE(reporter.write(QStringLiteral("e%1").arg(i), QString(), false).isEmpty());
    QStringList errors;
    for (const CrashReport& report : reporter.reports())
        errors.append(report.error);
    EXPECT_EQ(errors, (QStringList{QStringLiteral("e6"), QStringLiteral("e5"), QStringLiteral("e4")}))
        << "newest first, and the limit prunes the oldest";
    EXPECT_EQ(reporter.reports().value(0).time, clock.now()) << "the report's time stays the real one";
}

TEST(CrashReporter, RemovesOnlyItsOwnReportsById)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("reports"));
    writeCrashTestFile(dir.filePath(QStringLiteral("victim.json")), "{}");
    CrashReporter reporter(dir.filePath(QStringLiteral("reports")));
    const QString id = reporter.write(QStringLiteral("x"), QString(), false);
    ASSERT_FALSE(id.isEmpty());

    const QStringList badIds{QStringLiteral("../victim"), dir.filePath(QStringLiteral("victim")),
                             id + QStringLiteral("/../../victim"), QString(), QStringLiteral("*")};
    for (const QString& bad : badIds)
        EXPECT_FALSE(reporter.remove(bad)) << bad.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("victim.json"))));
    EXPECT_EQ(reporter.reports().size(), 1);

    EXPECT_TRUE(reporter.remove(id));
    EXPECT_FALSE(reporter.remove(id));
    EXPECT_TRUE(reporter.reports().isEmpty());
}

TEST(CrashReporter, DefaultFolderIsUnderAppData)
{
    CrashReporter reporter;
    EXPECT_EQ(reporter.folder(),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/crash_reports"));
    const QString id = reporter.write(QStringLiteral("default"), QString(), false);
    EXPECT_TRUE(QFile::exists(reporter.folder() + QLatin1Char('/') + id + QStringLiteral(".json")));
    reporter.removeAll();
}

TEST(CrashReporter, CriticalMessagesWriteANonFatalReport)
{
    QTemporaryDir dir;
    CrashReporter reporter(dir.path());
    CrashReporter::installHandlers(reporter);
    qCritical("database went away: %d", 7);
    qWarning("only a warning");
    CrashReporter::uninstallHandlers();
    qCritical("after uninstalling");

    const QList<CrashReport> reports = reporter.reports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports[0].fatal);
    EXPECT_TRUE(reports[0].error.startsWith(QStringLiteral("database went away: 7"))) << reports[0].error.toStdString();
}

TEST(CrashReporterDeathTest, UncaughtExceptionsAndQFatalWriteAFatalReport)
{
    QTemporaryDir dir;
    CrashReporter reporter(dir.path());
    EXPECT_DEATH(
        {
            CrashReporter::installHandlers(reporter);
            try {
                throw std::runtime_error("kaboom");
            } catch (...) {
                std::terminate();
            }
        },
        "kaboom");
    EXPECT_DEATH(
        {
            CrashReporter::installHandlers(reporter);
            qFatal("fatal-%s", "boom");
        },
        "fatal-boom");

    const QList<CrashReport> reports = reporter.reports();
    ASSERT_EQ(reports.size(), 2);
    QStringList errors;
    for (const CrashReport& report : reports) {
        EXPECT_TRUE(report.fatal);
        EXPECT_FALSE(report.stack.isEmpty());
        errors.append(report.error);
    }
    EXPECT_TRUE(errors.contains(QStringLiteral("uncaught exception: kaboom"))) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(std::any_of(errors.cbegin(), errors.cend(), [](const QString& e) { return e.startsWith(QStringLiteral("fatal-boom")); }));
}

namespace {

// The crashing code of the fatal signal tests: out of line, so each is a frame of its own.
[[gnu::noinline]] void crashTestWriteThroughNull(const char* zero)
{
    // A null pointer the compiler cannot see coming.
    volatile int* target = reinterpret_cast<volatile int*>(std::uintptr_t(std::atoi(zero)));
    *target = 1;
}

[[gnu::noinline]] void crashTestWaitForOutsideSignal()
{
    const pid_t self = ::getpid();
    if (::fork() == 0) {
        ::kill(self, SIGSEGV);
        ::_exit(0);
    }
    for (;;)
        ::pause();
}

[[gnu::noinline]] int crashTestRecurse(int depth, int stop)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == stop)
        return frame[0];
    return crashTestRecurse(depth + 1, stop) + frame[0];
}

[[gnu::noinline]] void crashTestOverflowTheStack(const char* never)
{
    crashTestRecurse(0, std::atoi(never));
}

[[gnu::noinline]] void crashTestGiveUp(const char* what)
{
    qFatal("gave up on the %s", what);
}

// Calls what a freed std::function leaves: a function pointer to 0 or to garbage, as hex.
[[gnu::noinline]] void crashTestCallThrough(const char* address)
{
    const auto target = reinterpret_cast<void (*)()>(std::uintptr_t(std::strtoull(address, nullptr, 16)));
    [[maybe_unused]] volatile int after = 0;
    target();
    // Work after the call keeps it a call, not a jump.
    after = 1;
}

} // namespace

TEST(CrashReporterDeathTest, AFatalSignalWritesOneReportWithTheCrashingStackAndDiesOfIt)
{
    if (!fatalSignalsTraced())
        GTEST_SKIP() << "sanitizer builds leave crashes to the sanitizer's report";
    struct Case
    {
        const char* name;
        std::function<void()> crash;
        int signal;
        const char* error;
        const char* frame; // a function of the crashing code
        bool whole;        // the walk reaches the test's own frames
    };
    const Case cases[] = {
        {"a write through null", [] { crashTestWriteThroughNull("0"); }, SIGSEGV, "SIGSEGV (segmentation fault) at 0x0",
         "crashTestWriteThroughNull(", true},
        {"kill -SEGV from another process", [] { crashTestWaitForOutsideSignal(); }, SIGSEGV, "SIGSEGV (segmentation fault) sent by process",
         "crashTestWaitForOutsideSignal(", true},
        {"a stack overflow", [] { crashTestOverflowTheStack("-1"); }, SIGSEGV, "SIGSEGV (segmentation fault) at 0x", "crashTestRecurse(", false},
        {"qFatal's abort", [] { crashTestGiveUp("database"); }, SIGABRT, "gave up on the database", "crashTestGiveUp(", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrashTestReporter crashes;
        CrashReporter& reporter = crashes.reporter;
        const auto crashingChild = [&] {
            crashTestArm(reporter);
            CrashReporter::installHandlers(reporter);
            reporter.setUserIdentifier(QStringLiteral("user-7"));
            reporter.setCustomKey(QStringLiteral("call.step"), QStringLiteral("joining"));
            reporter.log(QStringLiteral("opened the room \"Ä\""));
            reporter.log(QStringLiteral("last line before the crash"));
            c.crash();
        };
        EXPECT_EXIT(crashingChild(), ::testing::KilledBySignal(c.signal), "");

        // The next start.
        const QStringList completed = reporter.completeFatalReports();
        const QList<CrashReport> reports = reporter.reports();
        ASSERT_EQ(reports.size(), 1);
        const CrashReport& report = reports[0];
        EXPECT_EQ(completed, QStringList{report.id});
        EXPECT_TRUE(report.fatal);
        EXPECT_TRUE(report.error.startsWith(QLatin1String(c.error))) << report.error.toStdString();
        EXPECT_TRUE(report.stack.contains(QLatin1String(c.frame))) << report.stack.toStdString();
        // The crashing frame also names its file and the offset addr2line takes.
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        const QStringList frames = report.stack.split(QLatin1Char('\n'));
        const auto crashing = std::find_if(frames.cbegin(), frames.cend(),
                                           [&c](const QString& line) { return line.contains(QLatin1String(c.frame)); });
        ASSERT_NE(crashing, frames.cend());
        EXPECT_TRUE(crashing->contains(QStringLiteral(" (") + program + QStringLiteral("+0x"))) << crashing->toStdString();
        EXPECT_FALSE(report.stack.contains(QLatin1String("_ZN"))) << "demangled at the next start";
        // Where it faulted comes first, then the walked stack: whole, not only what came before the walk.
        EXPECT_TRUE(frames[0].startsWith(QLatin1String("pc "))) << frames[0].toStdString();
        EXPECT_FALSE(report.stack.contains(QLatin1String("did not finish"))) << report.stack.toStdString();
        if (c.whole)
            EXPECT_TRUE(report.stack.contains(QLatin1String("_Test::TestBody()"))) << report.stack.toStdString();
        EXPECT_EQ(report.userId, QStringLiteral("user-7"));
        EXPECT_EQ(report.logLines, (QStringList{QStringLiteral("opened the room \"Ä\""), QStringLiteral("last line before the crash")}));
        EXPECT_EQ(report.customKeys, (QList<QPair<QString, QString>>{{QStringLiteral("call.step"), QStringLiteral("joining")}}));
        EXPECT_EQ(report.appVersion, QStringLiteral("2.0.1"));
        EXPECT_LE(std::abs(report.time.millis() - QDateTime::currentMSecsSinceEpoch()), 60'000);
        EXPECT_EQ(QDir(reporter.folder()).entryList(QDir::Files), QStringList{report.id + QStringLiteral(".json")});
        // Completed once: a later start leaves it as it is.
        EXPECT_TRUE(reporter.completeFatalReports().isEmpty());
    }
}

TEST(CrashReporterDeathTest, ACallThroughABadFunctionPointerNamesTheCallingFunction)
{
    if (!fatalSignalsTraced())
        GTEST_SKIP() << "sanitizer builds leave crashes to the sanitizer's report";
    struct Case
    {
        const char* name;
        const char* address;
        const char* error;
    };
    // The unwinder cannot walk from such a pc (or faults trying): the caller comes from the
    // return address the call left at the stack pointer.
    const Case cases[] = {
        {"a null function pointer", "0", "SIGSEGV (segmentation fault) at 0x0"},
        {"a pointer into no module", "bad0000c0de", "SIGSEGV (segmentation fault) at 0xbad0000c0de"},
    };
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrashTestReporter crashes;
        CrashReporter& reporter = crashes.reporter;
        const auto crashingChild = [&] {
            crashTestArm(reporter);
            reporter.log(QStringLiteral("last line before the crash"));
            crashTestCallThrough(c.address);
        };
        // stderr names the caller before anything walks the stack.
        EXPECT_EXIT(crashingChild(), ::testing::KilledBySignal(SIGSEGV), "\\*\\*\\* fatal signal 11 \\*\\*\\*\n.*called from [^\n]*crashTestCallThrough");

        reporter.completeFatalReports();
        const QList<CrashReport> reports = reporter.reports();
        ASSERT_EQ(reports.size(), 1);
        const CrashReport& report = reports[0];
        EXPECT_TRUE(report.fatal);
        EXPECT_EQ(report.error, QLatin1String(c.error));
        const QStringList frames = report.stack.split(QLatin1Char('\n'));
        const auto caller = std::find_if(frames.cbegin(), frames.cend(), [](const QString& line) {
            return line.startsWith(QLatin1String("called from tolvik::(anonymous namespace)::crashTestCallThrough(char const*)+0x"));
        });
        ASSERT_NE(caller, frames.cend()) << report.stack.toStdString();
        EXPECT_TRUE(caller->contains(QStringLiteral(" (") + program + QStringLiteral("+0x"))) << caller->toStdString();
        EXPECT_TRUE(frames[0].startsWith(QStringLiteral("pc 0x") + QLatin1String(c.address) + QLatin1String(" in no loaded module, sp 0x")))
            << frames[0].toStdString();
        EXPECT_EQ(report.logLines, QStringList{QStringLiteral("last line before the crash")});
        EXPECT_EQ(report.appVersion, QStringLiteral("2.0.1"));
        EXPECT_EQ(QDir(reporter.folder()).entryList(QDir::Files), QStringList{report.id + QStringLiteral(".json")});

        // Without a reporter armed (a test program's own handler) stderr names the caller too.
        const auto unarmedChild = [&] {
            crashTestNoCore();
            crashTestCallThrough(c.address);
        };
        EXPECT_EXIT(unarmedChild(), ::testing::KilledBySignal(SIGSEGV), "called from [^\n]*crashTestCallThrough");
    }
}

TEST(CrashReporter, AtStartTheCrashesReportsAreCompletedHalfWrittenOnesGoAndTheLimitHolds)
{
    test::FakeClock clock;
    QTemporaryDir dir;
    CrashReporter reporter(dir.path(), 2);
    for (int i = 1; i <= 2; ++i) {
        reporter.write(QStringLiteral("old %1").arg(i), QString(), false);
        clock.advanceMs(1000);
    }
    writeCrashTestFile(dir.filePath(QStringLiteral("29990101T000000000Z-0000000b.json")),
                       R"json({"id":"29990101T000000000Z-0000000b","fatal":true,"error":"SIGBUS (bus error)",)json"
                       R"json("stack":"#0 _ZN6tolvik4openERK7QString+0x1a (/opt/tolvik)\n#1 main+0x2","raw_stack":true})json");
    writeCrashTestFile(dir.filePath(QStringLiteral("29990101T000000001Z-0000000c.json.partial")), R"json({"id":)json");

    EXPECT_EQ(reporter.completeFatalReports(), QStringList{QStringLiteral("29990101T000000000Z-0000000b")});
    const QList<CrashReport> reports = reporter.reports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].stack, QStringLiteral("#0 tolvik::open(QString const&)+0x1a (/opt/tolvik)\n#1 main+0x2"));
    EXPECT_EQ(reports[1].error, QStringLiteral("old 2"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(CrashReporter, OneErrorTextWritesOnceAMinute)
{
    test::FakeClock clock;
    QTemporaryDir dir;
    CrashReporter reporter(dir.path());
    for (int i = 0; i < 20; ++i) {
        reporter.writeLimited(QStringLiteral("the same"), QString(), false);
        clock.advanceMs(50);
    }
    EXPECT_EQ(reporter.reports().size(), 1);
    EXPECT_FALSE(reporter.writeLimited(QStringLiteral("another"), QString(), false).isEmpty());
    clock.advanceMs(CrashReporter::kRepeatWindowMs - 2000);
    EXPECT_TRUE(reporter.writeLimited(QStringLiteral("the same"), QString(), false).isEmpty()) << "59 s after the first";
    clock.advanceMs(1000);
    EXPECT_FALSE(reporter.writeLimited(QStringLiteral("the same"), QString(), false).isEmpty());
    EXPECT_EQ(reporter.reports().size(), 3);
}

} // namespace tolvik
