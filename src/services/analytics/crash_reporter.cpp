#include "services/analytics/crash_reporter.h"

#include "utils/async/async_errors.h"
#include "utils/files/atomic_file.h"
#include "utils/logging/fatal_signal_trace.h"

#include "platform/wire_platform.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>

#include <cxxabi.h>
#include <execinfo.h>
#include <limits>

namespace tolvik {

namespace crash_reporter_detail {

// A report id: UTC time to the millisecond, then a random tag.
const QRegularExpression& reportIdPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{8}T\\d{9}Z-[0-9a-f]{8}")));
    return pattern;
}

// The one place that puts a report on disk: written whole or not at all, owner-only.
bool writeCrashReportFile(const QString& path, const QByteArray& bytes)
{
    return AtomicFile::write(path, bytes, 0600);
}

// Report ids and the repeat window read the injectable clock.
Instant crashReporterNow()
{
    return Clock::instance().now();
}

std::atomic<CrashReporter*> installedReporter{nullptr};
std::terminate_handler previousTerminate = nullptr;
QtMessageHandler previousMessageHandler = nullptr;
thread_local bool insideCrashHandler = false;

[[noreturn]] void crashTerminateHandler()
{
    static std::atomic_flag entered = ATOMIC_FLAG_INIT;
    if (!entered.test_and_set()) {
        QString error = QStringLiteral("terminate called without an active exception");
        if (std::exception_ptr current = std::current_exception()) {
            const auto* exception = failureAs<std::exception>(current);
            error = exception ? QStringLiteral("uncaught exception: ") + QString::fromLocal8Bit(exception->what())
                              : QStringLiteral("uncaught exception of unknown type");
        }
        if (CrashReporter* reporter = installedReporter.load()) {
            insideCrashHandler = true;
            reporter->writeBeforeAbort(error, CrashReporter::captureStack(1));
        }
    }
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

void crashMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    CrashReporter* reporter = installedReporter.load();
    // Writing a report may log itself; that must not write another.
    if (reporter && !insideCrashHandler && (type == QtFatalMsg || type == QtCriticalMsg)) {
        insideCrashHandler = true;
        QString error = message;
        if (context.file)
            error += QStringLiteral(" (%1:%2)").arg(QString::fromUtf8(context.file)).arg(context.line);
        if (type == QtFatalMsg)
            reporter->writeBeforeAbort(error, CrashReporter::captureStack(2));
        else
            reporter->writeLimited(error, CrashReporter::captureStack(2), false);
        insideCrashHandler = false;
    }
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
}

// What a fatal signal's report carries besides its error and stack, as the members the
// handler appends: ASCII JSON, every line cut to a length that keeps the whole in its buffer.
std::string fatalReportMembers(const QString& version, const QString& userId, const QStringList& logLines,
                               const QList<QPair<QString, QString>>& customKeys)
{
    constexpr int kLineChars = 800;
    for (qsizetype skipped = 0; skipped <= logLines.size(); ++skipped) {
        nlohmann::ordered_json members{
            {"app_version", version.toStdString()},
            {"platform", kWirePlatform},
            {"os", QSysInfo::prettyProductName().toStdString()},
        };
        if (!userId.isEmpty())
            members["user_id"] = userId.toStdString();
        if (skipped < logLines.size()) {
            nlohmann::ordered_json lines = nlohmann::ordered_json::array();
            for (qsizetype i = skipped; i < logLines.size(); ++i)
                lines.push_back(logLines[i].left(kLineChars).toStdString());
            members["log"] = std::move(lines);
        }
        if (!customKeys.isEmpty()) {
            nlohmann::ordered_json keys = nlohmann::ordered_json::object();
            for (const auto& [key, value] : customKeys)
                keys[key.left(kLineChars).toStdString()] = value.left(kLineChars).toStdString();
            members["custom_keys"] = std::move(keys);
        }
        const std::string text = members.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
        // "{...}" to ",..."
        std::string tail = text.size() > 2 ? "," + text.substr(1, text.size() - 2) : std::string();
        if (tail.size() <= fatal_report::kMaxMembers)
            return tail;
    }
    return {};
}

// "_ZN6tolvik3fooEv+0x1a" reads "tolvik::foo()+0x1a".
QString demangledStack(const QString& stack)
{
    static const QRegularExpression mangled(QStringLiteral("_Z[A-Za-z0-9_.$]+"));
    QString result;
    qsizetype from = 0;
    for (auto it = mangled.globalMatch(stack); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(stack).mid(from, match.capturedStart() - from);
        const QByteArray name = match.captured().toLatin1();
        int status = 0;
        char* plain = abi::__cxa_demangle(name.constData(), nullptr, nullptr, &status);
        result += status == 0 && plain ? QString::fromUtf8(plain) : match.captured();
        std::free(plain);
        from = match.capturedEnd();
    }
    result += QStringView(stack).mid(from);
    return result;
}

} // namespace crash_reporter_detail

