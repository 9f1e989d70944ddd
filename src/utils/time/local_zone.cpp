#include "utils/time/local_zone.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <chrono>
#include <mutex>

namespace tolvik {
namespace {

// Reading the system zone stats the zone file: it is read once, and again when
// the application hears of a new locale or a minute later (Qt 6.4 tells of no
// zone change).
constexpr std::chrono::seconds kLocalZoneRecheck{60};

struct LocalZoneState
{
    std::mutex mutex;
    QTimeZone pinned;
    QTimeZone system;
    std::chrono::steady_clock::time_point readAt;
    bool watching = false;
};

LocalZoneState& localZoneState()
{
    static LocalZoneState state;
    return state;
}

// Drops the kept zone when the application hears of a new locale.
class LocalZoneWatch final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LocaleChange)
            refreshLocalTimeZone();
        return QObject::eventFilter(watched, event);
    }
};

void watchLocalZoneChanges(LocalZoneState& state)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (state.watching || !app || QThread::currentThread() != app->thread())
        return;
    state.watching = true;
    app->installEventFilter(new LocalZoneWatch(app));
}

} // namespace

QTimeZone localTimeZone()
{
    auto& state = localZoneState();
    std::lock_guard lock(state.mutex);
    if (state.pinned.isValid())
        return state.pinned;
    const auto now = std::chrono::steady_clock::now();
    if (!state.system.isValid() || now - state.readAt >= kLocalZoneRecheck) {
        state.system = QTimeZone::systemTimeZone();
        state.readAt = now;
        watchLocalZoneChanges(state);
    }
    return state.system;
}

void refreshLocalTimeZone()
{
    auto& state = localZoneState();
    std::lock_guard lock(state.mutex);
    state.system = QTimeZone();
}

void setLocalTimeZoneForTesting(const QTimeZone& zone)
{
    auto& state = localZoneState();
    std::lock_guard lock(state.mutex);
    state.pinned = zone;
    state.system = QTimeZone();
}

} // namespace tolvik
