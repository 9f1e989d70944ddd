#include "services/meetings/meeting_capture_outbox.h"

#include "utils/logging/logging.h"
#include "utils/paths/file_guards.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcCaptureOutbox, "tolvik.meetings.capture_outbox")

// The path with links resolved as far as it exists (a missing file keeps its own name).
QString captureOutboxResolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = info.absoluteDir().canonicalPath();
    // Nothing of it is left to follow: its written form.
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

MeetingCaptureOutbox::MeetingCaptureOutbox(Preferences& prefs, QString recordingsRoot, Scheduler& scheduler,
                                           QObject* parent)
    : QObject(parent)
    , _prefs(prefs)
    , _root(std::move(recordingsRoot))
    , _scheduler(scheduler)
{
    QDir().mkpath(_root);
    const QString text = _prefs.getString(kKey).value_or(QString());
    const Json stored = text.isEmpty() ? Json() : Json::parse(text.toStdString(), nullptr, false);
    bool dropped = false;
    if (stored.is_array()) {
        for (const Json& entry : stored) {
            std::optional<PendingCapture> capture = PendingCapture::fromJson(entry);
            if (!capture) {
                dropped = true;
                continue;
            }
            if (!folderOf(*capture)) {
                // Never ours to upload or delete: a file outside its recording folder.
                qCWarning(lcCaptureOutbox) << "dropping capture" << capture->recordingId
                                           << "whose files lie outside its recording folder";
                dropped = true;
                continue;
            }
            _list.append(std::move(*capture));
        }
    }
    if (dropped)
        write();
    connect(&_prefs, &Preferences::writeFailed, this, &MeetingCaptureOutbox::writeFailed);
}

MeetingCaptureOutbox::~MeetingCaptureOutbox() = default;

QString MeetingCaptureOutbox::defaultRecordingsRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/MeetingRecordings");
}

QList<PendingCapture> MeetingCaptureOutbox::loadFor(const QString& userId) const
{
    QList<PendingCapture> own;
    for (const PendingCapture& capture : _list) {
        if (capture.userId.isEmpty() || capture.userId == userId)
            own.append(capture);
    }
    return own;
}

std::optional<PendingCapture> MeetingCaptureOutbox::find(const QString& recordingId) const
{
    for (const PendingCapture& capture : _list) {
        if (capture.recordingId == recordingId)
            return capture;
    }
    return std::nullopt;
}

void MeetingCaptureOutbox::put(const PendingCapture& capture)
{
    bool replaced = false;
    for (PendingCapture& entry : _list) {
        if (entry.recordingId == capture.recordingId) {
            entry = capture;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        _list.append(capture);
    write();
}

bool MeetingCaptureOutbox::remove(const QString& recordingId)
{
    QList<PendingCapture> removed;
    for (qsizetype i = _list.size() - 1; i >= 0; --i) {
        if (_list[i].recordingId == recordingId)
            removed.append(_list.takeAt(i));
    }
    if (removed.isEmpty())
        return false;
    write();
    for (const PendingCapture& capture : removed) {
        const std::optional<QString> folder = folderOf(capture);
        if (!folder) {
            qCWarning(lcCaptureOutbox) << "not deleting the files of" << recordingId << ": outside its recording folder";
            continue;
        }
        if (QFileInfo::exists(*folder) && !removeInside(*folder, {_root}))
            qCWarning(lcCaptureOutbox) << "could not delete the recording folder of" << recordingId;
    }
    return true;
}

std::optional<QString> MeetingCaptureOutbox::folderFor(const QString& recordingId) const
{
    if (!isSafeFileName(recordingId)) {
        qCWarning(lcCaptureOutbox) << "refusing a recording id that is not a folder name";
        return std::nullopt;
    }
    const QString folder = _root + QLatin1Char('/') + recordingId;
    if (!QDir().mkpath(folder))
        qCWarning(lcCaptureOutbox) << "could not make the recording folder of" << recordingId;
    return folder;
}

std::optional<QString> MeetingCaptureOutbox::folderOf(const PendingCapture& capture) const
{
    if (!isSafeFileName(capture.recordingId))
        return std::nullopt;
    const QString root = captureOutboxResolved(_root);
    if (root.isEmpty())
        return std::nullopt;
    const QString folder = root + QLatin1Char('/') + capture.recordingId;
    const QString mic = captureOutboxResolved(capture.micPath);
    const QString resolvedFolder = QFileInfo::exists(folder) ? captureOutboxResolved(folder) : folder;
    // The folder itself must not be a link out of the root either.
    if (resolvedFolder != folder || !mic.startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    return folder;
}

void MeetingCaptureOutbox::write()
{
    Json list = Json::array();
    for (const PendingCapture& capture : _list)
        list.push_back(capture.toJson());
    _prefs.setString(kKey, QString::fromStdString(list.dump()));
    Q_EMIT changed();
}

void MeetingCaptureOutbox::writeFailed()
{
    qCWarning(lcCaptureOutbox) << "the preferences write behind the capture outbox failed; trying again";
    if (_retryArmed)
        return;
    _retryArmed = true;
    _scheduler.singleShot(kWriteRetryMs, [self = QPointer<MeetingCaptureOutbox>(this)] {
        if (!self)
            return;
        self->_retryArmed = false;
        if (!self->_prefs.flush())
            self->writeFailed();
    });
}

} // namespace tolvik