struct CrashReporter::Private
{
    QString folder;
    int maxReports;
    QString appVersion;
    QString userId;
    QStringList logLines;
    QList<QPair<QString, QString>> customKeys;
    QMutex mutex;
    // The time in the newest id this reporter wrote. Ids sort as the reports' order: two reports
    // in one millisecond would otherwise sort by their random part, and the newer might be pruned.
    qint64 lastIdMillis = std::numeric_limits<qint64>::min();
    // When each error text last wrote through writeLimited.
    QHash<QString, qint64> lastWrittenMillis;
    bool fatalSignalsArmed = false;

    // Called with the mutex held, after anything the next report carries changed.
    void refreshFatalMembers()
    {
        if (!fatalSignalsArmed)
            return;
        const QString version = appVersion.isEmpty() ? QCoreApplication::applicationVersion() : appVersion;
        fatal_report::setMembers(crash_reporter_detail::fatalReportMembers(version, userId, logLines, customKeys));
    }

    QStringList reportFilesOldestFirst() const
    {
        QDir dir(folder);
        QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        names.removeIf([](const QString& name) {
            return !crash_reporter_detail::reportIdPattern().match(name.chopped(5)).hasMatch();
        });
        return names;
    }
};

CrashReporter::CrashReporter(QString folder, int maxReports)
    : _d(std::make_unique<Private>())
{
    _d->folder = folder.isEmpty() ? defaultFolder() : QDir::cleanPath(folder);
    _d->maxReports = std::max(1, maxReports);
}

CrashReporter::~CrashReporter()
{
    if (crash_reporter_detail::installedReporter.load() == this)
        uninstallHandlers();
    if (_d->fatalSignalsArmed)
        fatal_report::disarm();
}

QString CrashReporter::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/crash_reports");
}

const QString& CrashReporter::folder() const
{
    return _d->folder;
}

void CrashReporter::setAppVersion(const QString& version)
{
    QMutexLocker lock(&_d->mutex);
    _d->appVersion = version;
    _d->refreshFatalMembers();
}

void CrashReporter::setUserIdentifier(const QString& userId)
{
    QMutexLocker lock(&_d->mutex);
    _d->userId = userId;
    _d->refreshFatalMembers();
}

void CrashReporter::log(const QString& message)
{
    QMutexLocker lock(&_d->mutex);
    _d->logLines.append(message);
    while (_d->logLines.size() > kMaxLogLines)
        _d->logLines.removeFirst();
    _d->refreshFatalMembers();
}

void CrashReporter::setCustomKey(const QString& key, const QString& value)
{
    QMutexLocker lock(&_d->mutex);
    for (auto& entry : _d->customKeys) {
        if (entry.first == key) {
            entry.second = value;
            _d->refreshFatalMembers();
            return;
        }
    }
    _d->customKeys.append({key, value});
    _d->refreshFatalMembers();
}

