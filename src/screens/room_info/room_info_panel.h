#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/mail/room_audience_calls.h"
#include "providers/room_info/room_info_calls.h"
#include "widgets/chat_media/chat_media_services.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppIconButton;
class AppInput;
class PanelRoute;
class StateContainer;
struct RoomAudience;

// How much of a room's traffic notifies the viewer; the wire text is what the
// backend stores as the room's notification level.
enum class RoomNotificationLevel { all, mentions, none };
QString roomNotificationLevelWire(RoomNotificationLevel level);
// "All messages", "Mentions only", "Mute".
QString roomNotificationLevelLabel(RoomNotificationLevel level);
std::optional<RoomNotificationLevel> tryParseRoomNotificationLevel(const std::optional<QString>& wire);

// "1 member", "0 members", "3 members".
QString roomMemberCountText(qsizetype count);

// What the panel does outside itself, and the seams tests replace.
struct RoomInfoOptions
{
    bool callUnavailable = false;
    std::function<void(CallType)> onCall;
    // After the viewer left or deleted the group (the panel is closed by then).
    std::function<void()> onLeft;
    std::function<void(const QString& messageId)> onJumpToMessage; // optional
    std::function<void()> onSearch;                                 // optional
    // Opens another room and completes once it is open. None: the chats
    // feature becomes active and the chat state selects the room.
    std::function<QCoro::Task<void>(QString roomId)> openRoom;
    // Opens a document beside the conversation (the assistant memory rows).
    std::function<void(const QString& documentId)> openDocument;
    // Asks a destructive question. None: the adaptive confirmation.
    std::function<QCoro::Task<bool>(QString title, QString message, QString action)> confirm;
    // One image file, or none when the user picked nothing. None: the file dialog.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> pickImage;
    // The account's media services the media section's viewer loads through; none: local files only.
    ChatMediaServices media;
    // None: the window's account's.
    std::optional<RoomInfoCalls> calls;
    std::optional<RoomAudienceCalls> mail;
};

class RoomGroupNameEditor;

// The details of one conversation beside it: header, quick actions,
// notification level and mute, the access and member sections the viewer may
// see, media and starred messages, and leaving or deleting a group. The room
// is the copy it was opened with; only the panel's own choices (mute, level,
// photo, name) change what it shows of it.
class RoomInfoPanel : public QWidget
{
    Q_OBJECT

public:
    RoomInfoPanel(StateContainer& state, ChatRoom room, RoomInfoOptions options = {}, PanelRoute* route = nullptr,
                  QWidget* parent = nullptr);
    ~RoomInfoPanel() override;

    const ChatRoom& room() const { return _room; }

    // Who may do what.
    bool isGroup() const;
    bool isEmbedded() const;
    bool isAdmin() const;
    bool mayRename() const;
    bool viewerIsInternal() const;
    std::optional<QString> viewerId() const;
    // The other person of a direct room; empty when there is none.
    QString peerId() const;
    // The level shown.
    RoomNotificationLevel level() const;
    bool isMuted() const { return _isMuted; }
    bool isMuteBusy() const { return _muteBusy; }
    bool isUploadingPhoto() const { return _photoUploading; }
    const std::optional<QString>& localAvatarUrl() const { return _localAvatarUrl; }
    RoomGroupNameEditor* nameEditor() const { return _nameEditor; }
    // The section keys shown, top to bottom ("notifications", "members", ...).
    QStringList sectionKeys() const;

    // Level changes show at once and go back when the backend refuses; the level shown sends nothing.
    [[nodiscard]] QCoro::Task<void> setLevel(RoomNotificationLevel level);
    [[nodiscard]] QCoro::Task<void> toggleMute();
    [[nodiscard]] QCoro::Task<void> changeGroupPhoto();
    [[nodiscard]] QCoro::Task<void> removeMember(ChatParticipant participant);
    [[nodiscard]] QCoro::Task<void> leaveGroup();
    [[nodiscard]] QCoro::Task<void> deleteGroup();
    [[nodiscard]] QCoro::Task<void> exitGroup(bool deleting);
    // The quick actions: each closes the panel first.
    void call();
    void search();
    void viewProfile();
    void jumpTo(const QString& messageId);
    [[nodiscard]] QCoro::Task<void> openRoom(QString roomId);

