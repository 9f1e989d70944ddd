#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/documents/doc_comment_thread.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tolvik {

class AppIconButton;
class StateContainer;
struct CommentComposerDeps;
struct ThreadMenuAction;

// The composer's people, entity search and thread creation over the window's account; a post
// after the account changed fails.
CommentComposerDeps commentComposerDeps(StateContainer& state, QString documentId, std::optional<QString> teamId);

// The "Comment" panel over `context`'s window; the thread it made, none when the user cancelled.
[[nodiscard]] QCoro::Task<std::optional<DocCommentThread>> showCommentComposer(QWidget* context, StateContainer& state,
                                                                               Json anchor, QString documentId,
                                                                               QString excerpt,
                                                                               std::optional<QString> teamId);

// Opens a comment's room: beside its room while the chats feature is active, else in the chat
// rail, as a page on a narrow window; "Couldn't open that comment" when it cannot be found.
[[nodiscard]] QCoro::Task<void> openCommentThreadRoom(QPointer<QWidget> context, StateContainer& state, QString roomId);

// A thread room's comment: the room's parent must be a document's room holding a thread for it.
std::optional<DocCommentThread> docCommentThreadOf(StateContainer& state, const ChatRoom& room);
bool isDocCommentThread(StateContainer& state, const ChatRoom& room);

// Gives every thread header of the window (for every account) a comment thread's entries:
// resolve or reopen, and delete for its creator, run by a hidden DocCommentThreadActions that
// lives under the header's control.
void installDocCommentThreadActions(StateContainer& state);

// The chat header's actions of a document comment's room: open the document, resolve or reopen
// (anyone), delete (the thread's creator). With a menu builder resolve and delete are entries
// of the menu it builds; nothing at all for a room that is no comment thread.
class DocCommentThreadActions : public QWidget
{
    Q_OBJECT

public:
    using MenuBuilder = std::function<QWidget*(QList<ThreadMenuAction> actions, bool busy)>;
    enum class Running { none, resolve, remove };

    static inline const QString kUpdateFailed = QStringLiteral("Couldn't update that thread. Try again.");
    static inline const QString kDeleteFailed = QStringLiteral("Couldn't delete that thread. Try again.");

    DocCommentThreadActions(StateContainer& state, ChatRoom room, std::function<void()> onDeleted,
                            MenuBuilder menuBuilder = {}, QWidget* parent = nullptr);
    ~DocCommentThreadActions() override;

    Running running() const { return _running; }
    // The entries given to the menu builder, or those the buttons stand for.
    QList<ThreadMenuAction> actions() const;
    AppIconButton* openButton() const;
    AppIconButton* resolveButton() const;
    AppIconButton* deleteButton() const;
    QWidget* menu() const { return _menu.data(); }

    [[nodiscard]] QCoro::Task<void> toggleResolved();
    [[nodiscard]] QCoro::Task<void> remove();

private:
    void rebuild();
    void tell(const QString& text);

    StateContainer& _state;
    QPointer<StateContainer> _stateAlive;
    ChatRoom _room;
    std::function<void()> _onDeleted;
    MenuBuilder _menuBuilder;
    Running _running = Running::none;
    QHBoxLayout* _row = nullptr;
    QPointer<AppIconButton> _open;
    QPointer<AppIconButton> _resolve;
    QPointer<AppIconButton> _delete;
    QPointer<QWidget> _menu;
    std::optional<DocCommentThread> _thread;
    std::optional<QString> _documentId;
};

} // namespace tolvik
