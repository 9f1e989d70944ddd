#include "screens/chat_list/chats_secondary_sidebar.h"
#include "screens/chat/room_side_slot.h"

#include "screens/room_info/room_info_panel.h"

#include "core/layout/breakpoints.h"
#include "core/text/held_order.h"
#include "core/theme/apple_typography.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/threads/inline_threads.h"
#include "models/chat/threads/thread_derivations.h"
#include "models/search/chat_list_filter.h"
#include "models/user/user.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_list_loader.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/chat/draft_room.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "screens/chat_list/chat_lens_row_binding.h"
#include "screens/chat_list/chat_row_menu.h"
#include "screens/chat_list/chat_sidebar_views.h"
#include "providers/chat/rooms/chat_row_calls.h"
#include "screens/chat_list/open_chat_room.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/chat_list/chat_lens_controls.h"
#include "widgets/chat_list/chat_list_item.h"
#include "widgets/chat_list/chat_list_threads.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/keyed_list.h"
#include "widgets/feature_layout/scroll_hiding_header.h"
#include "providers/state/window_owners.h"
#include "widgets/layout/secondary_sidebar.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/search/app_sidebar_search_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/motion/gesture.h"
#include "widgets/ui/motion/skeleton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

// Whether a room belongs in the shown lens, with its sub-tab, filter or mail folder.
bool sidebarRoomInLens(const ChatRoom& room, ChatListLens lens, const std::optional<ChatSubtab>& subtab,
                       const std::optional<ChatListFilter>& filter, const std::optional<MailFolder>& folder)
{
    switch (lens) {
    case ChatListLens::chats:
        return subtab ? matchesChatSubtab(room, *subtab) : roomInLens(room, lens);
    case ChatListLens::mail:
        return showsInMailLens(room, folder);
    case ChatListLens::inbox:
    case ChatListLens::updates:
        return roomInLens(room, lens) && (!filter || matchesChatListFilter(room, *filter));
    case ChatListLens::calls:
    case ChatListLens::archived:
        break;
    }
    return false;
}

// The parent of a listed room or of the open node, for finding the row to light.
auto sidebarParentOf(const ChatRoomList& all, const std::optional<ChatRoom>& node)
{
    return [&all, &node](const QString& id) -> std::optional<QString> {
        if (node && node->id == id)
            return node->parentRoomId;
        if (const ChatRoom* room = all.find(id))
            return room->parentRoomId;
        return std::nullopt;
    };
}

constexpr char32_t kSidebarChatsGlyph = 0xE116;      // message-circle
constexpr char32_t kSidebarNewChatGlyph = glyphs::kPlus;
constexpr char32_t kSidebarMeetingGlyph = 0xE1A5;    // video
constexpr char32_t kSidebarScheduleGlyph = 0xE063;   // calendar-plus
constexpr int kSidebarSkeletonRows = 5;
constexpr int kSidebarRowHeight = 72;
constexpr int kSidebarThreadRowHeight = 36;
constexpr int kSidebarListEnd = 8; // below the last row
// Keys of the rows that are no room; no room id starts with a control character.
const QString kSidebarHeadKey = QStringLiteral("\u0001head");
const QString kSidebarTailKey = QStringLiteral("\u0001tail");
const QString kSidebarEmptyKey = QStringLiteral("\u0001empty");
const QString kSidebarSkeletonKey = QStringLiteral("\u0001skeleton");

// A row that holds one widget handed to it when bound: the list's head, the
// new chat, the empty state.
class SidebarHolderRow final : public QWidget
{
public:
    explicit SidebarHolderRow(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
    {
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(0);
    }
    QWidget* content() const { return _content; }
    void setContent(QWidget* content)
    {
        if (content == _content)
            return;
        if (_content)
            _column->removeWidget(_content);
        _content = content;
        if (_content) {
            _column->addWidget(_content);
            _content->show();
        }
    }
    // Gives the content back without deleting it.
    QWidget* takeContent()
    {
        QWidget* taken = std::exchange(_content, nullptr);
        if (taken)
            _column->removeWidget(taken);
        return taken;
    }

private:
    QVBoxLayout* _column;
    QWidget* _content = nullptr;
};

// A row's replaced content goes at the next turn: binding can run inside Qt's show of the
// row, which walks a copy of the row's children.
void dropLater(QWidget* content)
{
    if (!content)
        return;
    content->hide();
    content->setParent(nullptr);
    content->deleteLater();
}

} // namespace

// Makes and binds the sidebar's rows from the entries it last listed.
class ChatsSidebarRowDelegate final : public KeyedListDelegate
{
public:
    explicit ChatsSidebarRowDelegate(ChatsSecondarySidebar* sidebar) : _sidebar(sidebar) {}

    using Kind = ChatsSecondarySidebar::Entry::Kind;

    QString rowKind(const QString& key) const override
    {
        return QString::number(int(_sidebar->_entries.value(key).kind));
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        QPointer<ChatsSecondarySidebar> self(_sidebar);
        switch (Kind(kind.toInt())) {
        case Kind::room: {
            auto* item = new ChatListItem(parent);
            QObject::connect(item, &ChatListItem::opened, item, [self](const QString& roomId) {
                if (self && self->_state)
                    openChatListRoom(*self->_state, roomId, self->_options.router);
            });
            item->setContextMenu([self](const QString& roomId, QPoint at) -> QCoro::Task<void> {
                if (!self)
                    return []() -> QCoro::Task<void> { co_return; }();
                return self->rowMenu(roomId, at);
            });
            QObject::connect(item, &ChatListItem::avatarTapped, item, [self](const QString& roomId) {
                if (!self || !self->_options.onRoomInfo)
                    return;
                if (const std::optional<ChatRoom> room = self->listedRoom(roomId))
                    self->_options.onRoomInfo(*room);
            });
            // One room's threads unfold at a time.
            QObject::connect(item, &ChatListItem::threadToggleTapped, item, [self](const QString& roomId) {
                if (!self || !self->_state)
                    return;
                ValueNotifier<std::optional<QString>>& root = self->_state->read(expandedThreadRootProvider);
                root.setState(root.state() == roomId ? std::nullopt : std::optional<QString>(roomId));
            });
            return item;
        }
        case Kind::thread: {
            auto* row = new ChatListThreadRow({}, {}, false, parent);
            QObject::connect(row, &ChatListThreadRow::opened, row, [self](const ChatRoom& thread) {
                if (self && self->_state)
                    openChatListThread(*self->_state, thread, self->_options.router);
            });
            return row;
        }
        case Kind::seeAll: {
            auto* row = new SeeAllThreadsRow({}, 0, parent);
            QObject::connect(row, &SeeAllThreadsRow::opened, row, [self](const ChatRoom& room) {
                if (self && self->_state)
                    spawn(ThreadNavigator(*self->_state).openDirectory(QPointer<QWidget>(self.data()), room),
                          "open a room's threads from the list");
            });
            return row;
        }
        case Kind::skeleton:
            return new ChatListSkeleton(kSidebarSkeletonRows, parent);
        case Kind::tail: {
            auto* end = new QWidget(parent);
            end->setFixedHeight(kSidebarListEnd);
            return end;
        }
        case Kind::head:
        case Kind::draft:
        case Kind::empty:
            break;
        }
        return new SidebarHolderRow(parent);
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        const auto found = _sidebar->_entries.constFind(key);
        if (found == _sidebar->_entries.constEnd())
            return;
        const ChatsSecondarySidebar::Entry& entry = *found;
        switch (entry.kind) {
        case Kind::room: {
            auto* item = static_cast<ChatListItem*>(row);
            ChatListRoomBinding*& binding = _sidebar->_bindings[key];
            if (!binding) {
                QPointer<ChatsSecondarySidebar> self(_sidebar);
                binding = new ChatListRoomBinding(*_sidebar->_state, entry.shownRoom(), entry.facts, [self, key] {
                    if (self)
                        self->roomChanged(key);
                }, &_sidebar->_bindingScope);
            } else {
                binding->setRoom(entry.shownRoom(), entry.facts);
            }
            item->setValue(binding->value());
            return;
        }
        case Kind::thread:
            static_cast<ChatListThreadRow*>(row)->setThread(entry.shownRoom(), entry.title, entry.active);
            return;
        case Kind::seeAll:
            static_cast<SeeAllThreadsRow*>(row)->setRoom(entry.shownRoom(), entry.count);
            return;
        case Kind::head:
            static_cast<SidebarHolderRow*>(row)->setContent(_sidebar->_page);
            return;
        case Kind::draft: {
            auto* holder = static_cast<SidebarHolderRow*>(row);
            auto* draft = dynamic_cast<DraftRoomListRow*>(holder->content());
            if (!draft || draft->row() == nullptr || draft->row()->config().active != entry.active) {
                dropLater(holder->takeContent());
                holder->setContent(new DraftRoomListRow(*_sidebar->_state, entry.active));
            }
            holder->setObjectName(entry.name);
            return;
        }
        case Kind::empty: {
            // Bound again only when its text or icon changed: made anew, it has no setter for its title.
            auto* holder = static_cast<SidebarHolderRow*>(row);
            dropLater(holder->takeContent());
            auto* empty = new AppEmptyState(entry.emptyText, AppEmptyStateVariant::compact);
            empty->setIcon(entry.icon);
            holder->setContent(empty);
            return;
        }
        case Kind::skeleton:
        case Kind::tail:
            return;
        }
    }

