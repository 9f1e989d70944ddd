#pragma once

#include "models/meeting_capture/pending_capture.h"
#include "models/library/library_node.h"
#include "providers/call_log/call_history_notifier.h"
#include "widgets/calls/call_list_tile.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace tolvik {

class AppButton;
class FilterPillRow;
class KeyedList;
class LibraryMeetingNode;
class MeetingCaptureScreenPort;
class StateContainer;

// The header actions of the library's meetings view: "Upload a recording" while meeting capture is
// available (an icon button on narrow windows), else none.
QList<QWidget*> libraryMeetingsHeaderActions(StateContainer& state, bool wide);

// "Recordings (*.m4a *.mp3 …)": the audio and video files the capture pipeline takes.
QString recordingUploadFilter();
// Asks for one recording file and queues it as an upload.
[[nodiscard]] QCoro::Task<void> pickRecordingToUpload(QPointer<QWidget> context, MeetingCaptureScreenPort& service);
// Queues the file at `path`; a copy that fails is told over `context`.
[[nodiscard]] QCoro::Task<void> uploadPickedRecording(QPointer<QWidget> context, MeetingCaptureScreenPort& service,
                                                      QString path);

inline const QString kUploadRecordingFailedText = QStringLiteral("Couldn't add that recording. Try again.");

// The library's meetings: recordings still on this device first, then the meetings level of the
// library tree for the chosen source filter.
class LibraryMeetingsView : public QWidget
{
    Q_OBJECT

public:
    explicit LibraryMeetingsView(StateContainer& state, QWidget* parent = nullptr);
    ~LibraryMeetingsView() override;

    // "all", "calls", "in_person" or "upload".
    const QString& filter() const { return _filter; }
    void pickFilter(const QString& filter);
    // The level key of the current filter.
    QString levelKey() const;

    // The recordings on this device, as the capture service publishes them.
    void setOnDevice(QList<PendingCapture> captures);

    KeyedList* list() const { return _list; }
    FilterPillRow* filters() const { return _filters; }
    // Row keys in order: "device:" and a recording id for on-device rows, then node ids.
    QStringList rowKeys() const { return _keys; }
    QStringList rowTitles() const;
    // "Loading…", the failure or the empty text; empty while rows show.
    QString noticeText() const;
    // Null while the level has no further page.
    AppButton* showMoreButton() const;
    // Rows bound so far (made or rebound): a change tells only the rows it touched.
    int rowsBound() const { return _rowsBound; }

Q_SIGNALS:
    void pickCaptureRequested(const QString& recordingId);
    void deleteCaptureRequested(const QString& recordingId);
    void openRoomRequested(const QString& roomId);

private:
    class Rows;
    void load(bool more = false);
    void render();
    void bindCaptureService();
    // The row menu of a meeting node (none without meeting capture) and the call history's last
    // error for it.
    QList<CallListMenuItem> menuFor(const LibraryMeetingNode& node) const;
    QString meetingError(const LibraryMeetingNode& node) const;
    void runMenuItem(const QString& id, const MeetingRowTarget& target);
    void refreshMenus();
    Instant _now() const;
    const LibraryMeetingNode* meetingNode(const QString& id) const;

    QPointer<StateContainer> _state;
    MeetingCaptureScreenPort* _capture = nullptr;
    QString _filter = QStringLiteral("all");
    FilterPillRow* _filters = nullptr;
    KeyedList* _list = nullptr;
    QLabel* _notice = nullptr;
    AppButton* _more = nullptr;
    QList<PendingCapture> _allOnDevice;
    QList<PendingCapture> _onDevice;
    QStringList _keys;
    int _rowsBound = 0;
    QMap<QString, QString> _meetingErrors;
    // The shown rows' data by key, to bind again only the rows that changed.
    QHash<QString, LibraryNodeRef> _nodes;
    QHash<QString, PendingCapture> _captures;
};

} // namespace tolvik