QString CrashReporter::write(const QString& error, const QString& stack, bool fatal)
{
    // A crash while a report is being written (on this or another thread) must
    // not wait forever on the lock.
    std::unique_lock<QMutex> lock(_d->mutex, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::seconds(2)))
        return {};
    if (!QDir().mkpath(_d->folder))
        return {};
    QFile::setPermissions(_d->folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const Instant now = crash_reporter_detail::crashReporterNow();
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(now.millis(), Qt::UTC);
    const qint64 idMillis = _d->lastIdMillis < now.millis() ? now.millis() : _d->lastIdMillis + 1;
    _d->lastIdMillis = idMillis;
    const QString id = QDateTime::fromMSecsSinceEpoch(idMillis, Qt::UTC).toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"))
        + QLatin1Char('-')
        + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QString version = _d->appVersion.isEmpty() ? QCoreApplication::applicationVersion() : _d->appVersion;

    nlohmann::ordered_json report{
        {"id", id.toStdString()},
        {"time", utc.toString(Qt::ISODateWithMs).toStdString()},
        {"fatal", fatal},
        {"error", error.toStdString()},
    };
    if (!stack.isEmpty())
        report["stack"] = stack.toStdString();
    report["app_version"] = version.toStdString();
    report["platform"] = kWirePlatform;
    report["os"] = QSysInfo::prettyProductName().toStdString();
    if (!_d->userId.isEmpty())
        report["user_id"] = _d->userId.toStdString();
    if (!_d->logLines.isEmpty()) {
        nlohmann::ordered_json lines = nlohmann::ordered_json::array();
        for (const QString& line : _d->logLines)
            lines.push_back(line.toStdString());
        report["log"] = std::move(lines);
    }
    if (!_d->customKeys.isEmpty()) {
        nlohmann::ordered_json keys = nlohmann::ordered_json::object();
        for (const auto& [key, value] : _d->customKeys)
            keys[key.toStdString()] = value.toStdString();
        report["custom_keys"] = std::move(keys);
    }

    const QString path = _d->folder + QLatin1Char('/') + id + QStringLiteral(".json");
    // Error texts may carry invalid UTF-8; replace rather than throw inside a crash.
    const std::string text = report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (!crash_reporter_detail::writeCrashReportFile(path, QByteArray::fromStdString(text)))
        return {};

    QStringList files = _d->reportFilesOldestFirst();
    while (files.size() > _d->maxReports)
        QFile::remove(_d->folder + QLatin1Char('/') + files.takeFirst());
    return id;
}

QString CrashReporter::writeLimited(const QString& error, const QString& stack, bool fatal)
{
    const qint64 now = crash_reporter_detail::crashReporterNow().millis();
    {
        std::unique_lock<QMutex> lock(_d->mutex, std::defer_lock);
        if (!lock.try_lock_for(std::chrono::seconds(2)))
            return {};
        const auto last = _d->lastWrittenMillis.constFind(error);
        if (last != _d->lastWrittenMillis.constEnd() && now - *last < kRepeatWindowMs && now >= *last)
            return {};
        // Many distinct texts: the ones past their minute go.
        if (_d->lastWrittenMillis.size() > 256)
            _d->lastWrittenMillis.removeIf([now](const auto& entry) { return now - entry.value() >= kRepeatWindowMs; });
        _d->lastWrittenMillis.insert(error, now);
    }
    return write(error, stack, fatal);
}

