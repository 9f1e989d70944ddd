#include "services/media/media_download_manager.h"

#include "services/http/connectivity_source.h"
#include "utils/async/spawn.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tolvik {
namespace {

bool mediaDownloadHolds(const std::deque<MediaDownloadJob>& queue, const QString& key)
{
    return std::any_of(queue.begin(), queue.end(), [&key](const MediaDownloadJob& job) { return job.key == key; });
}

bool mediaDownloadDrop(std::deque<MediaDownloadJob>& queue, const QString& key)
{
    const auto it = std::find_if(queue.begin(), queue.end(), [&key](const MediaDownloadJob& job) { return job.key == key; });
    if (it == queue.end())
        return false;
    queue.erase(it);
    return true;
}

} // namespace

MediaDownloadManager::MediaDownloadManager(std::unique_ptr<ConnectivitySource> source, QObject* parent)
    : QObject(parent)
{
    try {
        _source = source ? std::move(source) : ConnectivitySource::createPlatformSource();
    } catch (const std::exception&) {
        // Without connectivity changes the queue still drains on its own events.
    }
    if (_source)
        connect(_source.get(), &ConnectivitySource::connectivityChanged, this, [this] { pump(); });
}

MediaDownloadManager::~MediaDownloadManager()
{
    _closing = true;
    cancelAll();
}

bool MediaDownloadManager::enqueue(MediaDownloadJob job, Lane lane)
{
    if (job.key.isEmpty() || !job.run || _running.contains(job.key) || mediaDownloadHolds(_first, job.key)
        || mediaDownloadHolds(_second, job.key))
        return false;
    (lane == Lane::first ? _first : _second).push_back(std::move(job));
    pump();
    return true;
}

bool MediaDownloadManager::cancel(const QString& key)
{
    if (mediaDownloadDrop(_first, key) || mediaDownloadDrop(_second, key))
        return true;
    const auto it = _running.find(key);
    if (it == _running.end())
        return false;
    // Cancelling may end the job at once, which removes it from the map.
    CancellationToken token = *it;
    token.cancel();
    return true;
}

void MediaDownloadManager::cancelAll()
{
    _first.clear();
    _second.clear();
    const QList<CancellationToken> running = _running.values();
    for (CancellationToken token : running)
        token.cancel();
}

void MediaDownloadManager::pump()
{
    QTimer::singleShot(0, this, &MediaDownloadManager::drainStep);
}

void MediaDownloadManager::drainStep()
{
    if (_running.size() >= kMaxRunning || (_first.empty() && _second.empty()))
        return;
    std::deque<MediaDownloadJob>& queue = _first.empty() ? _second : _first;
    MediaDownloadJob job = std::move(queue.front());
    queue.pop_front();
    CancellationToken token;
    _running.insert(job.key, token);
    spawn(runJob(std::move(job), token), "media download");
}

MediaDownloadJob::Progress MediaDownloadManager::progressReporter(const QString& key)
{
    return [self = QPointer<MediaDownloadManager>(this), key](qint64 received, qint64 total) {
        if (self)
            Q_EMIT self->progress(DownloadProgressEvent{key, DownloadProgressEvent::Phase::progress, received, total});
    };
}

QCoro::Task<void> MediaDownloadManager::runJob(MediaDownloadJob job, CancellationToken token)
{
    const QPointer<MediaDownloadManager> self(this);
    const QString key = job.key;
    Q_EMIT progress(DownloadProgressEvent{key, DownloadProgressEvent::Phase::started});
    DownloadProgressEvent outcome{key, DownloadProgressEvent::Phase::finished};
    try {
        co_await job.run(token, progressReporter(key));
        if (token.isCancelled())
            outcome.phase = DownloadProgressEvent::Phase::cancelled;
    } catch (const std::exception& error) {
        outcome.phase = token.isCancelled() ? DownloadProgressEvent::Phase::cancelled : DownloadProgressEvent::Phase::failed;
        outcome.error = QString::fromUtf8(error.what());
    }
    if (!self || _closing)
        co_return;
    _running.remove(key);
    Q_EMIT progress(outcome);
    pump();
}

} // namespace tolvik
