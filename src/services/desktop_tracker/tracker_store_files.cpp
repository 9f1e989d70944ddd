#include "services/desktop_tracker/tracker_store_files.h"

#include "utils/files/atomic_file.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QDir>

#include <functional>

namespace tolvik {

namespace {

// `accepts` may refuse an object the store cannot read either.
std::optional<QByteArray> readTrackerStoreFile(const QString& path, const std::function<bool(const Json&)>& accepts = {})
{
    bool rejected = false;
    const std::optional<QByteArray> bytes = AtomicFile::read(path, [&rejected, &accepts](const QByteArray& data) {
        const std::optional<Json> json = parseJson(QByteArrayView(data));
        rejected = !json || !json->is_object() || (accepts && !accepts(*json));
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

void openTrackerNeverNotices(const QString& folder, TrackerNeverNotices& notices)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(TrackerNeverNotices::kFileName));
    const std::optional<QByteArray> text = readTrackerStoreFile(path, [](const Json& json) {
        const auto keys = json.find("keys");
        return keys == json.end() || keys->is_null() || keys->is_array();
    });
    if (text)
        notices.load(*text);
}

} // namespace tolvik
