#pragma once

#include "utils/async/serial_queue.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// A finished recording nobody has sent yet: offered again, never swept.
struct UnclaimedScreenRecording
{
    QString path;
    std::optional<QString> roomId;

    bool operator==(const UnclaimedScreenRecording&) const = default;

    // A map whose "path" is a non-empty text; "roomId" counts only as a non-empty text.
    static std::optional<UnclaimedScreenRecording> fromJson(const Json& value);
    Json toJson() const;
};

// The recordings the user has not sent, kept under "unclaimed_screen_recordings_v2" in the
// preferences in the order they were added, one entry per path. Every change reads the list
// afresh and runs on one queue, so two changes never overwrite each other's entries.
class UnclaimedScreenRecordingStore
{
public:
    static constexpr const char* kKey = "unclaimed_screen_recordings_v2";
    // The files the upload queue still holds (not sent); a failure counts as none.
    using QueuedPaths = std::function<QCoro::Task<QSet<QString>>()>;

    // `folder`: the recordings folder; only files of it are ever deleted.
    UnclaimedScreenRecordingStore(Preferences& prefs, QString folder, QueuedPaths queuedPaths = {});

    // The stored list without entries whose file is queued or gone (written back when shorter).
    [[nodiscard]] QCoro::Task<QList<UnclaimedScreenRecording>> load();
    // Replaces an entry of the same path and appends the recording.
    [[nodiscard]] QCoro::Task<void> add(UnclaimedScreenRecording recording);
    // Drops the entries and deletes those files that are the app's own recordings; any other
    // path (a host event or a damaged preference can name anything) only leaves the list.
    [[nodiscard]] QCoro::Task<void> discard(QStringList paths);
    // Every stored path, present or not, and the queued ones.
    [[nodiscard]] QCoro::Task<QSet<QString>> protectedPaths();

    // The stored list as parsed; empty for a missing, empty or damaged value.
    QList<UnclaimedScreenRecording> read() const;

private:
    void write(const QList<UnclaimedScreenRecording>& list);
    [[nodiscard]] QCoro::Task<QSet<QString>> queued();

    Preferences& _prefs;
    QString _folder;
    QueuedPaths _queuedPaths;
    SerialQueue _changes;
};

// The stored text as a list; empty for an empty or damaged text, entries without a path dropped.
QList<UnclaimedScreenRecording> parseUnclaimedScreenRecordings(const QString& stored);

// Deletes the folder's own recordings last modified more than seven days before `now` and not
// protected; the paths it deleted. Not recursive; links are not followed.
QStringList pruneStaleScreenRecordings(const QString& folder, const QSet<QString>& protectedPaths, Instant now);

} // namespace tolvik
