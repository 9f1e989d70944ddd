#include "utils/files/atomic_file.h"

#include "utils/logging/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace tolvik {

TOLVIK_LOGGING_CATEGORY(lcAtomicFile, "files")

namespace {

// One queued operation on a path.
struct AtomicFileJob
{
    std::function<void()> work;
    bool done = false;
};

// The operations waiting on one path, run one at a time in arrival order by
// whichever thread holds the runner role.
struct AtomicFilePathQueue
{
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<std::shared_ptr<AtomicFileJob>> jobs;
    bool running = false;
};

struct AtomicFileQueues
{
    std::mutex mutex;
    std::unordered_map<QString, std::shared_ptr<AtomicFilePathQueue>> byPath;
};


QString atomicFileKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// File work gets its own threads, so a caller blocked on a path never waits for
// a pool slot taken by unrelated work. Static: pending writes finish before exit.
QThreadPool& atomicFilePool()
{
    static QThreadPool pool;
    return pool;
}

AtomicFileQueues& atomicFileQueues()
{
    // Never destroyed. The pool is built first, so every static that used
    // AtomicFile while it was built is destroyed before the pool is.
    static auto* queues = (atomicFilePool(), new AtomicFileQueues);
    return *queues;
}

// When nothing is queued, gives up the runner role and drops the idle queue from
// the registry. Both locks are held, so no job can slip in unseen.
bool atomicFileReleaseIfIdle(const QString& key, const std::shared_ptr<AtomicFilePathQueue>& queue,
                             std::shared_ptr<AtomicFileJob>* next)
{
    auto& queues = atomicFileQueues();
    std::lock_guard registryLock(queues.mutex);
    std::lock_guard lock(queue->mutex);
    if (queue->jobs.empty()) {
        queue->running = false;
        const auto it = queues.byPath.find(key);
        if (it != queues.byPath.end() && it->second == queue)
            queues.byPath.erase(it);
        return true;
    }
    if (next) {
        *next = queue->jobs.front();
        queue->jobs.pop_front();
    }
    return false;
}

void atomicFileRunJob(AtomicFilePathQueue& queue, AtomicFileJob& job)
{
    try {
        job.work();
    } catch (...) {
        // A throwing validator must not leave the path blocked for good.
        qCWarning(lcAtomicFile) << "a file operation threw; its result is dropped";
    }
    {
        std::lock_guard lock(queue.mutex);
        job.done = true;
    }
    queue.finished.notify_all();
}

// Runs queued jobs until the queue is empty.
void atomicFileDrain(const QString& key, const std::shared_ptr<AtomicFilePathQueue>& queue)
{
    std::shared_ptr<AtomicFileJob> job;
    while (!atomicFileReleaseIfIdle(key, queue, &job))
        atomicFileRunJob(*queue, *job);
}

// Queues `job` on the path; answers the queue and whether the caller must take
// the runner role.
std::pair<std::shared_ptr<AtomicFilePathQueue>, bool> atomicFileEnqueue(const QString& key,
                                                                        std::shared_ptr<AtomicFileJob> job)
{
    auto& queues = atomicFileQueues();
    std::lock_guard registryLock(queues.mutex);
    auto& slot = queues.byPath[key];
    if (!slot)
        slot = std::make_shared<AtomicFilePathQueue>();
    std::lock_guard lock(slot->mutex);
    slot->jobs.push_back(std::move(job));
    const bool becomeRunner = !slot->running;
    slot->running = true;
    return {slot, becomeRunner};
}

void atomicFileRunNow(const QString& path, std::function<void()> work)
{
    const QString key = atomicFileKey(path);
    auto job = std::make_shared<AtomicFileJob>();
    job->work = std::move(work);
    auto [queue, runner] = atomicFileEnqueue(key, job);
    if (runner) {
        // The queue was idle, so this job is first. Whatever was queued behind
        // it meanwhile goes to a worker rather than keeping this caller busy.
        std::shared_ptr<AtomicFileJob> first;
        if (!atomicFileReleaseIfIdle(key, queue, &first))
            atomicFileRunJob(*queue, *first);
        if (!atomicFileReleaseIfIdle(key, queue, nullptr))
            atomicFilePool().start([key, queue = queue] { atomicFileDrain(key, queue); });
        return;
    }
    std::unique_lock lock(queue->mutex);
    queue->finished.wait(lock, [&] { return job->done; });
}

void atomicFileRunLater(const QString& path, std::function<void()> work)
{
    const QString key = atomicFileKey(path);
    auto job = std::make_shared<AtomicFileJob>();
    job->work = std::move(work);
    auto [queue, runner] = atomicFileEnqueue(key, job);
    if (runner)
        atomicFilePool().start([key, queue = queue] { atomicFileDrain(key, queue); });
}

QString atomicFileErrno()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool atomicFileWriteAll(int fd, const QByteArray& data)
{
    const char* cursor = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        cursor += written;
        left -= written;
    }
    return true;
}

void atomicFileSyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some file systems refuse fsync on folders; the rename has happened anyway.
    if (::fsync(fd) != 0 && errno != EINVAL)
        qCWarning(lcAtomicFile) << "fsync of folder failed:" << folder << atomicFileErrno();
    ::close(fd);
}

bool atomicFileWriteNow(const QString& path, const QByteArray& data, std::optional<unsigned> mode)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcAtomicFile) << "cannot create folder" << folder;
        return false;
    }
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());

    std::optional<unsigned> exactMode = mode;
    struct stat existing = {};
    if (!exactMode && ::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        exactMode = unsigned(existing.st_mode & 07777);

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(folder + QLatin1String("/.") + info.fileName() + QLatin1String(".tmp-")
                                      + QString::number(QRandomGenerator::global()->generate64(), 36));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    exactMode ? mode_t(*exactMode & 0600) : mode_t(0666));
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        qCWarning(lcAtomicFile) << "cannot create a temporary file next to" << path << atomicFileErrno();
        return false;
    }

    bool ok = true;
    // fchmod before any byte lands: a 0600 file is never readable by others, not even briefly.
    if (exactMode && ::fchmod(fd, mode_t(*exactMode)) != 0)
        ok = false;
    ok = ok && atomicFileWriteAll(fd, data);
    ok = ok && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temporary.constData(), target.constData()) != 0)
        ok = false;
    if (!ok) {
        qCWarning(lcAtomicFile) << "writing" << path << "failed:" << atomicFileErrno();
        ::unlink(temporary.constData());
        return false;
    }
    atomicFileSyncFolder(QFile::encodeName(folder));
    return true;
}

std::optional<QByteArray> atomicFileReadNow(const QString& path, const AtomicFile::Validator& validator)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAtomicFile) << "cannot read" << path << file.errorString();
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    file.close();
    if (!validator || validator(data))
        return data;
    const QString aside = AtomicFile::corruptPath(path);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        qCWarning(lcAtomicFile) << "cannot move damaged file aside:" << path << atomicFileErrno();
    else
        qCWarning(lcAtomicFile) << "damaged file moved aside to" << aside;
    return std::nullopt;
}

} // namespace

bool AtomicFile::write(const QString& path, const QByteArray& data, std::optional<unsigned> mode)
{
    bool ok = false;
    atomicFileRunNow(path, [&] { ok = atomicFileWriteNow(path, data, mode); });
    return ok;
}

QCoro::Task<bool> AtomicFile::writeAsync(QString path, QByteArray data, std::optional<unsigned> mode)
{
    // Queued now, before the first suspension, so calls keep their order.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    atomicFileRunLater(path, [promise, path, data, mode] {
        promise->addResult(atomicFileWriteNow(path, data, mode));
        promise->finish();
    });
    co_return co_await future;
}

int AtomicFile::removeLeftovers(const QString& path)
{
    int removed = 0;
    atomicFileRunNow(path, [&] {
        const QFileInfo info(path);
        QDir folder(info.absolutePath());
        const QString prefix = QLatin1Char('.') + info.fileName() + QLatin1String(".tmp-");
        const QStringList names = folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            // The name filter is a wildcard: the prefix itself is checked exactly.
            if (name.startsWith(prefix) && folder.remove(name))
                ++removed;
        }
    });
    return removed;
}

std::optional<QByteArray> AtomicFile::read(const QString& path, const Validator& validator)
{
    std::optional<QByteArray> result;
    atomicFileRunNow(path, [&] { result = atomicFileReadNow(path, validator); });
    return result;
}

} // namespace tolvik
