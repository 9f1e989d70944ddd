#pragma once

#include "models/chat/rooms/meeting_rooms.h"
#include "models/meeting_capture/pending_capture.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class MeetingCaptureScreenPort;
class MeetingRoomPicker;
class StateContainer;

// A team the user may file a recording into.
struct CaptureTeamChoice
{
    QString id;
    QString name;
    bool personal = false;
};

struct MeetingCapturePickerRow
{
    QString workspaceId;
    QString label;
    bool personal = false;
};

// Where the notes of a held recording go: the rows to choose from and what else the panel offers.
struct MeetingCapturePicker
{
    QString title;
    QString subtitle;
    QList<MeetingCapturePickerRow> rows;
    // The app to never record again, offered only while it records and its key is known.
    std::optional<QString> neverRecordApp;
    QString skipLabel = QStringLiteral("Later");

    static MeetingCapturePicker held(const PendingCapture& capture, const QList<CaptureTeamChoice>& teams,
                                     bool neverRecordKnown);
};

// Which questions an in-person recording must ask before it starts.
struct RecordingQuestions
{
    bool room = false;
    bool workspace = false;
};
RecordingQuestions recordingQuestions(const QList<ChatRoom>& rooms, const std::optional<QString>& workspaceId,
                                      int teamCount, const RoomDisplayName& displayName);

struct RecordingChoice
{
    std::optional<QString> roomId;
    std::optional<QString> workspaceId;
    bool operator==(const RecordingChoice&) const = default;
};

// The panel's choice: another workspace lets go of the room chosen in the one before.
class RecordingChoiceState
{
public:
    RecordingChoiceState(std::optional<QString> workspaceId, std::optional<QString> roomId)
        : _choice{std::move(roomId), std::move(workspaceId)}
    {
    }
    void chooseWorkspace(const QString& workspaceId);
    void chooseRoom(std::optional<QString> roomId) { _choice.roomId = std::move(roomId); }
    const RecordingChoice& choice() const { return _choice; }

private:
    RecordingChoice _choice;
};

// The held-recording picker's content: a row per workspace, the never-record row and "Later".
class MeetingCapturePickerPanel : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingCapturePickerPanel(MeetingCapturePicker picker, QWidget* parent = nullptr);
    const MeetingCapturePicker& picker() const { return _picker; }

Q_SIGNALS:
    void picked(const QString& workspaceId);
    void neverRecordRequested();
    void skipped();

private:
    MeetingCapturePicker _picker;
};

// "Record a meeting": which team (with more than one) and which room the recording goes to.
class RecordingChoicePanel : public QWidget
{
    Q_OBJECT

public:
    RecordingChoicePanel(StateContainer* state, QList<CaptureTeamChoice> teams, QList<ChatRoom> rooms,
                         RoomDisplayName displayName, std::optional<QString> workspaceId,
                         std::optional<QString> roomId, QWidget* parent = nullptr);

    const RecordingChoice& choice() const { return _state.choice(); }
    RecordingQuestions questions() const;
    void chooseWorkspace(const QString& workspaceId);
    void chooseRoom(std::optional<QString> roomId);
    // Null without a room question.
    MeetingRoomPicker* roomPicker() const { return _roomPicker; }

Q_SIGNALS:
    void started(const tolvik::RecordingChoice& choice);
    void cancelled();

private:
    void rebuild();

    QPointer<StateContainer> _stateContainer;
    QList<CaptureTeamChoice> _teams;
    QList<ChatRoom> _rooms;
    RoomDisplayName _displayName;
    RecordingChoiceState _state;
    QVBoxLayout* _body = nullptr;
    MeetingRoomPicker* _roomPicker = nullptr;
};

// What the capture flows read of the window: the user's teams and chat rooms.
struct MeetingCaptureContext
{
    QPointer<QWidget> context;
    StateContainer* state = nullptr;
    QList<CaptureTeamChoice> teams;
    QList<ChatRoom> rooms;
    RoomDisplayName displayName;
};

// Shows the picker for a held recording and files it where the user picks; a refused pick is
// shown with the backend's message.
[[nodiscard]] QCoro::Task<void> showMeetingCapturePicker(MeetingCaptureContext window, MeetingCaptureScreenPort& service,
                                                         PendingCapture capture);
// The full room choice for the current offer; a choice for an offer replaced meanwhile is dropped.
[[nodiscard]] QCoro::Task<void> pickOfferRoom(MeetingCaptureContext window, MeetingCaptureScreenPort& service);
// Where an in-person recording goes; none when cancelled. Shows nothing when there is no question.
[[nodiscard]] QCoro::Task<std::optional<RecordingChoice>> pickRecordingChoice(MeetingCaptureContext window,
                                                                              std::optional<QString> workspaceId);
// Records a meeting in person; a refused microphone is told by a 4 s snack bar.
[[nodiscard]] QCoro::Task<void> recordMeetingInPerson(MeetingCaptureContext window, MeetingCaptureScreenPort& service,
                                                      std::optional<QString> meetingId = std::nullopt,
                                                      std::optional<QString> title = std::nullopt);

inline const QString kMicrophoneNeededText =
    QStringLiteral("Tolvik needs your microphone to record the meeting. Allow it in Settings.");

} // namespace tolvik
