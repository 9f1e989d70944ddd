#include "services/desktop_tracker/tracker_upload.h"

#include "services/backend/backend_api_exception.h"
#include "services/desktop_tracker/tracker_engine.h"
#include "services/desktop_tracker/tracker_local_details.h"
#include "services/desktop_tracker/tracker_queue.h"
#include "utils/time/clock.h"

#include <QDebug>
#include <QSet>

namespace tolvik {

std::optional<TrackerRefusal> trackerRefusalOf(int status, const QString& code)
{
    if (status < 400 || status > 499 || status == 401 || status == 408 || status == 429)
        return std::nullopt;
    if (code == QLatin1String("future_entry"))
        return TrackerRefusal{false, TrackerSyncProblem::clockAhead};
    return TrackerRefusal{status == 400 || status == 422, TrackerSyncProblem::refused};
}

TrackerUploader::TrackerUploader(Post post, const Clock& clock)
    : _post(std::move(post))
    , _clock(clock)
{
}

TrackerUploader::~TrackerUploader()
{
    _alive.invalidate();
}

QCoro::Task<void> TrackerUploader::whenIdle()
{
    while (_flushing) {
        // Only the uploader holds the completer: once it goes, this wait fails instead of
        // resuming into it.
        QCoro::Task<void> idle = _idle.task();
        co_await std::move(idle);
    }
}

QCoro::Task<TrackerUploader::Outcome> TrackerUploader::flush(Targets targets, bool running)
{
    Outcome outcome;
    if (!targets.queue || _flushing || !_post)
        co_return outcome;
    _flushing = true;
    const AliveGuard alive = _alive.guard();
    TrackerQueue& queue = *targets.queue;
    std::optional<TrackerBatch> batch;
    try {
        batch = queue.take(_clock.now());
        for (int posts = 0; posts < kMaxPosts; ++posts) {
            std::vector<Json> blocks;
            if (batch)
                for (const TrackerBlock& block : batch->blocks)
                    blocks.push_back(block.toJson());
            const std::vector<TrackerBlockResult> results = co_await _post(std::move(blocks), running);
            if (!alive)
                co_return Outcome{};
            outcome.posted = true;
            if (batch) {
                const TrackerSettled settled = queue.settle(*batch, results);
                const Instant now = _clock.now();
                if (targets.engine) {
                    for (auto it = settled.entryIds.begin(); it != settled.entryIds.end(); ++it)
                        targets.engine->entryIdFor(it.key(), it.value());
                    for (auto it = settled.closedByServer.begin(); it != settled.closedByServer.end(); ++it)
                        targets.engine->serverClosed(it.key(), now, it.value());
                }
                if (targets.details)
                    for (auto it = settled.continued.begin(); it != settled.continued.end(); ++it)
                        targets.details->moveAfter(it.key(), it.value().clientId, it.value().from);
                for (const QString& clientId : settled.dropped)
                    queue.relink(clientId, targets.engine ? targets.engine->blockDropped(clientId) : std::nullopt);
                if (targets.engine) {
                    QSet<QString> withdrawn;
                    for (const TrackerBlock& block : batch->blocks) {
                        const QString task = settled.refusedTasks.value(block.clientId);
                        if (!task.isEmpty() && !withdrawn.contains(task)) {
                            withdrawn.insert(task);
                            targets.engine->taskWithdrawn(task, now);
                        }
                    }
                }
                outcome.queueDirty = true;
            }
            batch = queue.take(_clock.now());
            if (!batch)
                break;
        }
        outcome.offline = false;
        outcome.syncProblem = queue.refused() > 0 || _lostRefused ? std::optional(TrackerSyncProblem::refused) : std::nullopt;
    } catch (const BackendApiException& error) {
        if (!alive)
            co_return Outcome{};
        const int status = error.status().value_or(0);
        const std::optional<TrackerRefusal> refusal = trackerRefusalOf(status, error.code());
        if (error.code() == QLatin1String(BackendApiException::kNetworkError) || status == 0 || status >= 500) {
            outcome.offline = true;
        } else if (refusal) {
            if (batch && refusal->refuseBatch) {
                if (const std::optional<TrackerDroppedBlock> lost = queue.refuse(*batch, _clock.now())) {
                    // Seven days of refusals: the block is gone, and the user keeps hearing of it.
                    _lostRefused = true;
                    qWarning().noquote() << QStringLiteral("[Tracker] time.activity gave up on block %1 (%2 min) after refusals")
                                                .arg(lost->clientId)
                                                .arg(lost->minutes);
                }
                outcome.queueDirty = true;
            }
            qWarning().noquote() << QStringLiteral("[Tracker] time.activity refused: ") + error.toString();
            outcome.syncProblem = refusal->problem;
        }
    } catch (const std::exception& error) {
        if (!alive)
            co_return Outcome{};
        qWarning().noquote() << QStringLiteral("[Tracker] time.activity failed: ") + QString::fromUtf8(error.what());
        outcome.offline = true;
    }
    _flushing = false;
    // Waiters resume on a later turn, so one that flushes next does not start inside this flush.
    detail::postToCurrentThread([idle = std::exchange(_idle, Completer<>()), alive = _alive.guard()]() mutable {
        if (alive)
            idle.complete();
    });
    co_return outcome;
}

} // namespace tolvik
