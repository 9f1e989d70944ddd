#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/common/access_preview.h"
#include "widgets/panels/panel_action_parts.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AccessPreviewPanel;
class AdaptivePanel;
class AppButton;
class ChatRoomPickerList;
class StateContainer;

// Asks what moving the thread under that chat would disclose.
using ThreadMovePreviewAsk = std::function<QCoro::Task<AccessPreview>(QString threadId, QString targetRoomId)>;
// Moves it; the failure text, or none.
using ThreadMoveRun
    = std::function<QCoro::Task<std::optional<QString>>(bool accessConfirmed, QString targetRoomId, QString threadId)>;

struct MoveThreadPanelState
{
    std::optional<QString> selectedRoomId;
    std::optional<AccessPreview> preview;
    std::optional<QString> errorText;
    bool previewing = false;
    bool moving = false;
    int generation = 0; // raised by every preview request; only the newest answer lands
};

// Takes a whole thread, with everything said in it, under another top-level
// chat. Picking a chat asks who would gain access; the move waits for the
// backend with the panel open and shows a failure inside it.
class MoveThreadPanel : public QWidget
{
    Q_OBJECT

public:
    MoveThreadPanel(StateContainer& state, ChatRoom thread, QWidget* parent = nullptr);
    ~MoveThreadPanel() override;

    QWidget* takeTitle();
    AdaptivePanel* intoAdaptivePanel();

    // Replace the backend calls (fixture screens, tests).
    void setPreviewAsk(ThreadMovePreviewAsk ask);
    void setMoveRun(ThreadMoveRun run);

    void choose(const QString& roomId);
    void confirm();
    void cancel();

    const MoveThreadPanelState& state() const { return _s; }
    // Top-level chats other than the thread's own conversation, the assistant and bridged chats.
    QList<ChatRoom> candidates() const;
    QString confirmLabel() const;
    bool confirmEnabled() const;
    std::optional<QString> audienceName() const;
    bool isClosed() const { return _closed; }

    ChatRoomPickerList* picker() const { return _picker; }
    AccessPreviewPanel* previewPanel() const { return _preview; }
    AppButton* confirmButton() const { return _parts.confirmButton(); }
    AppButton* cancelButton() const { return _parts.cancelButton(); }

Q_SIGNALS:
    void closed();

private:
    [[nodiscard]] QCoro::Task<void> price(QString roomId);
    [[nodiscard]] QCoro::Task<void> runConfirm();
    void closePanel();
    void roomsChanged();
    void refresh();

    StateContainer* _state;
    ChatRoom _thread;
    ThreadMovePreviewAsk _ask;
    ThreadMoveRun _run;
    MoveThreadPanelState _s;
    QList<ChatRoom> _candidates;
    bool _closed = false;

    PanelActionParts _parts;
    ChatRoomPickerList* _picker = nullptr;
    AccessPreviewPanel* _preview = nullptr;
};

// Opens the thread move panel over the window of `context`; completes when it closes.
[[nodiscard]] QCoro::Task<void> showMoveThreadSheet(QWidget* context, StateContainer& state, ChatRoom thread);

} // namespace tolvik