void CrashReporter::writeBeforeAbort(const QString& error, const QString& stack)
{
    bool armed = false;
    {
        QMutexLocker lock(&_d->mutex);
        armed = _d->fatalSignalsArmed && fatal_report::armed();
    }
    if (!armed) {
        write(error, stack, true);
        return;
    }
    fatal_report::setCause(nlohmann::json(error.toStdString()).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
}

bool CrashReporter::reportFatalSignals()
{
    if (!fatalSignalsTraced() || !QDir().mkpath(_d->folder))
        return false;
    QFile::setPermissions(_d->folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QMutexLocker lock(&_d->mutex);
    const QString tag = QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    if (!fatal_report::arm(QDir(_d->folder).absolutePath().toStdString(), tag.toStdString()))
        return false;
    _d->fatalSignalsArmed = true;
    _d->refreshFatalMembers();
    return true;
}

QStringList CrashReporter::completeFatalReports()
{
    QStringList completed;
    QMutexLocker lock(&_d->mutex);
    QDir dir(_d->folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.json.partial")}, QDir::Files))
        QFile::remove(dir.filePath(name));
    for (const QString& name : _d->reportFilesOldestFirst()) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        auto json = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
        file.close();
        if (!json.is_object())
            continue;
        const auto raw = json.find("raw_stack");
        if (raw == json.end() || !raw->is_boolean() || !raw->get<bool>())
            continue;
        if (const auto stack = json.find("stack"); stack != json.end() && stack->is_string())
            *stack = crash_reporter_detail::demangledStack(QString::fromStdString(stack->get<std::string>())).toStdString();
        json.erase("raw_stack");
        const std::string text = json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        if (crash_reporter_detail::writeCrashReportFile(dir.filePath(name), QByteArray::fromStdString(text)))
            completed.append(name.chopped(5));
    }
    // The handler could not prune.
    QStringList files = _d->reportFilesOldestFirst();
    while (files.size() > _d->maxReports) {
        const QString oldest = files.takeFirst();
        completed.removeAll(oldest.chopped(5));
        QFile::remove(dir.filePath(oldest));
    }
    return completed;
}

QList<CrashReport> CrashReporter::reports() const
{
    QMutexLocker lock(&_d->mutex);
    QList<CrashReport> result;
    const QStringList files = _d->reportFilesOldestFirst();
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        const QString path = _d->folder + QLatin1Char('/') + *it;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto json = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
        if (!json.is_object())
            continue;
        const auto text = [&json](const char* key) {
            const auto found = json.find(key);
            return found != json.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
        };
        CrashReport report;
        report.id = it->chopped(5);
        report.path = path;
        const QDateTime time = QDateTime::fromString(text("time"), Qt::ISODateWithMs);
        report.time = Instant::fromMillis(time.isValid() ? time.toMSecsSinceEpoch() : 0);
        const auto fatal = json.find("fatal");
        report.fatal = fatal != json.end() && fatal->is_boolean() && fatal->get<bool>();
        report.error = text("error");
        report.stack = text("stack");
        report.appVersion = text("app_version");
        report.platform = text("platform");
        report.userId = text("user_id");
        if (const auto lines = json.find("log"); lines != json.end() && lines->is_array()) {
            for (const auto& line : *lines)
                if (line.is_string())
                    report.logLines.append(QString::fromStdString(line.get<std::string>()));
        }
        if (const auto keys = json.find("custom_keys"); keys != json.end() && keys->is_object()) {
            for (auto it = keys->begin(); it != keys->end(); ++it)
                if (it.value().is_string())
                    report.customKeys.append({QString::fromStdString(it.key()),
                                              QString::fromStdString(it.value().get<std::string>())});
        }
        result.append(report);
    }
    return result;
}

bool CrashReporter::remove(const QString& id)
{
    if (!crash_reporter_detail::reportIdPattern().match(id).hasMatch())
        return false;
    QMutexLocker lock(&_d->mutex);
    return QFile::remove(_d->folder + QLatin1Char('/') + id + QStringLiteral(".json"));
}

void CrashReporter::removeAll()
{
    QMutexLocker lock(&_d->mutex);
    for (const QString& name : _d->reportFilesOldestFirst())
        QFile::remove(_d->folder + QLatin1Char('/') + name);
}

void CrashReporter::installHandlers(CrashReporter& reporter)
{
    namespace detail = crash_reporter_detail;
    CrashReporter* before = detail::installedReporter.exchange(&reporter);
    if (before)
        return; // handlers already in place; they now write through this reporter
    detail::previousTerminate = std::set_terminate(&detail::crashTerminateHandler);
    detail::previousMessageHandler = qInstallMessageHandler(&detail::crashMessageHandler);
}

void CrashReporter::uninstallHandlers()
{
    namespace detail = crash_reporter_detail;
    if (!detail::installedReporter.exchange(nullptr))
        return;
    std::set_terminate(detail::previousTerminate);
    qInstallMessageHandler(detail::previousMessageHandler);
    detail::previousTerminate = nullptr;
    detail::previousMessageHandler = nullptr;
}

QString CrashReporter::captureStack(int skipFrames)
{
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, count);
    QStringList lines;
    // Frame 0 is this function.
    for (int i = 1 + std::max(0, skipFrames); i < count; ++i)
        lines.append(symbols ? QString::fromLocal8Bit(symbols[i]) : QStringLiteral("0x%1").arg(quintptr(frames[i]), 0, 16));
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

} // namespace tolvik
