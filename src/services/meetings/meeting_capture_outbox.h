#pragma once

#include "models/meeting_capture/pending_capture.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tolvik {

class Preferences;
class Scheduler;

// This device's capture outbox: every recording not yet finished on the backend, in queue order,
// stored under "meeting_capture_outbox_v1" as one JSON array. The one owner of that list: it
// holds it in memory, every change replaces or removes whole records by recording id, and the
// whole list is written through the preferences store (atomic, on its worker, one write per
// event-loop turn); a failed write is logged and tried again. Recording folders are
// "<root>/<recordingId>"; nothing outside such a folder is ever deleted.
class MeetingCaptureOutbox final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kKey = QStringLiteral("meeting_capture_outbox_v1");
    static constexpr qint64 kWriteRetryMs = 30'000;

    // `recordingsRoot` is "<AppDataLocation>/MeetingRecordings".
    MeetingCaptureOutbox(Preferences& prefs, QString recordingsRoot, Scheduler& scheduler, QObject* parent = nullptr);
    ~MeetingCaptureOutbox() override;

    // "<AppDataLocation>/MeetingRecordings" of this user.
    static QString defaultRecordingsRoot();
    const QString& recordingsRoot() const { return _root; }

    // The whole list; the captures of one account (those without an owner too, which it claims
    // when it stores them).
    const QList<PendingCapture>& load() const { return _list; }
    QList<PendingCapture> loadFor(const QString& userId) const;
    std::optional<PendingCapture> find(const QString& recordingId) const;

    // Replaces the entry of that recording in place, else appends it.
    void put(const PendingCapture& capture);
    // Drops the entry and deletes its recording folder (see folderOf); false when it was not there.
    bool remove(const QString& recordingId);

    // The folder of a recording, made with its parents; none for an id that is not a safe file name.
    std::optional<QString> folderFor(const QString& recordingId) const;
    // The folder the capture's files must live in: "<root>/<recordingId>" when the id is safe and
    // its mic file lies inside that folder (links resolved); none otherwise.
    std::optional<QString> folderOf(const PendingCapture& capture) const;

Q_SIGNALS:
    void changed();

private:
    void write();
    void writeFailed();

    Preferences& _prefs;
    QString _root;
    Scheduler& _scheduler;
    QList<PendingCapture> _list;
    bool _retryArmed = false;
};

} // namespace tolvik