    void unbindRow(QWidget* row, const QString& key) override
    {
        // A room off screen is followed by nothing.
        if (ChatListRoomBinding* binding = _sidebar->_bindings.take(key))
            delete binding;
        // The head outlives its row.
        if (auto* holder = dynamic_cast<SidebarHolderRow*>(row); holder && holder->content() == _sidebar->_page) {
            holder->takeContent();
            _sidebar->_page->hide();
            _sidebar->_page->setParent(_sidebar);
        }
    }

    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        if (key == kSidebarTailKey)
            return kSidebarListEnd;
        return KeyedListDelegate::measureRow(row, key, width);
    }

    int estimateHeight(const QString& key, int) const override
    {
        switch (_sidebar->_entries.value(key).kind) {
        case Kind::room:
        case Kind::draft:
            return kSidebarRowHeight;
        case Kind::thread:
        case Kind::seeAll:
            return kSidebarThreadRowHeight;
        case Kind::tail:
            return kSidebarListEnd;
        case Kind::head:
        case Kind::empty:
        case Kind::skeleton:
            break;
        }
        return kSidebarRowHeight;
    }

private:
    ChatsSecondarySidebar* _sidebar;
};

void openChatListRoom(StateContainer& state, const QString& roomId, const QPointer<RouterView>& router)
{
    spawn(openChatRoom(router, state, roomId), "open a room from the list");
}

void openChatListThread(StateContainer& state, const ChatRoom& thread, const QPointer<RouterView>& router)
{
    const QString root = thread.rootRoomId.value_or(thread.parentRoomId.value_or(thread.id));
    state.read(expandedThreadRootProvider).setState(root);
    openChatListRoom(state, thread.id, router);
}

std::optional<Instant> nextMeetingHideAt(const QList<ScheduledCall>& meetings, Instant now)
{
    std::optional<Instant> earliest;
    for (const ScheduledCall& meeting : meetings) {
        if (meeting.status != ScheduledCallStatus::scheduled && meeting.status != ScheduledCallStatus::started)
            continue;
        const Instant hideAt = meetingHideAt(meeting);
        if (hideAt > now && (!earliest || hideAt < *earliest))
            earliest = hideAt;
    }
    return earliest;
}

int chatLensBodyInset(const QWidget*)
{
    // Sheet-layout windows on a desktop have no bottom safe area to keep clear.
    return 0;
}

QMargins chatLensBodyPadding(const QWidget* context)
{
    return QMargins(0, int(std::lround(ScrollHidingHeader::insetOf(context))), 0, chatLensBodyInset(context));
}

QString chatListEmptyText(bool archived, bool filtered)
{
    const QString what = archived ? QStringLiteral("archived chats") : QStringLiteral("chats");
    if (filtered)
        return QStringLiteral("No matching ") + what;
    if (archived)
        return QStringLiteral("No ") + what;
    return QStringLiteral("No ") + what + QStringLiteral(" yet");
}

QList<ChatRoomList::Item> chatListShownRooms(const ChatRoomList& rooms, const QList<ChatRoomList::Item>& threads,
                                             const std::optional<QString>& selectedId, const QString& query,
                                             const std::optional<QStringList>& heldOrder,
                                             const std::function<QString(const ChatRoom&)>& label)
{
    return chatListShownRooms(rooms, threads, selectedId, query, heldOrder, label, ChatRoomExtensions::inChatsLens);
}

QList<ChatRoomList::Item> chatListShownRooms(const ChatRoomList& rooms, const QList<ChatRoomList::Item>& threads,
                                             const std::optional<QString>& selectedId, const QString& query,
                                             const std::optional<QStringList>& heldOrder,
                                             const std::function<QString(const ChatRoom&)>& label,
                                             const std::function<bool(const ChatRoom&)>& inLens)
{
    QList<ChatRoomList::Item> kept;
    kept.reserve(rooms.size());
    for (const ChatRoomList::Item& item : rooms.items()) {
        const ChatRoom& room = *item;
        if (isDormantRoom(room) && room.id != selectedId)
            continue;
        if (inLens(room))
            kept.append(item);
    }
    if (!query.isEmpty())
        kept = filterChatListRooms(kept + threads, query, label);
    return holdOrder(kept, heldOrder, [](const ChatRoomList::Item& room) { return room->id; });
}

const ChatRoom& ChatsSecondarySidebar::Entry::shownRoom() const
{
    static const ChatRoom none;
    return room ? *room : none;
}

bool ChatsSecondarySidebar::Entry::operator==(const Entry& other) const
{
    const bool sameRoom = room == other.room || (room && other.room && *room == *other.room);
    return sameRoom && kind == other.kind && name == other.name && facts == other.facts && title == other.title
        && active == other.active && count == other.count && emptyText == other.emptyText && icon == other.icon;
}

