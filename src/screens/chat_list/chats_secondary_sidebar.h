#pragma once

#include "models/chat/rooms/chat_lenses.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/mail_folder.h"
#include "models/meetings/scheduled_call.h"
#include "providers/chat/rooms/chat_room_list.h"
#include "screens/chat_list/chat_list_room_binding.h"
#include "utils/async/next_turn_call.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"
#include "widgets/routing/router_view.h"

#include <QHash>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QLabel;
class QVBoxLayout;

namespace tolvik {

struct RoomInfoOptions;

class AppSearchField;
class ChatListFilterButton;
class ChatLensRowBinding;
class ChatListItem;
class ChatListLensRow;
class FilterPillRow;
class HorizontalSwipe;
class KeyedList;
class ChatSidebarLensBody;
class ScrollHidingHeader;
class StateContainer;

// Opens a room from the list the way every room opens (`openChatRoom`): on
// narrow windows as a page of its own.
void openChatListRoom(StateContainer& state, const QString& roomId, const QPointer<RouterView>& router);
// Opens a thread from the list and unfolds its root room's threads.
void openChatListThread(StateContainer& state, const ChatRoom& thread, const QPointer<RouterView>& router);

// "No matching chats" with a query, else "No chats yet"; for Archived
// "No matching archived chats" / "No archived chats".
QString chatListEmptyText(bool archived, bool filtered);

// The rows the sidebar lists: the top-level rooms of the Chats lens without
// dormant ones (unless selected), searched by name and thread names, in the
// held order while one is held. The rooms are the list's own, shared, never copied.
QList<ChatRoomList::Item> chatListShownRooms(const ChatRoomList& rooms, const QList<ChatRoomList::Item>& threads,
                                             const std::optional<QString>& selectedId, const QString& query,
                                             const std::optional<QStringList>& heldOrder,
                                             const std::function<QString(const ChatRoom&)>& label);
// The same for the room list of any lens: `inLens` is the lens's room test.
QList<ChatRoomList::Item> chatListShownRooms(const ChatRoomList& rooms, const QList<ChatRoomList::Item>& threads,
                                   const std::optional<QString>& selectedId, const QString& query,
                                   const std::optional<QStringList>& heldOrder,
                                   const std::function<QString(const ChatRoom&)>& label,
                                   const std::function<bool(const ChatRoom&)>& inLens);

// The earliest time after `now` at which a scheduled or started meeting stops
// showing its banner; none when no such meeting is ahead.
std::optional<Instant> nextMeetingHideAt(const QList<ScheduledCall>& meetings, Instant now);

// The bottom inset of a lens body: a desktop window has no safe area below it.
int chatLensBodyInset(const QWidget* context);
// A lens body's padding: the sidebar's band above it on top, the inset below.
QMargins chatLensBodyPadding(const QWidget* context);

struct ChatsSidebarOptions
{
    QPointer<RouterView> router;
    // Hooks until their features exist.
    std::function<void()> onNewChat;
    std::function<void()> onNewMeeting;
    std::function<void()> onScheduleMeeting;
    // A tap on a row's avatar: the room's info panel, once it exists.
    std::function<void(const ChatRoom& room)> onRoomInfo;
};

// The conversations column beside the chats feature: header, search and the
// room list with each room's row. The list is virtual: rows exist for what is
// on screen, are reused, and a change to one room redraws that room's row only.
class ChatsSecondarySidebar : public QWidget
{
    friend class ChatsSidebarRowDelegate;


public:
    ChatsSecondarySidebar(StateContainer& state, ChatsSidebarOptions options, QWidget* parent = nullptr);
    ~ChatsSecondarySidebar() override;

    AppSearchField* searchField() const { return _search; }
    QString query() const { return _query; }
    QStringList listedIds() const { return _listed.ids; }
    // The room rows that exist now (the visible range and a margin), in list order.
    QList<ChatListItem*> items() const;
    // The live row of a room, or none while it is off screen.
    ChatListItem* itemFor(const QString& roomId) const;
    // The empty state's text, or empty text while rows or the skeleton show.
    QString emptyText() const { return _emptyText; }
    bool showsSkeleton() const { return _skeleton; }
    std::optional<QString> activeId() const { return _built.activeId; }
    // How often the rows were built from every room (a switch relights two rows instead).
    int rebuildCount() const { return _rebuildCount; }
    // The keys of the body's rows in order: rooms, their threads and "see all" rows.
    QStringList rowKeys() const;
    // Every row as key and what it is bound from, in order, for tests that compare two ways of building them.
    QStringList rowLooks() const;
    // The rooms and threads whose rows show in the list's viewport, in list order.
    QStringList roomIdsInView() const;
    // Has the chat holder warm the media of the rooms on show it did not read at start.
    void warmRoomsOnShow();

