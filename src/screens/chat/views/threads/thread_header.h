#pragma once

#include "models/chat/rooms/chat_room.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QResizeEvent;

namespace tolvik {

class AnchoredMenu;
class AppIconButton;
class ThreadRoomCalls;
class SnackBarHost;
class StateContainer;

// One entry of a thread's "More thread actions" menu.
struct ThreadMenuAction
{
    QString label;
    char32_t icon = 0;
    std::function<void()> onSelected;
    bool alpha = false; // ends with the compact alpha tag
};

// The sheets the thread header opens; each belongs to another feature, which
// installs it for the window. Without a share sheet a private thread asks
// plainly whether to let the parent room in; without a move sheet there is no
// move control.
struct ThreadHeaderHooks
{
    // The account's room writes; signed out every one fails.
    std::shared_ptr<const ThreadRoomCalls> rooms;
    // Opens the thread's share sheet; its choice to let the parent room in awaits `openToParent`.
    std::function<void(QPointer<QWidget> context, StateContainer& state, QString threadId,
                       std::function<QCoro::Task<void>()> openToParent)>
        showShareSheet;
    std::function<void(QPointer<QWidget> context, ChatRoom thread)> showMoveSheet;
    // The entries a document comment thread adds to the menu (resolve, delete the comment); `owner`
    // is the header's control that shows them, which whatever runs them may live under.
    std::function<QList<ThreadMenuAction>(const ChatRoom& thread, QWidget* owner)> docCommentActions;
};
extern const Provider<ValueNotifier<std::shared_ptr<const ThreadHeaderHooks>>> threadHeaderHooksProvider;

// Fills the hooks that belong to features above the chat; run each time the hooks are made again
// (for every account), so what the window installs once holds for every account.
struct ThreadHeaderHooksFill
{
    std::function<void(ThreadHeaderHooks& hooks)> fill;
    bool operator==(const ThreadHeaderHooksFill&) const { return false; }
};
extern const Provider<ValueNotifier<ThreadHeaderHooksFill>> threadHeaderHooksFillProvider;

// The discussion of a comment in a document: a thread right under a
// document's room that did not grow from a message.
bool isDocCommentThread(const ChatRoom& thread, const ChatRoom* parent);

// Lets everyone in the parent room into a private thread: shown at once,
// rolled back with "Couldn't share this thread: ..." and "Retry" on a refusal.
// True when the server accepted. Nothing is changed once `check` fails.
[[nodiscard]] QCoro::Task<bool> openThreadToParent(QPointer<StateContainer> state, ChatRoom thread, AccountCheck check,
                                                   QPointer<SnackBarHost> messenger);

// Renames a thread with `text` trimmed: nothing for an empty text, the same
// name or a pending thread; the new name shown at once and the old one put
// back with "Couldn't rename: ..." and "Retry" on a refusal. `stillShown`
// tells whether the title that started it is still on screen.
[[nodiscard]] QCoro::Task<void> renameThread(QPointer<StateContainer> state, ChatRoom thread, QString text,
                                             QPointer<SnackBarHost> messenger, std::function<bool()> stillShown);

// "More thread actions": nothing for an empty list; a spinner while busy.
class ThreadOverflowMenu : public QWidget
{
public:
    ThreadOverflowMenu(QList<ThreadMenuAction> actions, bool busy, int boxSize = 32, QWidget* parent = nullptr);

    const QList<ThreadMenuAction>& actions() const { return _actions; }
    bool busy() const { return _busy; }
    AnchoredMenu* menu() const { return _menu; }
    AppIconButton* trigger() const;

private:
    QList<ThreadMenuAction> _actions;
    bool _busy = false;
    AnchoredMenu* _menu = nullptr;
    QPointer<QWidget> _trigger;
};

// A thread's title with the rooms above it in front; tapping the title or the
// rename button edits it in place (Enter or a tap outside renames, Escape
// does not). A pending thread shows only its title.
class ThreadHeaderTitle : public QWidget
{
public:
    ThreadHeaderTitle(StateContainer& state, ChatRoom room, QFont font, QWidget* parent = nullptr);

    QString titleText() const { return _titleText; }
    bool isEditing() const { return _editing; }
    QLineEdit* field() const { return _field; }
    void startEditing();
    // Renames with the field's text (only while editing).
    void commit();
    void cancelEditing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ChatRoom liveRoom() const;
    void rebuild();
    void scheduleRebuild();
    void fitCrumbs();

    StateContainer& _state;
    QPointer<StateContainer> _stateAlive; // a page may outlive its scope by a turn
    ChatRoom _room;
    QFont _font;
    bool _rebuildQueued = false;
    QHBoxLayout* _row = nullptr;
    QLineEdit* _field = nullptr;
    QPointer<QWidget> _crumbs;
    QString _titleText;
    bool _editing = false;
};

// A thread's controls: share or private lock, move, and "More thread
// actions" with "Delete thread". Folded, the room header's own actions come
// first in the menu. Nothing for a pending thread.
class ThreadHeaderActions : public QWidget
{
    Q_OBJECT

public:
    ThreadHeaderActions(StateContainer& state, ChatRoom room, bool folded, QList<ThreadMenuAction> extraActions,
                        int boxSize = 32, QWidget* parent = nullptr);

    bool deleting() const { return _deleting; }
    // The entries the menu shows now.
    QList<ThreadMenuAction> menuActions();
    ThreadOverflowMenu* overflowMenu() const { return _overflow; }

    // The "Delete thread" entry: asks, then deletes the thread for everyone.
    [[nodiscard]] QCoro::Task<void> deleteThread();

private:
    struct Decision
    {
        bool mayShare = false;
        bool mayManage = false;
        bool mayMove = false;
    };
    ChatRoom liveRoom() const;
    Decision decide(const ChatRoom& room) const;
    std::shared_ptr<const ThreadHeaderHooks> hooks() const;
    void rebuild();
    void showShareSheet();
    static QCoro::Task<void> runDelete(QPointer<ThreadHeaderActions> self, QPointer<StateContainer> state,
                                       ChatRoom room, AccountCheck check);

    StateContainer& _state;
    QPointer<StateContainer> _stateAlive;
    ChatRoom _room;
    bool _folded = false;
    QList<ThreadMenuAction> _extra;
    int _boxSize = 32;
    QHBoxLayout* _row = nullptr;
    QPointer<ThreadOverflowMenu> _overflow;
    bool _deleting = false;
    bool _rebuildQueued = false;
};

} // namespace tolvik