    // The e-mail audience reported whether the viewer administers the room.
    void onAudience(const RoomAudience& audience);

private:
    struct Slot;

    void render();
    void close();
    void notify(const QString& text);
    void refreshRoomQuietly();
    QList<ChatParticipant> participants() const;
    QWidget* buildHeader();
    QWidget* buildActions();
    QWidget* buildNotificationRows();
    QWidget* buildMembers();
    // Binds the member rows of a built member section to the roster now.
    void refreshMembers(QWidget* content);
    QWidget* buildMailContacts();
    QWidget* buildGroupExits();
    QWidget* buildProcesses();
    QWidget* buildPersonSections();
    QWidget* buildMemory();
    std::optional<ChatRoom> liveRoom() const;
    // The options' chat service, else the window's account's; none while signed out.
    RoomInfoCalls calls() const;

    QPointer<StateContainer> _state;
    ChatRoom _room;
    RoomInfoOptions _options;
    QPointer<PanelRoute> _route;
    bool _isMuted = false;
    bool _muteBusy = false;
    std::optional<RoomNotificationLevel> _chosenLevel;
    bool _audienceAdministers = false;
    bool _photoUploading = false;
    std::optional<QString> _localAvatarUrl;
    QPointer<RoomGroupNameEditor> _nameEditor;
    // The home room's name and wake fields outlive the header too.
    QPointer<QWidget> _assistantFields;
    QVBoxLayout* _column = nullptr;
    QList<Slot*> _slots;
    bool _asked = false;
    QString _watchedPeer;
};

// The group's name under its avatar; editable in place by those who may rename.
class RoomGroupNameEditor : public QWidget
{
public:
    // `service` none: signed out, so a save fails.
    RoomGroupNameEditor(RoomInfoCalls calls, QString roomId, QString name, QWidget* mark = nullptr,
                        QWidget* parent = nullptr);

    bool isEditing() const { return _editing; }
    bool isSaving() const { return _saving; }
    const QString& shownName() const { return _shown; }
    AppInput* field() const { return _field; }
    AppIconButton* saveButton() const { return _saveButton; }

    void startEditing();
    void cancel();
    // The trimmed text is not empty and differs from the name shown.
    bool canSave() const;
    [[nodiscard]] QCoro::Task<void> save();

private:
    void render();
    void applySaveState();

    RoomInfoCalls _calls;
    QString _roomId;
    QString _shown;
    QString _text;
    QPointer<QWidget> _mark;
    bool _editing = false;
    bool _saving = false;
    QVBoxLayout* _column = nullptr;
    AppInput* _field = nullptr;
    AppIconButton* _saveButton = nullptr;
};

// Asks and leaves: true when the viewer left the group. Without a signed-in
// viewer it answers false at once and asks nothing.
[[nodiscard]] QCoro::Task<bool> confirmAndLeaveGroup(QWidget* context, StateContainer& state, ChatRoom room,
                                                     RoomInfoOptions options = {});
// Asks and deletes: true when the group is gone.
[[nodiscard]] QCoro::Task<bool> confirmAndDeleteGroup(QWidget* context, StateContainer& state, ChatRoom room,
                                                      RoomInfoOptions options = {});

// Opens the panel in a responsive side sheet ("Contact info" for a direct
// room, "Group info" otherwise) and completes when it closes. On wide windows
// the selected room's linked column is hidden while it is open and put back
// afterwards, unless something else changed it meanwhile.
[[nodiscard]] QCoro::Task<void> showRoomInfo(QWidget* context, StateContainer& state, ChatRoom room,
                                             RoomInfoOptions options = {});

} // namespace tolvik
