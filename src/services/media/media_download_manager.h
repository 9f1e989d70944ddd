#pragma once

#include "services/http/cancellation_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace tolvik {

class ConnectivitySource;

// One step of a queued download, as the progress stream carries it.
struct DownloadProgressEvent
{
    enum class Phase { started, progress, finished, failed, cancelled };

    QString key;
    Phase phase = Phase::started;
    qint64 received = 0;
    qint64 total = -1; // -1: not known
    QString error;     // the failure's text for `failed`
};

// A download the queue runs: `run` fetches, reports (received, total) through
// its progress function and stops early once the token is cancelled.
struct MediaDownloadJob
{
    using Progress = std::function<void(qint64 received, qint64 total)>;

    QString key;
    std::function<QCoro::Task<void>(CancellationToken token, Progress progress)> run;
};

// The queue of media downloads: at most three run at once; the second lane is
// served only while the first is empty. Drains on the event loop after the
// current work, and again on every connectivity change.
class MediaDownloadManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxRunning = 3;

    enum class Lane { first, second };

    // `source` null: the platform's connectivity (none when it cannot be had).
    explicit MediaDownloadManager(std::unique_ptr<ConnectivitySource> source = nullptr, QObject* parent = nullptr);
    ~MediaDownloadManager() override;

    // False when a job of that key is already queued or running.
    bool enqueue(MediaDownloadJob job, Lane lane = Lane::first);
    // Drops a queued job or cancels a running one; false when none has the key.
    bool cancel(const QString& key);
    // Every queued job is dropped and every running one cancelled.
    void cancelAll();

    int runningCount() const { return int(_running.size()); }
    int queuedCount() const { return int(_first.size() + _second.size()); }

Q_SIGNALS:
    void progress(const tolvik::DownloadProgressEvent& event);

private:
    void pump();
    void drainStep();
    MediaDownloadJob::Progress progressReporter(const QString& key);
    [[nodiscard]] QCoro::Task<void> runJob(MediaDownloadJob job, CancellationToken token);

    std::unique_ptr<ConnectivitySource> _source;
    std::deque<MediaDownloadJob> _first;
    std::deque<MediaDownloadJob> _second;
    QHash<QString, CancellationToken> _running;
    bool _closing = false;
};

} // namespace tolvik
