#include "app_bootstrap/startup/startup_timing.h"

#include "utils/time/clock.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <ctime>
#include <functional>
#include <unistd.h>

namespace tolvik::startup_timing {
namespace {

qint64 startupMainMicros = -1;

// The file names of the libraries in `maps` (text of /proc/<pid>/maps) that `wanted` takes, each once.
QStringList startupLibrariesIn(const QByteArray& maps, const std::function<bool(const QString&)>& wanted)
{
    QStringList found;
    for (const QByteArray& line : maps.split('\n')) {
        const qsizetype slash = line.lastIndexOf('/');
        if (slash < 0)
            continue;
        const QString name = QString::fromLocal8Bit(line.mid(slash + 1)).trimmed();
        if (wanted(name) && !found.contains(name))
            found.append(name);
    }
    return found;
}

QStringList startupMappedLibraries(QStringList (*in)(const QByteArray&))
{
    QFile file(QStringLiteral("/proc/self/maps"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return in(file.readAll());
}

} // namespace

void markMainEntered()
{
    startupMainMicros = Clock::instance().monotonicMicros();
}

double millisSinceMainEntered()
{
    if (startupMainMicros < 0)
        return 0.0;
    return double(Clock::instance().monotonicMicros() - startupMainMicros) / 1000.0;
}

std::optional<double> millisSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name (field 2) may hold spaces and parentheses: count fields
    // after its closing parenthesis. Field 3 (state) comes first, start time is field 22.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr int kStartTimeIndex = 22 - 3;
    if (fields.size() <= kStartTimeIndex)
        return std::nullopt;
    bool ok = false;
    const qulonglong startTicks = fields[kStartTimeIndex].toULongLong(&ok);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!ok || ticksPerSecond <= 0)
        return std::nullopt;

    // The start time counts from boot, so compare with the boot-time clock.
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::nullopt;
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    const double startMs = double(startTicks) * 1000.0 / double(ticksPerSecond);
    return nowMs - startMs;
}

QStringList glDriverLibrariesIn(const QByteArray& maps)
{
    return startupLibrariesIn(maps, [](const QString& name) {
        return name.startsWith(QLatin1String("libGLX_")) || name.startsWith(QLatin1String("libEGL_"))
            || name.startsWith(QLatin1String("libLLVM")) || name.startsWith(QLatin1String("libglapi"))
            || name.startsWith(QLatin1String("libgbm")) || name.startsWith(QLatin1String("libGL.so"))
            || name.contains(QLatin1String("_dri.so"));
    });
}

QStringList mappedGlDriverLibraries()
{
    return startupMappedLibraries(&glDriverLibrariesIn);
}

QStringList mediaLibrariesIn(const QByteArray& maps)
{
    return startupLibrariesIn(maps, [](const QString& name) {
        return name.startsWith(QLatin1String("libgst")) || name.startsWith(QLatin1String("libtolvik_media"));
    });
}

QStringList mappedMediaLibraries()
{
    return startupMappedLibraries(&mediaLibrariesIn);
}

} // namespace tolvik::startup_timing