    // The pointer resting on the list holds the rows in place.
    void holdOrder(bool held);
    // The row menu of a listed room at a point of the screen; the menu, deleted
    // once it closes, or none.
    QWidget* openRowMenu(const ChatRoom& room, QPoint globalPos);

    // Lenses: the chosen lens, shown through the feature gates; choosing one
    // clears the Chats sub-filter and the Inbox and Updates filter.
    ChatListLens chosenLens() const { return _lens; }
    ChatListLens shownLens() const;
    void setLens(ChatListLens lens);
    std::optional<ChatSubtab> subtab() const { return _subtab; }
    void setSubtab(std::optional<ChatSubtab> subtab);
    std::optional<ChatListFilter> filter() const { return _filter; }
    void setFilter(std::optional<ChatListFilter> filter);
    ChatListLensRow* lensRow() const { return _lensRow; }
    FilterPillRow* subtabPills() const { return _subtabPills; }
    ChatListFilterButton* filterButton() const { return _filterButton; }
    QWidget* filterChip() const { return _filterChip; }
    QString title() const;
    // Below 768 points a sideways swipe steps the shown lens through the offered
    // ones (+1 next, -1 previous), stopping at either end.
    void stepLens(int step);
    HorizontalSwipe* lensSwipe() const { return _swipe; }
    // The band of the search field and the lens pills over the list.
    ScrollHidingHeader* band() const { return _band; }
    QAbstractScrollArea* scrollArea() const;
    KeyedList* list() const { return _list; }
    // The calls lens once it was shown; none before.
    ChatSidebarLensBody* callsLens() const { return _callsLens; }
    // The head of the list under the band: the lens's pills or chip.
    QWidget* page() const { return _page; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setQuery(const QString& text);
    void rebuild();
    // The holders' rebuild: a change of the selection alone relights its rows without walking the rooms.
    void rebuildForHolders();
    // The rows as they stand under the selection now, when only the highlight differs; false: rebuild.
    // `visibleChanged`: rows came or went, so the highlight is found again even for the same selection.
    bool moveActiveRow(bool visibleChanged = false);
    // What the holders told since the rows were built.
    struct Told
    {
        bool holders = false;  // a holder other than the room list's rows: the rows are built again
        QSet<QString> roomIds; // rooms whose preview, counts or activity changed
        bool reshaped = false; // a room came, went or changed what lists it
        bool rows = false;     // the list's rows were given anew
        bool unfolded = false; // the room whose threads unfold changed
    };
    // The thread rows under the room that folded and the one that unfolded, changed in place; false
    // when only a rebuild can tell (a search, a lens built another way, rows not as built).
    struct ThreadUnfold
    {
        static bool apply(ChatsSecondarySidebar& sidebar);
        static bool refold(ChatsSecondarySidebar& sidebar, const QString& rootId, QStringList& changed);
    };
    // Rooms whose preview, counts or activity changed, each updated and moved into place in the
    // rows as built; false when only a rebuild can tell (a room joins or leaves the lens, threads).
    struct RoomMoves
    {
        static bool apply(ChatsSecondarySidebar& sidebar, const Told& told);
        static void place(ChatsSecondarySidebar& sidebar, const QString& id, const ChatRoomList& rows);
    };
    void setEntryActive(const QString& id, bool active, QStringList& changed);
    bool wideWindow() const;
    void followWidth();

    // One row of the list: what it shows, compared against what was last bound.
    struct Entry
    {
        enum class Kind { head, draft, room, thread, seeAll, empty, skeleton, tail };
        Kind kind = Kind::room;
        QString name;         // the row's object name
        // The room, the thread, or the room whose threads "see all" opens: shared with the room
        // list, so building the rows of thousands of rooms copies none of them.
        ChatRoomList::Item room;
        ChatListRoomFacts facts;
        QString title;        // a thread's
        bool active = false;  // a thread's, or the draft's
        qsizetype count = 0;  // "see all"
        QString emptyText;
        char32_t icon = 0;

        // The room, or an empty one for the rows that show none.
        const ChatRoom& shownRoom() const;
        // The same pointer is the same room; another pointer is compared by value.
        bool operator==(const Entry& other) const;
    };
    void beginRows();
    void addEntry(Entry entry);
    // Hands the new rows to the list: kept rows stay, changed ones are bound again.
    void commitRows();
    void roomChanged(const QString& key);
    std::optional<ChatRoom> listedRoom(const QString& roomId) const;
    QCoro::Task<void> rowMenu(QString roomId, QPoint at);

    QPointer<StateContainer> _state;
    ChatsSidebarOptions _options;
    AppSearchField* _search = nullptr;
    KeyedList* _list = nullptr;
    ChatSidebarLensBody* _callsLens = nullptr;
    QList<Entry> _building;
    QStringList _keys;
    QHash<QString, Entry> _entries;
    // The bound rows' bindings, made and dropped as rows are bound and unbound. Owned by a plain
    // object, not by this widget: unbinding can run inside Qt's show of this widget (a pending
    // resize lays the list out), which walks a copy of this widget's children.
    QObject _bindingScope;
    QHash<QString, ChatListRoomBinding*> _bindings;
    QString _query;
    std::optional<QStringList> _held;
    // The rooms listed in order, and where each is among them: kept as rows move, so a move finds
    // its place at once.
    struct ListedIds
    {
        QStringList ids;
        QHash<QString, qsizetype> at;
    };
    ListedIds _listed;
    QString _emptyText;
    bool _skeleton = false;
    // Holders' changes at most once a frame: a burst of arrivals moves rooms every turn.
    NextTurnCall _rebuildLater{this, [this] { rebuildForHolders(); }, 16};
    // A holder other than the selection changed since the last rebuild.
    Told _told;
    int _rebuildCount = 0;
    // What the rows were last built or relit for: the selection, the row lit for it and the room
    // whose threads unfold.
    struct BuiltFor
    {
        std::optional<QString> selectedId;
        std::optional<QString> activeId;
        std::optional<QString> expanded;
    };
    BuiltFor _built;
    // What the user asked for (a lens, a filter, a search) on the next turn.
    NextTurnCall _rebuildSoon{this, [this] { rebuild(); }};
    bool _wasWide = false;
    QList<QWidget*> _meetingActions;

    // Lenses and their narrowing.
    ChatLensGates gates() const;
    void queueRebuild();
    void followLens(ChatListLens shown);
    void buildArchived(const QString& query, const std::function<QString(const ChatRoom&)>& label);
    void showEmpty(const QString& text, char32_t icon);
    // The calls lens in the list's place, made on its first showing.
    void showCallsLens(bool shown);
    void padPage();
    void scheduleMeetingsHide();
    void addDraftRow(ChatListLens lens);
    void addRoomRow(ChatRoomList::Item room, bool archived, const QList<ChatRoom>& threads = {});
    ChatListLens _lens = ChatListLens::chats;
    std::optional<ChatSubtab> _subtab;
    std::optional<ChatListFilter> _filter;
    std::optional<MailFolder> _mailFolder;
    QLabel* _title = nullptr;
    QWidget* _searchRow = nullptr;
    ChatListLensRow* _lensRow = nullptr;
    ChatLensRowBinding* _lensBinding = nullptr;
    FilterPillRow* _subtabPills = nullptr;
    FilterPillRow* _mailPills = nullptr;
    ChatListFilterButton* _filterButton = nullptr;
    QWidget* _chipHolder = nullptr;
    QWidget* _filterChip = nullptr;
    std::optional<ChatListFilter> _chipFilter; // the filter the chip names
    HorizontalSwipe* _swipe = nullptr;
    ScrollHidingHeader* _band = nullptr;
    QWidget* _page = nullptr;
    QVBoxLayout* _pageColumn = nullptr;
    TimerHandle _meetingsHide;
};

// Installs the sidebar for the "chats" feature of the main window.
// `newMeeting` opens the new-meeting dialog over the list ("New Meeting"); unset: no such action.
void installChatsSecondarySidebar(StateContainer& state, QPointer<RouterView> router,
                                  std::function<void(QWidget* context)> newMeeting = {});
// What the room info panel does when a row's avatar opened it.
RoomInfoOptions chatListRoomInfoOptions(QPointer<StateContainer> state, QPointer<RouterView> router);

} // namespace tolvik
