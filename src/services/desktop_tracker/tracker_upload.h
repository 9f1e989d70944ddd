#pragma once

#include "models/time_tracking/tracker_records.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace tolvik {

class Clock;
class TrackerEngine;
class TrackerLocalDetails;
class TrackerQueue;

enum class TrackerSyncProblem { refused, clockAhead };

struct TrackerRefusal
{
    bool refuseBatch = false;
    TrackerSyncProblem problem = TrackerSyncProblem::refused;
    bool operator==(const TrackerRefusal&) const = default;
};

// How an answered refusal is shown and whether the batch is refused in the queue; none for what is
// sent again unchanged (401, 408, 429, anything outside 4xx).
std::optional<TrackerRefusal> trackerRefusalOf(int status, const QString& code);

// The tracker's activity upload: up to five posts a flush, each answer settled into the queue and
// passed on to the engine and the local details. Every post says whether tracking runs here, so
// a flush posts at least once.
class TrackerUploader
{
public:
    static constexpr int kMaxPosts = 5;

    // One post of blocks in their upload form; throws BackendApiException (or anything else).
    using Post = std::function<QCoro::Task<std::vector<TrackerBlockResult>>(std::vector<Json> blocks, bool running)>;

    struct Targets
    {
        TrackerQueue* queue = nullptr;
        TrackerEngine* engine = nullptr; // none in the last upload of a shut-down
        TrackerLocalDetails* details = nullptr;
    };

    // What the state shows after a flush; a field left none is unchanged.
    struct Outcome
    {
        bool posted = false;
        std::optional<bool> offline;
        // Set: the problem to show, or none to clear it.
        std::optional<std::optional<TrackerSyncProblem>> syncProblem;
        bool queueDirty = false;
    };

    explicit TrackerUploader(Post post, const Clock& clock);
    // A flush still waiting for its answer drops it (the queue it would settle goes with us).
    ~TrackerUploader();
    TrackerUploader(const TrackerUploader&) = delete;
    TrackerUploader& operator=(const TrackerUploader&) = delete;

    bool flushing() const { return _flushing; }
    // Resumes once no flush runs (at once when none does), so a shut-down's last post is not
    // lost to a flush the timer started.
    [[nodiscard]] QCoro::Task<void> whenIdle();
    // Never throws; a flush asked for while one runs does nothing.
    [[nodiscard]] QCoro::Task<Outcome> flush(Targets targets, bool running = true);

private:
    Post _post;
    const Clock& _clock;
    bool _flushing = false;
    // Completed (and replaced) when a flush ends.
    Completer<> _idle;
    AliveToken _alive;
    // A block given up after seven days of refusals stays shown as refused until the next start.
    bool _lostRefused = false;
};

} // namespace tolvik