ChatsSecondarySidebar::ChatsSecondarySidebar(StateContainer& state, ChatsSidebarOptions options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options))
{
    setObjectName(QStringLiteral("chatsSecondarySidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the lens's title and the actions.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 10, 4);
    auto* title = new QLabel(QStringLiteral("Chats"), header);
    title->setObjectName(QStringLiteral("chatsSidebarTitle"));
    title->setFont(AppleTypography::headingStyle().toFont());
    headerRow->addWidget(title, 1);
    _title = title;
    auto addAction = [&](char32_t glyph, const QString& tooltip, const std::function<void()>& hook) {
        auto* button = new AppIconButton(glyph, tooltip, header);
        connect(button, &AppInteraction::tapped, this, [hook] {
            if (hook)
                hook();
        });
        headerRow->addWidget(button);
        return button;
    };
    _meetingActions = {addAction(kSidebarMeetingGlyph, QStringLiteral("New Meeting"), _options.onNewMeeting),
                       addAction(kSidebarScheduleGlyph, QStringLiteral("Schedule Meeting"), _options.onScheduleMeeting)};
    _meetingActions[0]->setObjectName(QStringLiteral("chatsNewMeeting"));
    _meetingActions[1]->setObjectName(QStringLiteral("chatsScheduleMeeting"));
    addAction(kSidebarNewChatGlyph, QStringLiteral("New Chat"), _options.onNewChat)
        ->setObjectName(QStringLiteral("chatsNewChat"));
    column->addWidget(header);

    _search = new AppSearchField(AppSearchFieldVariant::sidebar);
    _search->setHintText(QStringLiteral("Search chats..."));
    connect(_search, &AppSearchField::changed, this, [this](const QString& text) { setQuery(text); });
    _search->editor()->installEventFilter(this);
    _filterButton = new ChatListFilterButton(std::nullopt);
    connect(_filterButton, &ChatListFilterButton::filterChosen, this,
            [this](std::optional<ChatListFilter> filter) { setFilter(filter); });
    _filterButton->hide();
    _search->setTrailing(_filterButton);
    // The search field and the lens pills form the band that slides away while the list scrolls down.
    auto* band = new QWidget;
    band->setObjectName(QStringLiteral("chats-sidebar-band"));
    auto* bandColumn = new QVBoxLayout(band);
    bandColumn->setContentsMargins(0, 0, 0, 0);
    bandColumn->setSpacing(0);
    _searchRow = new AppSidebarSearchRow(_search, band);
    bandColumn->addWidget(_searchRow);
    _lensRow = new ChatListLensRow(shownLens(), band);
    _lensBinding = new ChatLensRowBinding(state, *_lensRow);
    connect(_lensRow, &ChatListLensRow::lensChosen, this, [this](ChatListLens lens) { setLens(lens); });
    bandColumn->addWidget(_lensRow);

    // What the shown lens puts above its list heads the scrolled page, under the band.
    _page = new QWidget;
    _page->setObjectName(QStringLiteral("chats-sidebar-page"));
    _page->setAutoFillBackground(false);
    _pageColumn = new QVBoxLayout(_page);
    _pageColumn->setSpacing(0);
    _subtabPills = new FilterPillRow(_page);
    _subtabPills->setObjectName(QStringLiteral("chat-subtab-pills"));
    _subtabPills->setSemanticLabel(QStringLiteral("Chat filters"));
    _subtabPills->setHorizontalPadding(12);
    QList<FilterPill> subtabs;
    for (const ChatFilterPillSpec& spec : chatFilterPills()) {
        FilterPill pill;
        pill.value = spec.subtab ? QVariant(int(*spec.subtab)) : QVariant();
        pill.label = spec.label;
        subtabs.append(pill);
    }
    _subtabPills->setPills(std::move(subtabs));
    _subtabPills->setValue(QVariant());
    connect(_subtabPills, &FilterPillRow::valueChosen, this, [this](const QVariant& value) {
        setSubtab(value.isValid() ? std::optional<ChatSubtab>(ChatSubtab(value.toInt())) : std::nullopt);
    });
    _pageColumn->addWidget(_subtabPills);
    _mailPills = new FilterPillRow(_page);
    _mailPills->setObjectName(QStringLiteral("chat-mail-folder-pills"));
    _mailPills->setHorizontalPadding(12);
    _mailPills->setPills({{QVariant(), QStringLiteral("All")},
                          {QVariant(int(MailFolder::inbox)), QStringLiteral("Inbox")},
                          {QVariant(int(MailFolder::sent)), QStringLiteral("Sent")}});
    _mailPills->setValue(QVariant());
    connect(_mailPills, &FilterPillRow::valueChosen, this, [this](const QVariant& value) {
        _mailFolder = value.isValid() ? std::optional<MailFolder>(MailFolder(value.toInt())) : std::nullopt;
        _mailPills->setValue(value);
        queueRebuild();
    });
    _pageColumn->addWidget(_mailPills);
    _chipHolder = new QWidget(_page);
    auto* chipColumn = new QVBoxLayout(_chipHolder);
    chipColumn->setContentsMargins(0, 0, 0, 0);
    _pageColumn->addWidget(_chipHolder);
    _swipe = new HorizontalSwipe(this, false);
    HorizontalSwipe::ignore(_lensRow);
    connect(_swipe, &HorizontalSwipe::stepped, this, [this](int step) { stepLens(step); });

    // The list under the band: its head row is the page of the lens's pills, then rooms.
    _pageColumn->addSpacing(4);
    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("chatsSidebarList"));
    _list->installEventFilter(this);
    _list->viewport()->installEventFilter(this);
    _list->viewport()->setAutoFillBackground(false);
    // As under a plain scroll area: the rows sit on the window, so their text reads in the window's colours.
    _list->viewport()->setBackgroundRole(QPalette::NoRole);
    _list->setDelegate(std::make_unique<ChatsSidebarRowDelegate>(this));
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { warmRoomsOnShow(); });
    _page->hide();
    _band = new ScrollHidingHeader(band, _list, this);
    _band->installEventFilter(this);
    connect(_band, &ScrollHidingHeader::insetChanged, this, [this](double) { padPage(); });
    padPage();
    column->addWidget(_band, 1);

    auto again = [this](const auto&) {
        // Several holders change in one turn: one rebuild for all of them.
        _told.holders = true;
        _rebuildLater.request();
    };
    // The rows follow the room list's change sets: a preview or activity moves its one row.
    listen(state.read(chatRoomsProvider), this, [this](const auto&) {
        _told.rows = true;
        _rebuildLater.request();
    });
    listenKeys(state.read(roomsNotifierProvider), this, RoomChange::listRow, [this](const KeyChanges& changes) {
        constexpr ChangeFields reshapes
            = RoomChange::added | RoomChange::removed | RoomChange::identity | RoomChange::pinned | RoomChange::archived;
        if (changes.everything() || changes.touchesAny(reshapes))
            _told.reshaped = true;
        else
            _told.roomIds.unite(changes.ids(RoomChange::listRow));
        _rebuildLater.request();
    });
    // What else the list's rows are made from.
    listen(state.read(personalTeamIdProvider), this, again);
    listen(state.read(assistantHomeRoomProvider), this, again);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::embed)), this, again);
    listen(state.read(chatRoomsLoadingProvider), this, again);
    listen(state.read(selectedChatProvider), this, [this](const auto&) { _rebuildLater.request(); });
    listen(state.read(secondaryChatNodeProvider), this, again);
    listen(state.read(navigationProvider), this, again);
    listen(state.read(archivedChatRoomsProvider), this, again);
    listen(state.read(threadsByParentRoomProvider), this, again);
    // A thread opened from the list unfolds its root: only the rows under the two roots change.
    listen(state.read(expandedThreadRootProvider), this, [this](const auto&) {
        _told.unfolded = true;
        _rebuildLater.request();
    });
    listen(state.read(featurePolicyDecisionProvider(AppFeature::calendar)), this, again);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)), this, again);
    // The new chat lives in the window's chat holder, which the window makes at
    // start; the sidebar follows it there and never makes one (that would load rooms).
    if (state.contains(chatProvider))
        listen(ChatNotifier::of(state).actions().newChatDraft(), this, again);
    listen(state.read(activeWorkspaceTeamIdProvider), this, again);
    listen(state.read(meetingsProvider), this, [this](const MeetingsState&) { scheduleMeetingsHide(); });
    scheduleMeetingsHide();
    rebuild();
}

ChatsSecondarySidebar::~ChatsSecondarySidebar()
{
    _meetingsHide.cancel();
    // Taking a row from under the pointer tells the list's viewport of a leave, and the list may
    // scroll as it empties: neither may rebuild rows out of a list halfway through going.
    KeyedList* list = std::exchange(_list, nullptr);
    list->viewport()->removeEventFilter(this);
    disconnect(list->verticalScrollBar(), nullptr, this, nullptr);
    // The rows go first: unbinding them reads the entries and the page.
    delete list;
}

// The Calls pill counts meetings whose banner still shows: when the next one
// stops showing, the list and its pills are built again.
void ChatsSecondarySidebar::scheduleMeetingsHide()
{
    _meetingsHide.cancel();
    if (!_state)
        return;
    const Instant now = windowClock(*_state).now();
    const std::optional<Instant> next = nextMeetingHideAt(_state->read(meetingsProvider).state().upcoming, now);
    if (!next)
        return;
    const qint64 leftMs = std::max<qint64>(0, (next->micros() - now.micros() + 999) / 1000);
    QPointer<ChatsSecondarySidebar> self(this);
    _meetingsHide = windowScheduler(*_state).singleShot(leftMs, [self] {
        if (!self)
            return;
        self->_lensBinding->recount();
        self->rebuild();
        self->scheduleMeetingsHide();
    });
}

