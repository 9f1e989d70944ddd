#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/chat/messages/message_moves.h"
#include "models/common/access_preview.h"
#include "widgets/panels/panel_action_parts.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;

namespace tolvik {

class AccessPreviewPanel;
class AdaptivePanel;
class AppButton;
class AppInput;
class ChatRoomPickerList;
class PickMark;
class SettingsSwitchRow;
class StateContainer;
struct ChatMessage;

// The reserved target id of "New thread" in the move panel.
inline constexpr const char* kMoveToNewThreadId = "__new_thread__";

// The text a failed preview request shows: the backend's refusal, else a plain retry hint.
QString movePreviewFailureText(std::exception_ptr failure);

// Asks what a move of these messages would disclose.
using MessageMovePreviewAsk = std::function<QCoro::Task<AccessPreview>(QStringList messageIds, MoveTarget target)>;

// What the message move panel holds besides its controls.
struct MoveMessagesPanelState
{
    std::optional<QString> selectedTarget; // a room id or kMoveToNewThreadId
    bool keepCopy = false;
    bool privateThread = false;
    std::optional<AccessPreview> preview;
    std::optional<QString> previewError;
    bool previewing = false;
    int generation = 0; // raised by every preview request; only the newest answer lands
};

// Moves (or, with "Keep … here too", adds) messages of one room to another
// room of the same conversation or into a new thread. Every choice of target
// asks the backend who would gain or lose access; only the newest answer is
// shown. The confirmed move goes to the window's move holder, which shows it
// at once and puts it back on failure; the failure shows in a snack bar with
// "Retry" after the panel has closed.
class MoveMessagesPanel : public QWidget
{
    Q_OBJECT

public:
    MoveMessagesPanel(StateContainer& state, ChatRoom room, QList<ChatMessage> messages, QWidget* parent = nullptr);
    ~MoveMessagesPanel() override;

    // The panel's heading (icon, "Move to thread", the alpha tag); the adaptive panel takes it over.
    QWidget* takeTitle();
    // Puts the panel into an adaptive panel with its heading, Cancel and the confirm button.
    AdaptivePanel* intoAdaptivePanel();

    // Replaces the backend question (fixture screens, tests).
    void setPreviewAsk(MessageMovePreviewAsk ask);
    // The screen that opened the panel: its snack bar host tells a failed move.
    void setOpener(QWidget* opener);

    // What the controls do.
    void chooseTarget(const QString& targetId);
    void setPrivateThread(bool on);
    void setKeepCopy(bool on);
    void confirm();
    void cancel();

    const MoveMessagesPanelState& state() const { return _s; }
    bool isNewThread() const;
    MoveMode mode() const;
    std::optional<MoveTarget> target() const;
    QStringList messageIds() const;
    // Rooms of the same conversation, without the messages' own room.
    QList<ChatRoom> candidates() const;
    QString subtitleText() const;
    QString keepCopyTitle() const;
    QString confirmLabel() const;
    bool confirmEnabled() const;
    // The name the preview gives the target; none when it is not a listed room.
    std::optional<QString> audienceName() const;
    bool isClosed() const { return _closed; }

    ChatRoomPickerList* picker() const { return _picker; }
    AppInput* titleField() const { return _titleField; }
    SettingsSwitchRow* privateRow() const { return _privateRow; }
    SettingsSwitchRow* keepCopyRow() const { return _keepRow; }
    AccessPreviewPanel* previewPanel() const { return _preview; }
    AppButton* confirmButton() const { return _parts.confirmButton(); }
    AppButton* cancelButton() const { return _parts.cancelButton(); }
    PickMark* newThreadMark() const;

Q_SIGNALS:
    void closed();

private:
    [[nodiscard]] QCoro::Task<void> price();
    [[nodiscard]] QCoro::Task<void> runConfirm();
    void closePanel();
    void roomsChanged();
    void refresh();
    // The destination title written into the move marker; none for a private thread or an unlisted one.
    std::optional<QString> destinationTitle() const;
    QString countWord() const;

    StateContainer* _state;
    ChatRoom _room;
    QList<ChatMessage> _messages;
    MessageMovePreviewAsk _ask;
    MoveMessagesPanelState _s;
    QList<ChatRoom> _candidates;
    bool _closed = false;
    QPointer<QWidget> _opener;

    PanelActionParts _parts;
    QLabel* _subtitle = nullptr;
    ChatRoomPickerList* _picker = nullptr;
    QPointer<QWidget> _newThreadMark; // a PickMark
    QWidget* _newThreadBox = nullptr;
    AppInput* _titleField = nullptr;
    SettingsSwitchRow* _privateRow = nullptr;
    SettingsSwitchRow* _keepRow = nullptr;
    AccessPreviewPanel* _preview = nullptr;
};

// Opens the message move panel over the window of `context`; completes when it closes.
[[nodiscard]] QCoro::Task<void> showMoveMessagesSheet(QWidget* context, StateContainer& state,
                                                      QList<ChatMessage> messages, ChatRoom room);

} // namespace tolvik
