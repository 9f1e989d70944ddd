#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/teams/team.h"
#include "services/meetings/meeting_capture_port.h"
#include "utils/json/json.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvik {

class ChatInboxRouter;
class StateContainer;
struct MeetingCaptureContext;
struct ChatRoom;
struct InboxEvent;

// What the root view gives meeting capture: its hooks into the window, the
// notice cards' look-ups, whether the recording's own room is on screen, the
// reminder woken on reconnect and resume; and the check for content shared
// from other apps.
class RootCaptureHooks : public QObject
{
public:
    static constexpr qint64 kSharedRoomDelayMs = 2000;
    static constexpr qint64 kSharedRoomSelectDelayMs = 200;

    // The window as the hooks see it; members left empty read as nothing.
    struct Env
    {
        std::function<QList<Team>()> teams;
        std::function<QList<ChatRoom>()> rooms;
        std::function<QList<ChatParticipant>(const QString& roomId)> participantsOf;
        std::function<ChatRoomExtensions::Users()> users;
        std::function<std::optional<QString>()> signedInUserId;
        std::function<std::optional<QString>()> activeWorkspaceId;
        std::function<QWidget*()> navigatorContext;
        // The capture home: the active feature, the selected chat and the secondary chat node.
        std::function<QString()> activeFeature;
        std::function<std::optional<QString>()> selectedChatId;
        std::function<std::optional<QString>()> secondaryChatId;
        // The never-record preference object, read and written.
        std::function<Json()> readNeverRecord;
        std::function<void(const Json& value)> writeNeverRecord;
        // Opens a room or thread (as a page on top when asked).
        std::function<void(const QString& roomId, bool asPage)> openRoom;
        // Goes to "/chats" and selects the room.
        std::function<void()> goToChats;
        std::function<void(const QString& roomId)> selectChat;
        // Content other apps left for this one (nothing on this platform).
        std::function<QCoro::Task<void>()> sharedContentIntake;
        // Today's calendar is loaded again (calendarTodayProvider computed anew, the upcoming
        // range read again); unset: followCalendar's window, when it was given one.
        std::function<void()> reloadTodaysCalendar;
        // Unset: the installed port. The inbox router heard from install on; unset: none until
        // listenToInbox names the signed-in account's.
        MeetingCapturePort* port = nullptr;
        ChatInboxRouter* inbox = nullptr;
        // The window's state, for the room picker of the recording choice; none: no room question.
        StateContainer* state = nullptr;
    };

    explicit RootCaptureHooks(Env env, QObject* parent = nullptr);
    ~RootCaptureHooks() override;

    // The hooks, the capture events, the notice look-ups; nothing without a port.
    void install();
    // The window as the capture panels read it, over `context` (the navigator when null).
    MeetingCaptureContext captureContext(QWidget* context) const;
    // Capture events from this inbox router from now on (the signed-in account's); null: none.
    void listenToInbox(ChatInboxRouter* inbox);

    // The notice cards' look-ups.
    std::optional<QString> captureWorkspaceName(const QString& workspaceId) const;
    QList<QPair<QString, QString>> captureWorkspaces(const QStringList& preferredOrder) const;
    QList<QPair<QString, QString>> captureRooms(const QString& workspaceId) const;
    std::optional<QString> captureRoomName(const QString& roomId) const;
    QString roomDisplayName(const ChatRoom& room) const;

    // The workspace picker of a pending capture of that recording, on the navigator.
    [[nodiscard]] QCoro::Task<void> pickCaptureWorkspace(QString recordingId);
    void neverRecord(const QString& bundleId);
    void openCaptureRoom(const QString& roomId, const std::optional<QString>& threadId);
    void showCaptureNotice(const QString& text);
    void onCaptureEvent(const InboxEvent& event);
    // Tells the notice cards whether the recording's room is on screen.
    void syncCaptureHome();
    void wakeMeetingReminder();
    // The upcoming meetings of the window's calendar go to the port at once and on every change,
    // and a woken reminder reloads that calendar's today.
    void followCalendar(StateContainer& state);

    // Content shared from other apps: when a room was remembered meanwhile it
    // opens on "/chats" 2 s later.
    [[nodiscard]] QCoro::Task<void> checkForSharedContent();
    // The room a shared message went to, remembered for the check above.
    static std::optional<QString>& lastSharedRoomId();

private:
    MeetingCapturePort* port() const;

    Env _env;
    QMetaObject::Connection _fromInbox;
    AliveToken _alive;
};

} // namespace tolvik
