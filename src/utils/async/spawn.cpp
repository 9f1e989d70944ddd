#include "utils/async/spawn.h"

#include "utils/async/async_logging.h"

#include <QByteArray>

#include <exception>

namespace tolvik {
namespace {

SpawnFailureObserver& spawnFailureObserverSlot()
{
    static SpawnFailureObserver observer;
    return observer;
}

void tellSpawnFailureObserver(const QByteArray& what)
{
    if (const SpawnFailureObserver& observer = spawnFailureObserverSlot()) {
        try {
            observer(std::current_exception(), what.constData());
        } catch (...) {
            qCWarning(lcTolvikAsync) << "the spawn failure observer threw";
        }
    }
}

[[nodiscard]] QCoro::Task<void> runSpawnedTask(QCoro::Task<void> task, QByteArray what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        tellSpawnFailureObserver(what);
        qCWarning(lcTolvikAsync).nospace() << "spawned work \"" << what.constData()
                                           << "\" failed: " << error.what();
    } catch (...) {
        tellSpawnFailureObserver(what);
        qCWarning(lcTolvikAsync).nospace() << "spawned work \"" << what.constData()
                                           << "\" failed with a non-standard exception";
    }
}

} // namespace

void setSpawnFailureObserver(SpawnFailureObserver observer)
{
    spawnFailureObserverSlot() = std::move(observer);
}

void spawn(QCoro::Task<void> task, const char* what)
{
    // The returned task is dropped; its coroutine keeps running and frees itself.
    static_cast<void>(runSpawnedTask(std::move(task), QByteArray(what ? what : "unnamed")));
}

} // namespace tolvik
