#include "services/media/unclaimed_screen_recordings.h"

#include "services/media/screen_recording_service.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolvik {

namespace {

constexpr qint64 kStaleRecordingMicros = 604'800'000'000; // seven days

std::optional<QString> unclaimedText(const Json& map, const char* key)
{
    const auto value = map.find(key);
    if (value == map.end() || !value->is_string() || value->get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

QString normalisedRecordingPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

std::optional<UnclaimedScreenRecording> UnclaimedScreenRecording::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    std::optional<QString> path = unclaimedText(value, "path");
    if (!path)
        return std::nullopt;
    return UnclaimedScreenRecording{*path, unclaimedText(value, "roomId")};
}

Json UnclaimedScreenRecording::toJson() const
{
    Json json = Json::object();
    json["path"] = path.toStdString();
    json["roomId"] = roomId ? Json(roomId->toStdString()) : Json();
    return json;
}

UnclaimedScreenRecordingStore::UnclaimedScreenRecordingStore(Preferences& prefs, QString folder, QueuedPaths queuedPaths)
    : _prefs(prefs), _folder(std::move(folder)), _queuedPaths(std::move(queuedPaths))
{
}

QList<UnclaimedScreenRecording> UnclaimedScreenRecordingStore::read() const
{
    return parseUnclaimedScreenRecordings(_prefs.getString(QString::fromLatin1(kKey)).value_or(QString()));
}

QList<UnclaimedScreenRecording> parseUnclaimedScreenRecordings(const QString& stored)
{
    QList<UnclaimedScreenRecording> list;
    if (stored.isEmpty())
        return list;
    const Json parsed = Json::parse(stored.toStdString(), nullptr, false);
    if (!parsed.is_array())
        return list;
    for (const Json& item : parsed) {
        if (std::optional<UnclaimedScreenRecording> recording = UnclaimedScreenRecording::fromJson(item))
            list.append(std::move(*recording));
    }
    return list;
}

void UnclaimedScreenRecordingStore::write(const QList<UnclaimedScreenRecording>& list)
{
    Json array = Json::array();
    for (const UnclaimedScreenRecording& recording : list)
        array.push_back(recording.toJson());
    _prefs.setString(QString::fromLatin1(kKey), QString::fromStdString(array.dump()));
}

QCoro::Task<QSet<QString>> UnclaimedScreenRecordingStore::queued()
{
    if (!_queuedPaths)
        co_return QSet<QString>{};
    try {
        co_return co_await _queuedPaths();
    } catch (...) {
        logCaughtFailure(logCategory("capture"), "reading the upload queue's files", QtDebugMsg);
    }
    co_return QSet<QString>{};
}

QCoro::Task<QList<UnclaimedScreenRecording>> UnclaimedScreenRecordingStore::load()
{
    co_return co_await _changes.enqueue([this]() -> QCoro::Task<QList<UnclaimedScreenRecording>> {
        const QList<UnclaimedScreenRecording> stored = read();
        if (stored.isEmpty())
            co_return stored;
        const QSet<QString> inQueue = co_await queued();
        QList<UnclaimedScreenRecording> kept;
        for (const UnclaimedScreenRecording& recording : stored) {
            if (!inQueue.contains(recording.path) && QFileInfo::exists(recording.path))
                kept.append(recording);
        }
        if (kept.size() < stored.size())
            write(kept);
        co_return kept;
    });
}

QCoro::Task<void> UnclaimedScreenRecordingStore::add(UnclaimedScreenRecording recording)
{
    auto work = [this, recording]() -> QCoro::Task<void> {
        QList<UnclaimedScreenRecording> list = read();
        list.removeIf([&](const UnclaimedScreenRecording& r) { return r.path == recording.path; });
        list.append(recording);
        write(list);
        co_return;
    };
    co_await _changes.enqueue(std::move(work));
}

QCoro::Task<void> UnclaimedScreenRecordingStore::discard(QStringList paths)
{
    auto job = [this, paths]() -> QCoro::Task<void> {
        QList<UnclaimedScreenRecording> list = read();
        list.removeIf([&](const UnclaimedScreenRecording& r) { return paths.contains(r.path); });
        write(list);
        for (const QString& path : paths) {
            if (isOwnScreenRecording(path, _folder))
                QFile::remove(path);
        }
        co_return;
    };
    co_await _changes.enqueue(std::move(job));
}

QCoro::Task<QSet<QString>> UnclaimedScreenRecordingStore::protectedPaths()
{
    QSet<QString> paths = co_await queued();
    for (const UnclaimedScreenRecording& recording : read())
        paths.insert(recording.path);
    co_return paths;
}

QStringList pruneStaleScreenRecordings(const QString& folder, const QSet<QString>& protectedPaths, Instant now)
{
    QStringList deleted;
    QSet<QString> kept;
    for (const QString& path : protectedPaths)
        kept.insert(normalisedRecordingPath(path));
    const QDir dir(folder);
    if (!dir.exists())
        return deleted;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                    QDir::Name);
    for (const QFileInfo& entry : entries) {
        // A link is never a recording of ours, whatever it points at.
        if (entry.isSymLink() || !entry.isFile())
            continue;
        const QString path = normalisedRecordingPath(entry.filePath());
        if (kept.contains(path) || !isOwnScreenRecording(path, folder))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid())
            break;
        const Instant at = Instant::fromMicros(modified.toMSecsSinceEpoch() * 1000);
        if (now.microsSince(at) > kStaleRecordingMicros && QFile::remove(entry.filePath()))
            deleted.append(path);
    }
    return deleted;
}

} // namespace tolvik