QStringList ChatsSecondarySidebar::roomIdsInView() const
{
    QStringList ids;
    for (const QString& key : _list->visibleKeys()) {
        const auto entry = _entries.constFind(key);
        if (entry != _entries.constEnd() && (entry->kind == Entry::Kind::room || entry->kind == Entry::Kind::thread))
            ids << entry->shownRoom().id;
    }
    return ids;
}

QStringList ChatsSecondarySidebar::rowKeys() const
{
    QStringList keys;
    for (const QString& key : _keys) {
        const Entry& entry = _entries[key];
        if (entry.kind == Entry::Kind::room || entry.kind == Entry::Kind::thread || entry.kind == Entry::Kind::seeAll
            || entry.kind == Entry::Kind::draft)
            keys << entry.name;
    }
    return keys;
}

QStringList ChatsSecondarySidebar::rowLooks() const
{
    QStringList looks;
    for (const QString& key : _keys) {
        const Entry& entry = _entries[key];
        const std::optional<ChatListThreadToggleValue>& toggle = entry.facts.threadToggle;
        looks << QStringLiteral("%1 %2 %3 [%4 %5 %6] %7 %8 %9 %10 %11 %12")
                     .arg(key, QString::number(int(entry.kind)), entry.shownRoom().id,
                          entry.shownRoom().lastMessageContent.value_or(QString()),
                          QString::number(entry.shownRoom().unreadCount), entry.title, QString::number(entry.active),
                          QString::number(entry.count), QString::number(entry.facts.active),
                          QString::number(entry.facts.archived))
                     .arg(toggle ? QStringLiteral("toggle %1 %2 %3")
                                       .arg(toggle->expanded)
                                       .arg(toggle->unreadCount)
                                       .arg(toggle->mention)
                                 : QString(),
                          entry.emptyText);
    }
    return looks;
}

QList<ChatListItem*> ChatsSecondarySidebar::items() const
{
    QList<ChatListItem*> rows;
    if (_list)
        for (const QString& key : _list->liveKeys())
            if (_entries.value(key).kind == Entry::Kind::room)
                rows.append(static_cast<ChatListItem*>(_list->rowForKey(key)));
    return rows;
}

ChatListItem* ChatsSecondarySidebar::itemFor(const QString& roomId) const
{
    if (!_list || _entries.value(roomId).kind != Entry::Kind::room || !_entries.contains(roomId))
        return nullptr;
    return static_cast<ChatListItem*>(_list->rowForKey(roomId));
}

QAbstractScrollArea* ChatsSecondarySidebar::scrollArea() const
{
    return _list;
}

void ChatsSecondarySidebar::setQuery(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == _query)
        return;
    _query = trimmed;
    rebuild();
}

void ChatsSecondarySidebar::holdOrder(bool held)
{
    // Holding the order shown changes nothing on screen: only letting go rebuilds.
    _held = held ? std::optional<QStringList>(_listed.ids) : std::nullopt;
    if (!held)
        rebuild();
}

bool ChatsSecondarySidebar::wideWindow() const
{
    return isDesktopWidth(window()->width());
}

void ChatsSecondarySidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followWidth();
}

void ChatsSecondarySidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followWidth();
}

// The meeting actions and the active row exist on desktop widths only.
void ChatsSecondarySidebar::followWidth()
{
    const bool wide = wideWindow();
    for (QWidget* action : std::as_const(_meetingActions))
        action->setVisible(wide);
    _swipe->setEnabled(!wide);
    if (wide != _wasWide) {
        _wasWide = wide;
        rebuild();
    }
}

bool ChatsSecondarySidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _band && event->type() == QEvent::Resize && _callsLens)
        _callsLens->setGeometry(_band->rect());
    // Up and Down move the open room through the list instead of scrolling it.
    if (_list && watched == _list && event->type() == QEvent::KeyPress && _state) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            // The room or thread a step from the open one opens, as its click does. Found through
            // the list's index of its keys and walked from there: a press costs the rows it passes.
            const auto openableRow = [this](const QString& rowKey) {
                const auto entry = _entries.constFind(rowKey);
                return entry != _entries.constEnd()
                    && (entry->kind == Entry::Kind::room || entry->kind == Entry::Kind::thread);
            };
            // The open room's first row: a room's row is under its id (an archived one's under the
            // archived name) and a name listed twice has its first key under the name.
            const auto openRowOf = [this, &openableRow](const QString& roomId) {
                qsizetype first = -1;
                for (const QString& name : {roomId, QString(QStringLiteral("archived_") + roomId)}) {
                    qsizetype i = _list->indexOf(name);
                    if (i >= 0 && (i >= _keys.size() || _keys[i] != name))
                        i = _keys.indexOf(name); // the list's keys and ours never part; if they did, ours lead
                    if (i >= 0 && openableRow(name) && _entries.constFind(name)->shownRoom().id == roomId
                        && (first < 0 || i < first))
                        first = i;
                }
                return first;
            };
            const std::optional<ChatRoom> open = _state->read(selectedChatProvider).state();
            const qsizetype at = open ? openRowOf(open->id) : -1;
            qsizetype next = -1;
            const qsizetype from = at >= 0 ? at + step : (step > 0 ? 0 : _keys.size() - 1);
            for (qsizetype i = from; i >= 0 && i < _keys.size() && next < 0; i += step)
                if (openableRow(_keys[i]))
                    next = i;
            if (next < 0)
                return at >= 0 ? true : QWidget::eventFilter(watched, event);
            const QString nextKey = _keys[next];
            const Entry& nextEntry = _entries[nextKey];
            const Entry::Kind kind = nextEntry.kind;
            const ChatRoom room = nextEntry.shownRoom(); // the rows may be built again as it opens
            _list->scrollToKey(nextKey);
            if (kind == Entry::Kind::thread)
                openChatListThread(*_state, room, _options.router);
            else
                openChatListRoom(*_state, room.id, _options.router);
            // Should the room opening take the focus (its composer), the keys stay with the list.
            QPointer<KeyedList> list(_list);
            QTimer::singleShot(0, _list, [list] {
                if (list && list->isVisible() && !list->hasFocus())
                    list->setFocus(Qt::ShortcutFocusReason);
            });
            return true;
        }
    }
    if (_list && watched == _list->viewport()) {
        if (event->type() == QEvent::Enter)
            holdOrder(true);
        else if (event->type() == QEvent::Leave)
            holdOrder(false);
    } else if (_search && watched == _search->editor() && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !_search->text().isEmpty()) {
            _search->clear();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatsSecondarySidebar::rebuildForHolders()
{
    const Told told = std::exchange(_told, Told());
    if (!told.holders && (!told.unfolded || ThreadUnfold::apply(*this)) && RoomMoves::apply(*this, told)
        && moveActiveRow(told.unfolded))
        return;
    rebuild();
}

bool ChatsSecondarySidebar::ThreadUnfold::apply(ChatsSecondarySidebar& sidebar)
{
    if (!sidebar._state || !sidebar._list)
        return false;
    const std::optional<QString> expanded = sidebar._state->read(expandedThreadRootProvider).state();
    if (expanded == sidebar._built.expanded)
        return true;
    // A search lists threads among the rooms (a name can be listed twice); other lenses build otherwise.
    const ChatListLens lens = sidebar.shownLens();
    if (lens == ChatListLens::calls || lens == ChatListLens::archived || !sidebar._query.isEmpty() || sidebar._skeleton
        || !sidebar._emptyText.isEmpty() || sidebar.wideWindow() != sidebar._wasWide)
        return false;
    const std::optional<QString> folded = std::exchange(sidebar._built.expanded, expanded);
    QStringList changed;
    for (const std::optional<QString>& root : {folded, expanded})
        if (root && !refold(sidebar, *root, changed)) {
            sidebar._built.expanded = folded;
            return false;
        }
    if (!changed.isEmpty())
        sidebar._list->keysChanged(changed);
    return true;
}

// The rows under `rootId` as the rebuild would make them for the unfolded room now; a root not
// listed has none. False before anything of this root changes; the rebuild then makes every row.
bool ChatsSecondarySidebar::ThreadUnfold::refold(ChatsSecondarySidebar& sidebar, const QString& rootId,
                                                 QStringList& changed)
{
    StateContainer& state = *sidebar._state;
    KeyedList& list = *sidebar._list;
    QStringList& keys = sidebar._keys;
    auto& entries = sidebar._entries;
    const ThreadsByParent& byParent = state.read(threadsByParentRoomProvider).state();
    const QList<ChatRoom> threads = byParent.value(rootId);
    const auto root = entries.find(rootId);
    if (root == entries.end() || root->kind != Entry::Kind::room)
        return true;
    if (threads.isEmpty() != !root->facts.threadToggle)
        return false;
    if (threads.isEmpty())
        return true;
    const qsizetype at = list.indexOf(rootId);
    if (at < 0 || at >= keys.size() || keys[at] != rootId)
        return false;
    qsizetype end = at + 1;
    while (end < keys.size()) {
        const Entry::Kind kind = entries.value(keys[end]).kind;
        if (kind != Entry::Kind::thread && kind != Entry::Kind::seeAll)
            break;
        ++end;
    }
    const QStringList oldKeys = keys.mid(at + 1, end - at - 1);

    const InlineThreads picked = inlineThreads(threads, sidebar._built.expanded == rootId, {});
    QList<Entry> rows;
    rows.reserve(picked.threads.size() + 1);
    std::optional<QString> viewerId;
    std::optional<ChatRoomExtensions::Users> users;
    for (const ChatRoom& thread : picked.threads) {
        if (!users) {
            viewerId = state.read(ownUserIdProvider).state();
            users.emplace();
            for (const User& user : state.read(userCacheProvider).state().users)
                users->insert(user.id, user);
        }
        Entry row;
        row.kind = Entry::Kind::thread;
        row.name = thread.id;
        row.room = std::make_shared<const ChatRoom>(thread);
        row.title = ChatRoomExtensions::resolveDisplayName(
            thread, viewerId, state.read(chatParticipantsByRoomProvider(thread.id)).state(), *users);
        row.active = sidebar._built.activeId == thread.id;
        rows.append(std::move(row));
    }
    if (picked.more) {
        Entry more;
        more.kind = Entry::Kind::seeAll;
        more.name = seeAllThreadsKey(rootId);
        more.room = root->room;
        more.count = threads.size();
        rows.append(std::move(more));
    }
    QStringList newKeys;
    for (const Entry& row : std::as_const(rows))
        newKeys.append(row.name);
    const QSet<QString> oldSet(oldKeys.cbegin(), oldKeys.cend());
    const QSet<QString> newSet(newKeys.cbegin(), newKeys.cend());
    // A key listed elsewhere (a thread that is a row of its own too) takes the rebuild's naming.
    for (const QString& key : std::as_const(newKeys))
        if (!oldSet.contains(key) && entries.contains(key))
            return false;

    // Rows kept in the same order keep their widgets and heights; the others go and come.
    QStringList keptOld;
    for (const QString& key : oldKeys)
        if (newSet.contains(key))
            keptOld.append(key);
    QStringList keptNew;
    for (const QString& key : std::as_const(newKeys))
        if (oldSet.contains(key))
            keptNew.append(key);
    const QSet<QString> keep = keptOld == keptNew ? QSet<QString>(keptOld.cbegin(), keptOld.cend()) : QSet<QString>();
    QStringList gone;
    for (const QString& key : oldKeys)
        if (!keep.contains(key))
            gone.append(key);

    ChatListThreadToggleValue toggle = *root->facts.threadToggle;
    toggle.expanded = sidebar._built.expanded == rootId;
    if (toggle != *root->facts.threadToggle) {
        root->facts.threadToggle = toggle;
        if (list.rowForKey(rootId))
            changed.append(rootId);
    }
    // Unbinding reads a row's kind: the entries go after their rows.
    list.removeKeys(gone);
    for (const QString& key : std::as_const(gone))
        entries.remove(key);
    keys.remove(at + 1, end - at - 1);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Entry& row = rows[i];
        const QString key = row.name;
        keys.insert(at + 1 + i, key);
        if (keep.contains(key)) {
            Entry& held = entries[key];
            if (!(held == row)) {
                held = std::move(row);
                if (list.rowForKey(key))
                    changed.append(key);
            }
            continue;
        }
        entries.emplace(key, std::move(row));
        list.insertKeys(int(at + 1 + i), {key});
    }
    return true;
}

