#pragma once

#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "utils/time/clock.h"

#include <memory>
#include <vector>

namespace tolvik {

class TaskNotifier;

// 10 March 2026, 09:00 UTC: the task galleries' dates read against it.
inline const Instant kTaskGalleryNow = Instant::fromSeconds(1773133200);
inline const QString kTaskGalleryUser = QStringLiteral("user-ada");

class TaskGalleryClock final : public Clock
{
public:
    Instant now() const override { return kTaskGalleryNow; }
    qint64 monotonicMicros() const override { return 0; }
};

// A gallery shows one still state: no timer fires, or, for views that settle through timers (a
// card's entrance), each runs at once.
class TaskGalleryScheduler final : public Scheduler
{
public:
    explicit TaskGalleryScheduler(bool runAtOnce = false) : _runAtOnce(runAtOnce) {}
    TimerHandle singleShot(qint64, std::function<void()> callback) override;
    TimerHandle periodic(qint64, std::function<void()>) override;

private:
    bool _runAtOnce;
};

struct TaskGalleryStoreOptions
{
    bool signedIn = true; // the store's user is kTaskGalleryUser
    bool rulesKnowUser = false; // the permission rules read kTaskGalleryUser too
    bool runTimersAtOnce = false;
};

// A window scope with the task list's providers and a task store over the gallery's clock and
// scheduler, which sends nothing and keeps no cache. `extra` adds overrides of the fixture's own.
struct TaskGalleryStore
{
    explicit TaskGalleryStore(std::vector<ProviderOverride> extra = {}, TaskGalleryStoreOptions options = {});
    ~TaskGalleryStore();

    TaskNotifier& store();

    TaskGalleryClock clock;
    TaskGalleryScheduler scheduler;
    AccountSlots slots;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
};

} // namespace tolvik
