#pragma once

#include "models/chat/chat_room.h"
#include "widgets/routing/router_view.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AppSearchField;
class ChatListItem;
class StateContainer;

// Opens a room from the list the way every room opens (`openChatRoom`): on
// narrow windows as a page of its own.
void openChatListRoom(StateContainer& state, const QString& roomId, const QPointer<RouterView>& router);

// "No matching chats" with a query, else "No chats yet"; for Archived
// "No matching archived chats" / "No archived chats".
QString chatListEmptyText(bool archived, bool filtered);

// The rows the sidebar lists: the top-level rooms of the Chats lens without
// dormant ones (unless selected), searched by name and thread names, in the
// held order while one is held.
QList<ChatRoom> chatListShownRooms(const QList<ChatRoom>& rooms, const QList<ChatRoom>& threads,
                                   const std::optional<QString>& selectedId, const QString& query,
                                   const std::optional<QStringList>& heldOrder,
                                   const std::function<QString(const ChatRoom&)>& label);

struct ChatsSidebarOptions
{
    QPointer<RouterView> router;
    // Hooks until their features exist.
    std::function<void()> onNewChat;
    std::function<void()> onNewMeeting;
    std::function<void()> onScheduleMeeting;
};

// The conversations column beside the chats feature: header, search and the
// room list with each room's row.
class ChatsSecondarySidebar : public QWidget
{
public:
    ChatsSecondarySidebar(StateContainer& state, ChatsSidebarOptions options, QWidget* parent = nullptr);
    ~ChatsSecondarySidebar() override;

    AppSearchField* searchField() const { return _search; }
    QString query() const { return _query; }
    QStringList listedIds() const { return _listedIds; }
    QList<ChatListItem*> items() const;
    // The empty state's text, or empty text while rows or the skeleton show.
    QString emptyText() const { return _emptyText; }
    bool showsSkeleton() const { return _skeleton; }
    std::optional<QString> activeId() const { return _activeId; }

    // The pointer resting on the list holds the rows in place.
    void holdOrder(bool held);
    // The row menu of a listed room at a point of the screen.
    void openRowMenu(const ChatRoom& room, QPoint globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setQuery(const QString& text);
    void rebuild();
    bool wideWindow() const;
    void followWidth();

    QPointer<StateContainer> _state;
    ChatsSidebarOptions _options;
    AppSearchField* _search = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _bodyColumn = nullptr;
    QString _query;
    std::optional<QStringList> _held;
    QStringList _listedIds;
    QString _emptyText;
    bool _skeleton = false;
    std::optional<QString> _activeId;
    bool _rebuildQueued = false;
    bool _wasWide = false;
    QList<QWidget*> _meetingActions;
};

// Installs the sidebar for the "chats" feature of the main window.
void installChatsSecondarySidebar(StateContainer& state, QPointer<RouterView> router);

} // namespace tolvik