bool ChatsSecondarySidebar::RoomMoves::apply(ChatsSecondarySidebar& sidebar, const Told& told)
{
    const QSet<QString>& ids = told.roomIds;
    if (!told.reshaped && !told.rows && ids.isEmpty())
        return true;
    // Rows told without naming rooms (a whole new list, the list's inputs) are built again.
    if (told.reshaped || ids.isEmpty() || !sidebar._state || !sidebar._list)
        return false;
    const ChatListLens lens = sidebar.shownLens();
    if (lens == ChatListLens::calls || lens == ChatListLens::archived || !sidebar._query.isEmpty() || sidebar._skeleton
        || !sidebar._emptyText.isEmpty() || sidebar.wideWindow() != sidebar._wasWide)
        return false;
    auto& _entries = sidebar._entries;
    KeyedList* _list = sidebar._list;
    const auto inShownLens = [&sidebar](const ChatRoom& room, ChatListLens shown) {
        return sidebarRoomInLens(room, shown, sidebar._subtab, sidebar._filter, sidebar._mailFolder);
    };
    StateContainer& state = *sidebar._state;
    const ChatRoomList& rows = state.read(chatRoomsProvider).state();
    const ThreadsByParent& byParent = state.read(threadsByParentRoomProvider).state();
    // Checked first for every room, so a fall back to the rebuild leaves the rows untouched.
    for (const QString& id : ids) {
        const auto entry = _entries.constFind(id);
        const bool listed = entry != _entries.constEnd() && entry->kind == Entry::Kind::room;
        const ChatRoom* room = rows.find(id);
        // A row whose room the list does not hold (a thread's row): only a rebuild can place it.
        if (entry != _entries.constEnd() && !room)
            return false;
        const bool shows = room && (!isDormantRoom(*room) || room->id == sidebar._built.selectedId) && inShownLens(*room, lens);
        if (listed != shows || (shows && (room->parentRoomId || byParent.contains(id))))
            return false;
    }
    // Placed in the rows' order, so each goes after a room that is already where it belongs.
    std::vector<std::pair<qsizetype, QString>> byRow;
    byRow.reserve(size_t(ids.size()));
    for (const QString& id : ids)
        if (_entries.contains(id))
            byRow.emplace_back(rows.indexOf(id), id);
    std::sort(byRow.begin(), byRow.end());
    QStringList changed;
    for (const auto& [row, id] : byRow) {
        const auto entry = _entries.find(id);
        const ChatRoomList::Item& room = rows.itemAt(row);
        if (entry->room != room) {
            const bool same = entry->room && *entry->room == *room;
            entry->room = room;
            if (!same && _list->rowForKey(id))
                changed.append(id);
        }
        // A held order keeps the row where the pointer found it.
        if (!sidebar._held)
            place(sidebar, id, rows);
    }
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    sidebar.warmRoomsOnShow();
    return true;
}

