#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvik {

class AppInput;
class ChatListRow;
class ToLine;
class NewChatDraftNotifier;
class StateContainer;
struct NewChatDraft;

// Begins or resumes the active workspace's new-chat draft and shows it: on a
// narrow window as a pushed chat page of its placeholder room, otherwise in
// the primary pane (the selected chat is cleared). Nothing without a signed-in user.
void openNewChatDraft(QWidget* context, StateContainer& state);

// The draft room's header: its title, on narrow windows a "Chats" back
// control, a name field once the draft has four recipients, and the discard
// button. Shows nothing while the current draft has another id.
class DraftRoomHeader : public QWidget
{
    Q_OBJECT

public:
    DraftRoomHeader(NewChatDraftNotifier& drafts, QString draftId, std::function<void()> onClose, bool narrow,
                    std::function<void()> onBack = {}, QWidget* parent = nullptr);

    QString title() const;
    // The name field; none below four recipients.
    AppInput* nameField() const { return _name; }
    bool hasBackControl() const { return _back != nullptr; }
    void discard();

private:
    void refresh();

    QPointer<NewChatDraftNotifier> _drafts;
    QString _draftId;
    std::function<void()> _onClose;
    std::function<void()> _onBack;
    bool _narrow;
    QLabel* _title = nullptr;
    QWidget* _back = nullptr;
    AppInput* _name = nullptr;
    QWidget* _row = nullptr;
};

// The draft's recipients line under its header: adds and removes through the
// draft, takes the focus while there is nobody yet. Shows nothing while the
// current draft has another id.
class DraftRoomToLine : public QWidget
{
public:
    DraftRoomToLine(StateContainer& state, NewChatDraftNotifier& drafts, QString draftId, bool narrow,
                    QWidget* parent = nullptr);

    ToLine* line() const { return _line; }

private:
    void refresh();

    QPointer<NewChatDraftNotifier> _drafts;
    QString _draftId;
    ToLine* _line = nullptr;
};

// In place of the transcript while the draft has no messages: the history of
// the room its recipients already share, else the draft's intro.
class DraftRoomBody : public QWidget
{
    Q_OBJECT

public:
    DraftRoomBody(StateContainer& state, NewChatDraftNotifier& drafts, QString draftId, QWidget* parent = nullptr);

    // "history", "intro" or "none".
    QString showing() const { return _showing; }

private:
    void refresh();

    StateContainer& _state;
    QPointer<NewChatDraftNotifier> _drafts;
    QString _draftId;
    QString _showing;
    std::optional<QString> _historyRoom;
    QWidget* _content = nullptr;
};

// The one-line status under the draft's composer, tinted when an e-mail
// address is among the recipients, with the trailing text or, for a named
// room, the visibility picker.
class DraftRoomStatus : public QWidget
{
public:
    DraftRoomStatus(NewChatDraftNotifier& drafts, QString draftId, QWidget* parent = nullptr);

    // The whole status; the line shows it cut to its width.
    QString text() const;
    QString shownText() const;
    bool tinted() const { return _tinted; }
    // The visibility picker; none unless the draft is named.
    QWidget* visibilityPicker() const { return _picker; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void elideStatus();
    QString _fullStatus;

    QPointer<NewChatDraftNotifier> _drafts;
    QString _draftId;
    QLabel* _status = nullptr;
    QLabel* _trailing = nullptr;
    QWidget* _picker = nullptr;
    bool _tinted = false;
};

// The draft's row at the top of the chat list, keyed "draft-row-" and the
// draft id: its title, "Draft: " and the composer's text (else "Draft"), lit
// while `active`. A tap shows the draft again. Shows nothing without a draft.
class DraftRoomListRow : public QWidget
{
    Q_OBJECT

public:
    DraftRoomListRow(StateContainer& state, bool active, QWidget* parent = nullptr);

    ChatListRow* row() const { return _row; }
    // The whole preview line as read, prefix included; empty without a draft.
    QString preview() const;

private:
    void refresh();

    QPointer<StateContainer> _state;
    bool _active;
    ChatListRow* _row = nullptr;
};

} // namespace tolvik
