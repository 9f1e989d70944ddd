#include "app_bootstrap/startup/idle_probe.h"

#include <qcoro/qcorotimer.h>

#include <QAbstractAnimation>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace tolvik {
namespace {

// The kernel's count of this thread's voluntary context switches.
qint64 idleProbeThreadSleepsEnded()
{
    QFile status(QStringLiteral("/proc/thread-self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = "voluntary_ctxt_switches:";
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            bool ok = false;
            const qint64 value = line.mid(key.size()).trimmed().toLongLong(&ok);
            return ok ? value : -1;
        }
    }
    return -1;
}

// "parentName/QTimer": a timer says little on its own; its owner tells where it is.
QString idleProbeDescribe(const QObject* object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        name += u'(' + object->objectName() + u')';
    if (const QObject* parent = object->parent()) {
        const QString owner = parent->objectName().isEmpty() ? QString::fromLatin1(parent->metaObject()->className())
                                                             : parent->objectName();
        name = owner + u'/' + name;
    }
    return name;
}

QStringList idleProbeRunningAnimations()
{
    QStringList found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QAbstractAnimation* animation : top->findChildren<QAbstractAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running)
                found << idleProbeDescribe(animation);
        }
    }
    found.sort();
    return found;
}

} // namespace

// Named, not anonymous: a coroutine frame holds one, and frames of a unity build
// must not hold types from an anonymous namespace.
namespace idle_probe_internal {

class IdleProbeTimerCounter final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer && watched->thread() == thread())
            ++counts[idleProbeDescribe(watched)];
        return false;
    }

    QHash<QString, int> counts;
};

} // namespace idle_probe_internal

QString IdleWakeUps::line() const
{
    return QStringLiteral("idle-wakeups=%1 dispatcher-wakeups=%2 window-ms=%3 timers=%4 animations=%5 focus=%6")
        .arg(threadWakeUps)
        .arg(dispatcherWakeUps)
        .arg(windowMs)
        .arg(timerSources.isEmpty() ? QStringLiteral("none") : timerSources.join(u','),
             runningAnimations.isEmpty() ? QStringLiteral("none") : runningAnimations.join(u','),
             focus.isEmpty() ? QStringLiteral("none") : focus);
}

QCoro::Task<IdleWakeUps> measureIdleWakeUps(int windowMs)
{
    idle_probe_internal::IdleProbeTimerCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    qint64 dispatcherWakeUps = 0;
    QPointer<QAbstractEventDispatcher> dispatcher = QAbstractEventDispatcher::instance();
    QMetaObject::Connection awake;
    if (dispatcher)
        awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &counter,
                                 [&dispatcherWakeUps] { ++dispatcherWakeUps; });
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 sleepsBefore = idleProbeThreadSleepsEnded();

    auto window = QCoro::sleepFor(std::chrono::milliseconds(windowMs));
    co_await std::move(window);

    const qint64 sleepsAfter = idleProbeThreadSleepsEnded();
    QObject::disconnect(awake);
    QCoreApplication::instance()->removeEventFilter(&counter);

    IdleWakeUps result;
    result.windowMs = elapsed.elapsed();
    result.threadWakeUps = sleepsBefore < 0 || sleepsAfter < 0 ? -1 : sleepsAfter - sleepsBefore;
    result.dispatcherWakeUps = dispatcherWakeUps;
    std::vector<std::pair<QString, int>> sources;
    for (auto it = counter.counts.cbegin(); it != counter.counts.cend(); ++it)
        sources.emplace_back(it.key(), it.value());
    std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (const auto& [source, count] : sources)
        result.timerSources << QStringLiteral("%1x%2").arg(source).arg(count);
    result.runningAnimations = idleProbeRunningAnimations();
    if (const QWidget* focused = QApplication::focusWidget())
        result.focus = idleProbeDescribe(focused);
    co_return result;
}

} // namespace tolvik