// Right after the nearest listed room that comes before it in `rows` (and that room's thread rows),
// or before the first listed room. Rows are found through the list's index of its keys and the
// listed ids' index, so a move costs the rows it passes, not the rows above it.
void ChatsSecondarySidebar::RoomMoves::place(ChatsSecondarySidebar& sidebar, const QString& id, const ChatRoomList& rows)
{
    QStringList& _keys = sidebar._keys;
    QStringList& _listedIds = sidebar._listed.ids;
    KeyedList& list = *sidebar._list;
    const auto& _entries = sidebar._entries;
    const qsizetype at = rows.indexOf(id);
    const qsizetype from = list.indexOf(id);
    if (at < 0 || from < 0)
        return;
    auto listedRoom = [&_entries](const QString& key) {
        const auto found = _entries.constFind(key);
        return found != _entries.constEnd() && found->kind == Entry::Kind::room;
    };
    qsizetype to = -1;
    for (qsizetype i = at - 1; i >= 0 && to < 0; --i) {
        const QString& before = rows[i].id;
        if (!listedRoom(before))
            continue;
        qsizetype after = list.indexOf(before);
        while (after + 1 < _keys.size()) {
            const Entry::Kind next = _entries.value(_keys[after + 1]).kind;
            if (next != Entry::Kind::thread && next != Entry::Kind::seeAll)
                break;
            ++after;
        }
        to = from > after ? after + 1 : after;
    }
    if (to < 0) {
        for (qsizetype i = 0; i < _keys.size() && to < 0; ++i)
            if (listedRoom(_keys[i]))
                to = i;
    }
    if (to < 0 || to == from)
        return;
    _keys.move(from, to);
    list.moveKey(id, int(to));
    // The ids listed keep the rows' order: the room passed the listed rooms between its two places.
    const auto listedFound = sidebar._listed.at.constFind(id);
    if (listedFound == sidebar._listed.at.constEnd())
        return;
    const qsizetype listedFrom = listedFound.value();
    qsizetype passed = 0;
    for (qsizetype i = std::min(from, to + 1); i <= std::max(from, to - 1); ++i)
        if (i != to && listedRoom(_keys[i]))
            ++passed;
    const qsizetype listedTo = std::clamp<qsizetype>(to < from ? listedFrom - passed : listedFrom + passed, 0,
                                                     _listedIds.size() - 1);
    if (listedTo == listedFrom)
        return;
    _listedIds.move(listedFrom, listedTo);
    for (qsizetype i = std::min(listedFrom, listedTo); i <= std::max(listedFrom, listedTo); ++i)
        sidebar._listed.at.insert(_listedIds[i], i);
}

// A switch changes the selection alone: the rows stay as built but for the
// highlight, which moves from one row to another. What makes the selection
// change more than that (a dormant room shown only while selected, a width
// that adds or drops the highlight, a lens built another way) rebuilds.
bool ChatsSecondarySidebar::moveActiveRow(bool visibleChanged)
{
    if (!_state || !_list)
        return false;
    StateContainer& state = *_state;
    const std::optional<ChatRoom> selected = state.read(selectedChatProvider).state();
    const std::optional<QString> selectedId = selected ? std::optional<QString>(selected->id) : std::nullopt;
    if (selectedId == _built.selectedId && !visibleChanged)
        return true;
    const ChatListLens lens = shownLens();
    if (lens == ChatListLens::calls || lens == ChatListLens::archived || wideWindow() != _wasWide)
        return false;
    if (selected && isDormantRoom(*selected))
        return false;
    if (_built.selectedId) {
        const auto before = _entries.constFind(*_built.selectedId);
        if (before != _entries.constEnd() && before->kind == Entry::Kind::room && isDormantRoom(before->shownRoom()))
            return false;
    }
    std::optional<QString> active;
    if (_wasWide) {
        const std::optional<ChatRoom> node = state.read(secondaryChatNodeProvider).state();
        const std::optional<QString> start = node ? std::optional<QString>(node->id) : selectedId;
        // The rows shown for rooms and threads; a name listed twice has its first key under the name,
        // so only the ids the walk up asks about are looked up, not every row.
        auto shown = [this](const QString& id) {
            const auto it = _entries.constFind(id);
            return it != _entries.constEnd() && (it->kind == Entry::Kind::room || it->kind == Entry::Kind::thread);
        };
        const ChatRoomList& all = state.read(roomsNotifierProvider).state().chatRooms;
        active = sidebarActiveId(start, sidebarParentOf(all, node), shown);
    }
    _built.selectedId = selectedId;
    if (active == _built.activeId)
        return true;
    QStringList changed;
    if (_built.activeId)
        setEntryActive(*_built.activeId, false, changed);
    _built.activeId = active;
    if (_built.activeId)
        setEntryActive(*_built.activeId, true, changed);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    return true;
}

// Every row named `id` (a room row, or a thread's, also when listed twice); bound rows are told.
void ChatsSecondarySidebar::setEntryActive(const QString& id, bool active, QStringList& changed)
{
    QString key = id;
    for (int n = 2;; ++n) {
        const auto found = _entries.find(key);
        if (found == _entries.end())
            return;
        bool& flag = found->kind == Entry::Kind::room ? found->facts.active : found->active;
        if ((found->kind == Entry::Kind::room && !found->facts.archived) || found->kind == Entry::Kind::thread) {
            if (flag != active) {
                flag = active;
                if (_list->rowForKey(key))
                    changed.append(key);
            }
        }
        key = id + QStringLiteral("\u0001") + QString::number(n);
    }
}

void ChatsSecondarySidebar::rebuild()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    _told = Told();
    ++_rebuildCount;
    // Walked as held, never copied out whole.
    const ChatRoomList rooms = state.read(chatRoomsProvider).state();
    const bool loading = state.read(chatRoomsLoadingProvider).state();
    const std::optional<ChatRoom> selected = state.read(selectedChatProvider).state();
    const std::optional<QString> selectedId = selected ? std::optional<QString>(selected->id) : std::nullopt;
    _built.selectedId = selectedId;
    _built.expanded = state.read(expandedThreadRootProvider).state();

    // Thread rooms join the candidates only while searching.
    QList<ChatRoomList::Item> threads;
    // Walked as held: a flat copy of every room would be made per delivery.
    const ChatRoomList& all = state.read(roomsNotifierProvider).state().chatRooms;
    if (!_query.isEmpty())
        for (const ChatRoomList::Item& room : all.items())
            if (room->parentRoomId)
                threads.append(room);
    const std::optional<QString> viewerId = state.read(ownUserIdProvider).state();
    // Names are looked up only for the search and thread rows: the people are gathered on first need.
    std::optional<ChatRoomExtensions::Users> users;
    StateContainer* container = &state;
    const auto label = [container, viewerId, &users](const ChatRoom& room) {
        if (!users) {
            users.emplace();
            for (const User& user : container->read(userCacheProvider).state().users)
                users->insert(user.id, user);
        }
        return ChatRoomExtensions::resolveDisplayName(
            room, viewerId, container->read(chatParticipantsByRoomProvider(room.id)).state(), *users);
    };
    const ChatListLens lens = shownLens();
    followLens(lens);
    showCallsLens(lens == ChatListLens::calls);
    if (lens == ChatListLens::calls || lens == ChatListLens::archived) {
        _listed.ids.clear();
        beginRows();
        if (lens == ChatListLens::archived)
            buildArchived(_query, label);
        commitRows();
        return;
    }
    const std::optional<ChatSubtab> subtab = _subtab;
    const std::optional<ChatListFilter> filter = _filter;
    const std::optional<MailFolder> folder = _mailFolder;
    const auto inLens = [lens, subtab, filter, folder](const ChatRoom& room) {
        return sidebarRoomInLens(room, lens, subtab, filter, folder);
    };
    QList<ChatRoomList::Item> shown = chatListShownRooms(rooms, threads, selectedId, _query, _held, label, inLens);
    _listed.ids.clear();
    _listed.ids.reserve(shown.size());
    for (const ChatRoomList::Item& room : std::as_const(shown))
        _listed.ids.append(room->id);

    beginRows();

    if (shown.isEmpty()) {
        if (loading && rooms.isEmpty()) {
            _skeleton = true;
            Entry skeleton;
            skeleton.kind = Entry::Kind::skeleton;
            skeleton.name = kSidebarSkeletonKey;
            addEntry(std::move(skeleton));
        } else {
            // The Chats sub-filter does not count as a filter for the text.
            const bool filtered = !_query.isEmpty()
                || (filter && (lens == ChatListLens::inbox || lens == ChatListLens::updates));
            showEmpty(chatLensEmptyText(lens, filtered),
                      lens == ChatListLens::inbox ? kSidebarChatsGlyph : chatListLensIcon(lens));
        }
        commitRows();
        return;
    }

    // Each room's inline threads: the unread ones, and the first five of the unfolded room.
    const ThreadsByParent byParent = state.read(threadsByParentRoomProvider).state();
    const std::optional<QString> expanded = _built.expanded;
    // Which threads need the user comes with agent activity; until then none does.
    const std::function<bool(const QString&)> needsYou;

    // The row that stands for what the main pane shows; none on narrow windows.
    _wasWide = wideWindow();
    if (_wasWide) {
        std::optional<QString> start = selectedId;
        const std::optional<ChatRoom> node = state.read(secondaryChatNodeProvider).state();
        if (node)
            start = node->id;
        QSet<QString> visible(_listed.ids.cbegin(), _listed.ids.cend());
        for (const QString& id : std::as_const(_listed.ids))
            for (const ChatRoom& thread : inlineThreads(byParent.value(id), expanded == id, needsYou).threads)
                visible.insert(thread.id);
        _built.activeId = sidebarActiveId(
            start,
            sidebarParentOf(all, node),
            visible);
    }

    addDraftRow(lens);

    _building.reserve(shown.size() + 1);
    for (ChatRoomList::Item& room : shown) {
        const auto found = byParent.constFind(room->id);
        if (found == byParent.constEnd() || found->isEmpty()) {
            addRoomRow(std::move(room), false);
            continue;
        }
        const QList<ChatRoom>& threads = *found;
        addRoomRow(room, false, threads);
        // The threads that show under the room, then "see all" when that left some out.
        const InlineThreads picked = inlineThreads(threads, expanded == room->id, needsYou);
        for (const ChatRoom& thread : picked.threads) {
            Entry row;
            row.kind = Entry::Kind::thread;
            row.name = thread.id;
            row.room = std::make_shared<const ChatRoom>(thread);
            row.title = label(thread);
            row.active = _built.activeId == thread.id;
            addEntry(std::move(row));
        }
        if (picked.more) {
            Entry more;
            more.kind = Entry::Kind::seeAll;
            more.name = seeAllThreadsKey(room->id);
            more.room = room;
            more.count = threads.size();
            addEntry(std::move(more));
        }
    }
    commitRows();
}

