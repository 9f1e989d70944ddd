#include "services/desktop_tracker/tracker_store_files.h"

#include "utils/files/atomic_file.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QDir>

namespace tolvik {

namespace {

std::optional<QByteArray> readTrackerStoreFile(const QString& path)
{
    bool rejected = false;
    const std::optional<QByteArray> bytes = AtomicFile::read(path, [&rejected](const QByteArray& data) {
        const std::optional<Json> json = parseJson(QByteArrayView(data));
        rejected = !json || !json->is_object();
        return !rejected;
    });
    if (!bytes) {
        if (rejected)
            qCWarning(logCategory("tracker")) << "[Tracker] unreadable file moved aside:" << path;
        return std::nullopt;
    }
    return bytes;
}

} // namespace

void openTrackerStores(const QString& folder, TrackerQueue& queue, TrackerLocalDetails& details, Instant now)
{
    const QDir dir(folder);
    if (const std::optional<QByteArray> text = readTrackerStoreFile(dir.filePath(QStringLiteral("queue.json"))))
        queue.load(*text);
    queue.closeLeftOpen();
    if (const std::optional<QByteArray> text = readTrackerStoreFile(dir.filePath(QStringLiteral("details.json"))))
        details.load(*text);
    details.prune(now);
}

} // namespace tolvik
