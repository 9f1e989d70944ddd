#pragma once

#include "models/chat/rooms/chat_room.h"
#include "providers/assistant/wendo_bar_draft.h"
#include "providers/chat/composer/composer_router.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvik {

class SnackBarHost;
class StateContainer;

// What the floating assistant bar and the phone controls call on the main
// window layout: plain and routed sends with the bar draft put back on a
// failure (and taken out again on "Retry"), where the room opens afterwards,
// opening the assistant, and the recording actions.
class AssistantBarActions : public QObject
{
public:
    static constexpr qint64 kMenuRowHeight = 48;

    // The window's neighbours; members left empty skip their step.
    struct Env
    {
        // The assistant's room id as known now, else the assistant home read again; when both
        // answer none the action says it could not reach the assistant and stops.
        std::function<QCoro::Task<std::optional<QString>>()> assistantRoomId;
        std::function<QCoro::Task<std::optional<QString>>()> reloadAssistantHome;
        std::function<std::optional<QString>()> knownAssistantRoomId;
        std::function<std::optional<QString>()> signedInUserId;
        std::function<SnackBarHost*()> snackBarHost;
        // Selects a room in the chat state (outside "chats" the rail shows it).
        std::function<QCoro::Task<void>(QString roomId)> selectChat;
        std::function<void(const QString& roomId)> pushRoomPage;
        // The linked column's thread and the rail's draft room (when the rail is shown).
        std::function<std::optional<QString>()> linkedColumnThreadId;
        std::function<std::optional<QString>()> railDraftRoomId;
        std::function<QCoro::Task<std::optional<ChatRoom>>(QString roomId)> roomById;
        std::function<void(const ChatRoom& room)> showInLinkedColumn;
        std::function<void(const QString& roomId)> openInRail;
        // The room's composer draft (the assistant room's, on hand-off).
        std::function<void(const QString& roomId, const QString& text)> setComposerDraft;
        // Meeting capture and recording.
        std::function<bool()> canRecordMeetings;
        std::function<bool()> captureLive;
        std::function<void()> stopCapture;
        std::function<void()> recordMeetingInPerson;
        std::function<QCoro::Task<void>()> pickRecordingToUpload;
        std::function<void(const QString& roomId)> startScreenRecording;
        // The chat state's composer routing (open drafts by room id), whether
        // `authorId` may send now, and a plain text into a room (true when accepted).
        std::function<QCoro::Task<ComposerSent>(QString text, QStringList openDraftIds)> routedSend;
        std::function<bool(const QString& roomId, const QString& authorId)> canSendIn;
        std::function<QCoro::Task<bool>(QString roomId, QString text)> sendText;
    };

    AssistantBarActions(StateContainer& state, Env env, QObject* parent = nullptr);
    ~AssistantBarActions() override;

    // The actions of a window's layout over its state: the assistant's room as
    // the assistant feature remembers it, the sign-in state, the window's snack
    // bars, the chat state's selection and the rail, the rooms' drafts and
    // whether meeting capture is available. The rest waits for its owners.
    static AssistantBarActions* forWindow(StateContainer& state, QWidget* layout);
    // What forWindow hands its actions; the room page opens on the router of the layout's window.
    static Env windowEnv(StateContainer& state, QWidget* layout);

    int pendingBarSends() const { return _pendingBarSends; }
    // Told after every change of pendingBarSends (the bar's sending flag).
    void setPendingListener(std::function<void()> listener) { _pendingChanged = std::move(listener); }

    [[nodiscard]] QCoro::Task<void> sendWendoMessage(QString text, std::optional<WendoBarDraftKey> key, bool narrow);
    [[nodiscard]] QCoro::Task<void> sendRoutedMessage(QString text, std::optional<WendoBarDraftKey> key,
                                                      bool railShown, bool narrow);
    void restoreBarDraft(const WendoBarDraftKey& key, const QString& text);
    void takeBarDraftIfUnchanged(const WendoBarDraftKey& key, const QString& text);
    void handoffWendoDraft(const std::optional<WendoBarDraftKey>& key);

    [[nodiscard]] QCoro::Task<void> openWendoDesktop();
    [[nodiscard]] QCoro::Task<void> openWendoMobile();
    [[nodiscard]] QCoro::Task<void> openWendoSurface(bool asPage);

    bool canRecordMeetings() const;
    void handleRecordingButtonPress();
    [[nodiscard]] QCoro::Task<void> handleUploadAudioFile();
    // A menu with "Record meeting" and "Upload a recording" anchored to the
    // control; while a capture is live (or nothing is laid out) it acts at once.
    void showRecordingOptions(QWidget* control);
    [[nodiscard]] QCoro::Task<void> startScreenRecordingForWendo();

private:
    [[nodiscard]] QCoro::Task<std::optional<QString>> findAssistantRoom();
    struct Captured;
    [[nodiscard]] QCoro::Task<void> openBarSend(ComposerSent sent, std::optional<QString> linkedThread, bool narrow);
    void barSendFailed(std::exception_ptr error, std::shared_ptr<const Captured> captured);
    void watchDelivery(ComposerSent sent, std::shared_ptr<const Captured> captured);
    std::optional<QString> currentUser() const;

    StateContainer& _state;
    Env _env;
    int _pendingBarSends = 0;
    std::function<void()> _pendingChanged;
    AliveToken _alive;
};

} // namespace tolvik