// Every lens body starts under the band.
void ChatsSecondarySidebar::showCallsLens(bool shown)
{
    const std::shared_ptr<const ChatSidebarViews> views =
        shown && !_callsLens && _state ? _state->read(chatSidebarViewsProvider).state() : nullptr;
    if (views && views->callsLens) {
        QPointer<StateContainer> state = _state;
        QPointer<RouterView> router = _options.router;
        // The calls lens has a list of its own: it covers the rooms' list under the same band.
        _callsLens = views->callsLens(*_state, [state, router](const QString& roomId) {
            if (state)
                openChatListRoom(*state, roomId, router);
        }, _band);
        _callsLens->setGeometry(_band->rect());
        _callsLens->hide();
        _callsLens->lower();
        _list->lower();
        padPage();
    }
    if (!_callsLens || _callsLens->isVisibleTo(_band) == shown)
        return;
    _callsLens->setVisible(shown);
    _list->setVisible(!shown);
    QAbstractScrollArea* area = shown ? _callsLens->scrollList() : static_cast<QAbstractScrollArea*>(_list);
    _band->watchScrollArea(area);
    const QScrollBar* bar = area->verticalScrollBar();
    _band->metricsChanged(bar->value(), bar->minimum(), bar->maximum());
}

void ChatsSecondarySidebar::padPage()
{
    _pageColumn->setContentsMargins(chatLensBodyPadding(_list));
    if (_callsLens)
        _callsLens->setTopInset(chatLensBodyPadding(_list).top());
    if (_list)
        _list->rowHeightChanged(kSidebarHeadKey);
}

void ChatsSecondarySidebar::beginRows()
{
    _building.clear();
    _emptyText.clear();
    _skeleton = false;
    _built.activeId.reset();
}

void ChatsSecondarySidebar::addEntry(Entry entry)
{
    _building.append(std::move(entry));
}

void ChatsSecondarySidebar::commitRows()
{
    Entry head;
    head.kind = Entry::Kind::head;
    head.name = kSidebarHeadKey;
    Entry tail;
    tail.kind = Entry::Kind::tail;
    tail.name = kSidebarTailKey;
    QList<Entry> rows;
    rows.reserve(_building.size() + 2);
    rows.append(std::move(head));
    rows.append(std::move(_building));
    rows.append(std::move(tail));
    _building.clear();

    // A key per row; a name listed twice (a thread that also matched the search) gets a key of its own.
    QStringList keys;
    QHash<QString, int> positions;
    QHash<QString, Entry> entries;
    keys.reserve(rows.size());
    positions.reserve(rows.size());
    entries.reserve(rows.size());
    QStringList changed;
    for (Entry& row : rows) {
        QString key = row.name;
        for (int n = 2; positions.contains(key); ++n)
            key = row.name + QStringLiteral("\u0001") + QString::number(n);
        positions.insert(key, int(keys.size()));
        keys.append(key);
        // Only rows on screen are bound; a row whose inputs did not change is left alone. The
        // compare is per key, so a change set naming the rooms that changed can stand in for it.
        if (_list->rowForKey(key)) {
            const auto before = _entries.constFind(key);
            if (before == _entries.constEnd() || !(*before == row))
                changed.append(key);
        }
        entries.emplace(key, std::move(row)); // insert() would copy the room
    }
    _entries = std::move(entries);
    _keys = keys;
    _listed.at.clear();
    _listed.at.reserve(_listed.ids.size());
    for (qsizetype i = 0; i < _listed.ids.size(); ++i)
        _listed.at.insert(_listed.ids[i], i);
    _list->setKeys(keys, positions);
    _list->setKeepAlive(kSidebarHeadKey, true);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    warmRoomsOnShow();
}

// The chat holder reads the rooms beyond the cached first ones when their rows show.
void ChatsSecondarySidebar::warmRoomsOnShow()
{
    if (_state && _state->contains(chatProvider))
        ChatNotifier::of(*_state).roomList().loader().warmRoomsOnShow(roomIdsInView());
}

// A room's own holders changed: its row is drawn again if what it shows did.
void ChatsSecondarySidebar::roomChanged(const QString& key)
{
    auto* item = _list ? dynamic_cast<ChatListItem*>(_list->rowForKey(key)) : nullptr;
    ChatListRoomBinding* binding = _bindings.value(key);
    if (!item || !binding || binding->value() == item->value())
        return;
    _list->keyChanged(key);
}

std::optional<ChatRoom> ChatsSecondarySidebar::listedRoom(const QString& roomId) const
{
    for (const QString& key : {roomId, QString(QStringLiteral("archived_") + roomId)}) {
        const auto found = _entries.constFind(key);
        if (found != _entries.constEnd() && found->kind == Entry::Kind::room && found->room)
            return *found->room;
    }
    return std::nullopt;
}

// The row stays lit, and bound to its room, until its menu has gone.
QCoro::Task<void> ChatsSecondarySidebar::rowMenu(QString roomId, QPoint at)
{
    const std::optional<ChatRoom> room = listedRoom(roomId);
    QWidget* menu = room && _state ? openRowMenu(*room, at) : nullptr;
    if (!menu)
        co_return;
    QPointer<KeyedList> list(_list);
    list->setKeepAlive(roomId, true);
    // Not a queued signal wait: that would be dropped along with the menu.
    Completer<> gone;
    QObject::connect(menu, &QObject::destroyed, [gone]() mutable { gone.complete(); });
    co_await gone.task();
    if (list)
        list->setKeepAlive(roomId, false);
}

// Rows are keyed by the room id; archived rows by "archived_" and the id, and never active.
void ChatsSecondarySidebar::addRoomRow(ChatRoomList::Item room, bool archived, const QList<ChatRoom>& threads)
{
    Entry row;
    row.kind = Entry::Kind::room;
    row.name = archived ? QStringLiteral("archived_") + room->id : room->id;
    const QString roomId = room->id;
    row.room = std::move(room);
    row.facts.archived = archived;
    row.facts.active = !archived && _built.activeId == roomId;
    // A room with threads carries the toggle that unfolds them.
    if (!threads.isEmpty()) {
        ChatListThreadToggleValue toggle;
        toggle.expanded = _built.expanded == roomId;
        const ThreadActivity activity = descendantActivity(_state->read(roomsNotifierProvider).state().chatRooms, roomId);
        toggle.unreadCount = activity.unreadCount;
        toggle.mention = activity.unreadMentionCount > 0;
        row.facts.threadToggle = toggle;
    }
    addEntry(std::move(row));
}

// A new chat of the active workspace heads the list, except in Updates and while searching.
void ChatsSecondarySidebar::addDraftRow(ChatListLens lens)
{
    if (!_query.isEmpty() || lens == ChatListLens::updates || !_state->contains(chatProvider))
        return;
    const NewChatDraftState& drafts = ChatNotifier::of(*_state).actions().newChatDraft().state();
    if (!drafts.draft || drafts.draft->teamId != _state->read(activeWorkspaceTeamIdProvider).state())
        return;
    Entry row;
    row.kind = Entry::Kind::draft;
    row.name = QStringLiteral("draft-row-") + drafts.draft->id;
    row.active = drafts.isShown;
    addEntry(std::move(row));
}

ChatLensGates ChatsSecondarySidebar::gates() const
{
    ChatLensGates gates;
    if (!_state)
        return gates;
    gates.calendar = _state->read(featurePolicyDecisionProvider(AppFeature::calendar)).state().available;
    gates.inboxUpdates = _state->read(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)).state().available;
    return gates;
}

ChatListLens ChatsSecondarySidebar::shownLens() const
{
    return lensForGate(_lens, gates());
}

QString ChatsSecondarySidebar::title() const
{
    return _title ? _title->text() : QString();
}

void ChatsSecondarySidebar::queueRebuild()
{
    _rebuildSoon.request();
}

void ChatsSecondarySidebar::setLens(ChatListLens lens)
{
    _lens = lens;
    _subtab.reset();
    _filter.reset();
    _subtabPills->setValue(QVariant());
    _filterButton->setCurrent(std::nullopt);
    // A pill's tap may be what called: the rows go on the next turn.
    queueRebuild();
}

void ChatsSecondarySidebar::stepLens(int step)
{
    // The gates are read once for the step.
    const ChatLensGates now = gates();
    if (const std::optional<ChatListLens> next = chatLensStep(chatLensOrder(now), lensForGate(_lens, now), step))
        setLens(*next);
}

void ChatsSecondarySidebar::setSubtab(std::optional<ChatSubtab> subtab)
{
    _subtab = subtab;
    _subtabPills->setValue(subtab ? QVariant(int(*subtab)) : QVariant());
    queueRebuild();
}

void ChatsSecondarySidebar::setFilter(std::optional<ChatListFilter> filter)
{
    _filter = filter;
    _filterButton->setCurrent(filter);
    queueRebuild();
}

// The header, search field and bars follow the shown lens.
void ChatsSecondarySidebar::followLens(ChatListLens shown)
{
    _title->setText(chatListLensLabel(shown));
    _search->setHintText(chatLensSearchHint(shown));
    _searchRow->setVisible(shown != ChatListLens::calls);
    const bool filtering = shown == ChatListLens::inbox || shown == ChatListLens::updates;
    _filterButton->setVisible(filtering);
    _lensRow->setShown(shown);
    _subtabPills->setVisible(shown == ChatListLens::chats);
    _mailPills->setVisible(shown == ChatListLens::mail);
    const bool chip = filtering && _filter;
    // Another filter gets a chip of its own; the old one leaves the holder at once, so the two never show together.
    if (_filterChip && (!chip || _chipFilter != _filter)) {
        discardLayoutWidget(_chipHolder->layout(), _filterChip);
        _filterChip = nullptr;
    }
    if (chip && !_filterChip) {
        _chipFilter = _filter;
        QPointer<ChatsSecondarySidebar> self(this);
        _filterChip = new ChatListFilterChip(*_filter, [self] {
            if (self)
                self->setFilter(std::nullopt);
        }, _chipHolder);
        _chipHolder->layout()->addWidget(_filterChip);
    }
    _chipHolder->setVisible(chip);
}

void ChatsSecondarySidebar::showEmpty(const QString& text, char32_t icon)
{
    _emptyText = text;
    Entry row;
    row.kind = Entry::Kind::empty;
    row.name = kSidebarEmptyKey;
    row.emptyText = text;
    row.icon = icon;
    addEntry(std::move(row));
}

// Archived rooms without a parent, through the search only: no held order, active row or threads.
void ChatsSecondarySidebar::buildArchived(const QString& query, const std::function<QString(const ChatRoom&)>& label)
{
    QList<ChatRoom> archived;
    for (const ChatRoom& room : _state->read(archivedChatRoomsProvider).state())
        if (!room.parentRoomId)
            archived.append(room);
    if (!query.isEmpty())
        archived = filterChatListRooms(archived, query, label);
    for (const ChatRoom& room : archived)
        _listed.ids.append(room.id);
    if (archived.isEmpty()) {
        showEmpty(chatLensEmptyText(ChatListLens::archived, !query.isEmpty()), chatListLensIcon(ChatListLens::archived));
        return;
    }
    for (const ChatRoom& room : archived)
        addRoomRow(std::make_shared<const ChatRoom>(room), true);
}

QWidget* ChatsSecondarySidebar::openRowMenu(const ChatRoom& room, QPoint globalPos)
{
    if (!_state)
        return nullptr;
    ChatListItem* row = itemFor(room.id);
    if (!row)
        return nullptr;
    ChatRowMenuEnv env;
    env.state = _state;
    // The account's writes; signed out the menu shows but its commands run nothing.
    env.calls = ChatRowCalls::over(sessionOf(*_state));
    // The list stands for the row: a row may be reused for another room once off screen.
    env.context = this;
    return openChatRowMenu(row, room, globalPos, chatRowMenuFacts(*_state, room, false), std::move(env));
}

void installChatsSecondarySidebar(StateContainer& state, QPointer<RouterView> router,
                                  std::function<void(QWidget* context)> newMeeting)
{
    QPointer<StateContainer> container(&state);
    SecondarySidebar::install(QStringLiteral("chats"), [container, router, newMeeting](const std::optional<QString>&) -> QWidget* {
        if (!container)
            return nullptr;
        ChatsSidebarOptions options;
        options.router = router;
        auto sidebar = std::make_shared<QPointer<QWidget>>();
        options.onNewChat = [container, sidebar] {
            if (container)
                openNewChatDraft(sidebar->data(), *container);
        };
        options.onScheduleMeeting = [container, sidebar] {
            const std::shared_ptr<const RoomSideViews> views
                = container ? container->read(roomSideViewsProvider).state() : nullptr;
            if (views && views->showScheduleDialog)
                views->showScheduleDialog(sidebar->data(), *container, ScheduleDialogRequest{});
        };
        if (newMeeting) {
            options.onNewMeeting = [newMeeting, sidebar] {
                if (sidebar->data())
                    newMeeting(sidebar->data());
            };
        }
        options.onRoomInfo = [container, router, sidebar](const ChatRoom& room) {
            if (container)
                spawn(showRoomInfo(sidebar->data(), *container, room, chatListRoomInfoOptions(container, router)),
                      "room info from the list");
        };
        auto* made = new ChatsSecondarySidebar(*container, std::move(options));
        *sidebar = made;
        return made;
    });
}

RoomInfoOptions chatListRoomInfoOptions(QPointer<StateContainer> state, QPointer<RouterView> router)
{
    // From the list: no call, no search and no jumps; leaving reloads the list.
    RoomInfoOptions options;
    options.callUnavailable = true;
    options.onLeft = [state] {
        if (state && state->contains(chatProvider))
            spawn(ChatNotifier::of(*state).roomList().loadChatRooms(), "reload rooms after leaving");
    };
    options.openRoom = [state, router](QString roomId) -> QCoro::Task<void> {
        if (state)
            co_await openChatRoom(router, *state, std::move(roomId));
    };
    return options;
}

} // namespace tolvik
