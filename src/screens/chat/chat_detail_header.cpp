#include "screens/chat/room_header_area.h"

#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_message_menus.h"

#include "core/layout/room_side_layout.h"

#include "core/chat/pending_room_ids.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/chat/rooms/call_notifier.h"
#include "screens/chat/message_bubble_wiring.h"
#include "providers/chat/rooms/room_calls.h"
#include "screens/chat/room_unread_jumps.h"
#include "screens/chat/room_selection.h"
#include "screens/chat/room_side_slot.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/room_info/room_info_panel.h"
#include "widgets/chat/room_chrome/calling_banner.h"
#include "screens/chat/views/transcript/doc_comment_notices.h"
#include "screens/chat/views/room/chat_header.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "screens/chat/room_composer.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/chat/composer/composer_attachment_actions.h"
#include "utils/async/spawn.h"
#include "screens/people/contact_info_sheet.h"
#include "widgets/panels/adaptive_layout.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

RoomHeaderArea::RoomHeaderArea(Screen screen) : _s(std::move(screen)), _screen(_s.screen)
{
}

QWidget* RoomHeaderArea::buildCallingBanner(QWidget* parent)
{
    _callingBanner = new CallingBanner(parent);
    _callingBanner->hide();
    return _callingBanner;
}

QVBoxLayout* RoomHeaderArea::buildDocNoticesHome()
{
    _docNoticesHome = new QVBoxLayout;
    _docNoticesHome->setContentsMargins(0, 0, 0, 0);
    return _docNoticesHome;
}

RoomSideSlot* RoomHeaderArea::buildSideSlot(QWidget* paneHost)
{
    _sideSlot = new RoomSideSlot(_s.state, paneHost, _header, _headerHome, &_screen);
    return _sideSlot;
}

RoomCalls* RoomHeaderArea::buildCalls()
{
    _calls = new RoomCalls(_s.state, _s.env.calls ? *_s.env.calls : RoomCallPorts{}, &_screen);
    return _calls;
}

QWidget* RoomHeaderArea::buildHeader(QWidget* parent)
{
    auto* home = new QWidget(parent);
    home->setObjectName(QStringLiteral("room_header_slot"));
    _headerHome = new QVBoxLayout(home);
    _headerHome->setContentsMargins(0, 0, 0, 0);
    _headerHome->setSpacing(0);
    _header = new ChatHeader(_s.state, home);
    _headerHome->addWidget(_header);
    _header->hide();
    return home;
}

void RoomHeaderArea::wireHeader()
{
    connect(_header, &ChatHeader::searchToggled, &_screen, &ChatDetailScreen::searchRequested);
    connect(_header, &ChatHeader::pinnedToggled, &_screen, &ChatDetailScreen::pinnedRequested);
    connect(_header, &ChatHeader::contactInfoToggled, this, [this] {
        if (_s.shown)
            toggleContactInfo(*_s.shown);
    });
    connect(_header, &ChatHeader::groupInfoRequested, this, [this] {
        const std::optional<ChatRoom> selected = _s.state.read(selectedChatProvider).state();
        if (selected && selected->type != ChatRoomType::direct)
            toggleContactInfo(*selected);
    });
    connect(_header, &ChatHeader::callRequested, this, [this](CallType type) {
        if (_calls)
            _calls->initiateOutgoingCall(type);
        else if (_s.shown)
            _s.state.read(outgoingCallRequestProvider).setState(OutgoingCallRequest{_s.shown->id, type});
    });
    if (_calls) {
        connect(_calls, &RoomCalls::changed, this, [this] {
            // A drawing under way (a room switch moves the meetings) refreshes the header after.
            if (_s.shown && !_s.drawing)
                refreshHeader(*_s.shown, _screen.participantsFor(*_s.shown));
        });
    }
    connect(_header, &ChatHeader::scheduleRequested, this, [this] {
        if (_s.shown)
            openSchedulePanel(*_s.shown);
    });
    // The composer's create-event action opens the same panel; both follow the feature.
    ComposerAttachmentActions* attachments = _screen.composer()->input()->attachmentActions();
    connect(attachments, &ComposerAttachmentActions::createEventRequested, this, [this] {
        if (_s.shown)
            openSchedulePanel(*_s.shown);
    });
    attachments->setEventOffered(schedulingOffered());
    listen(_s.state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)), this,
           [this, attachments](const FeaturePolicyDecision&) {
               attachments->setEventOffered(schedulingOffered());
               if (_s.shown && !_s.drawing)
                   refreshHeader(*_s.shown, _screen.participantsFor(*_s.shown));
           });
    if (_screen.isPrimary()) {
        // A thread the chat state asks to show beside its room opens after the frame.
        auto takeThread = [this](const auto&) {
            const std::optional<ChatRoom> thread = takeAutoOpenThread(_s.state);
            if (!thread)
                return;
            QPointer<ChatDetailScreen> self(&_screen);
            QTimer::singleShot(0, this, [self, state = &_s.state, room = *thread] {
                if (self && self->isVisible())
                    spawn(ThreadNavigator(*state).open(self.data(), room, false), "auto-open thread");
            });
        };
        listen(_s.state.read(autoOpenThreadProvider), this, takeThread);
    }
    if (_sideSlot) {
        connect(_header, &ChatHeader::linkedColumnToggled, _sideSlot, &RoomSideSlot::toggleLinkedColumn);
        connect(_sideSlot, &RoomSideSlot::planChanged, this, [this] {
            if (_s.shown)
                refreshHeader(*_s.shown, _screen.participantsFor(*_s.shown));
        });
    }
}

void RoomHeaderArea::refreshHeader(const ChatRoom& room, const QList<ChatParticipant>& participants)
{
    if (_s.holdingFrame) {
        _s.headerHeld = true;
        return;
    }
    _s.headerHeld = false;
    // A new-chat draft has a header of its own.
    if (isDraftRoomId(room.id)) {
        _header->hide();
        _screen.messageMenus().refreshSelection();
        return;
    }
    ChatHeaderInputs inputs = headerInputsFor(room, participants);
    inputs.loadState = _s.state.read(chatLoadStateProvider).state();
    for (const ChatMessage& message : _s.state.read(chatMessagesProvider).state().items) {
        if (message.roomId == room.id && message.isPinned && !message.isDeleted)
            ++inputs.pinnedCount;
    }
    if (_sideSlot) {
        inputs.linkedColumnToggle = _sideSlot->plan().linkedColumnAvailable;
        inputs.linkedColumnOpen = _sideSlot->plan().directoryShown;
    }
    _header->setInputs(std::move(inputs));
    _header->show();
    // While messages are selected their bar stands in for the header.
    _screen.messageMenus().refreshSelection();
    refreshCallingBanner();
}

ChatHeaderInputs RoomHeaderArea::headerInputsFor(const ChatRoom& room,
                                                   const QList<ChatParticipant>& participants) const
{
    ChatHeaderInputs inputs;
    inputs.room = room;
    inputs.participants = participants;
    inputs.smartScheduling = schedulingOffered();
    if (_calls) {
        inputs.isStartingCall = _calls->isStartingCall();
        inputs.isOnCall = !inputs.isStartingCall && _calls->callInProgress();
        if (_calls->meetingsRoom() == room.id && _calls->meetingsForCurrentChat())
            inputs.upcomingMeetings = _calls->meetingsForCurrentChat()->size();
    }
    return inputs;
}

std::optional<RoomSidePlan> RoomHeaderArea::prepareHeaderParts()
{
    // A listed conversation of the kind most listed, whose members are known: the header's
    // parts follow the room's kind and whether it has others to call and a members line.
    const QList<ChatRoom>& rooms = _s.state.read(allRoomsProvider).state();
    const auto candidate = [](const ChatRoom& room) {
        return !room.parentRoomId && !room.isPending && !isPendingRoomId(room.id) && !isDraftRoomId(room.id)
            && room.type != ChatRoomType::embed && room.type != ChatRoomType::assistant;
    };
    QHash<int, int> kinds;
    for (const ChatRoom& room : rooms) {
        if (candidate(room))
            ++kinds[int(room.type)];
    }
    int kind = -1;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        if (kind < 0 || it.value() > kinds.value(kind))
            kind = it.key();
    }
    auto likely = std::find_if(rooms.cbegin(), rooms.cend(), [&](const ChatRoom& room) {
        return candidate(room) && int(room.type) == kind && !_screen.participantsFor(room).isEmpty();
    });
    QList<ChatParticipant> members = likely != rooms.cend() ? _screen.participantsFor(*likely) : QList<ChatParticipant>();
    if (likely == rooms.cend()) {
        // No roster read yet: the room's own member list gives the same parts (their texts
        // are the first room's anyway).
        likely = std::find_if(rooms.cbegin(), rooms.cend(), [&](const ChatRoom& room) {
            return candidate(room) && int(room.type) == kind && !room.participantIds.isEmpty();
        });
        if (likely != rooms.cend()) {
            for (const QString& id : likely->participantIds)
                members.append(ChatParticipant{.id = id, .name = id});
        } else if (kind == int(ChatRoomType::group)) {
            // Nothing read of any group's members: a group has others (its header names no
            // one by this stand-in; it only shapes the parts, and is looked up nowhere).
            likely = std::find_if(rooms.cbegin(), rooms.cend(), [&](const ChatRoom& room) {
                return candidate(room) && int(room.type) == kind;
            });
            members.append(ChatParticipant{.id = QStringLiteral("\u0001member"), .name = QStringLiteral("Member")});
        }
        if (likely == rooms.cend())
            return std::nullopt;
    }
    // As that room's first drawing would give them, its rows read from the cache.
    ChatHeaderInputs inputs = headerInputsFor(*likely, members);
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    std::optional<RoomSidePlan> plan;
    if (_sideSlot) {
        plan = _sideSlot->planWith(*likely);
        inputs.linkedColumnToggle = plan->linkedColumnAvailable;
        inputs.linkedColumnOpen = plan->directoryShown;
        // Moved first: a widget moved to another parent is styled again with all its parts.
        _sideSlot->placeHiddenHeaderFor(*plan);
    }
    _header->setInputs(std::move(inputs));
    return plan;
}

void RoomHeaderArea::showHeaderFor(const ChatRoom& room)
{
    if (!_header->isHidden() || isDraftRoomId(room.id) || _screen.messageMenus().selection()->isOn())
        return;
    _header->show();
}

void RoomHeaderArea::refreshCallingBanner()
{
    const bool ringing = _s.state.read(callStateProvider).state().state == CallScreenState::ringing
        && _s.state.read(callSessionIdProvider).state().has_value();
    if (!ringing || !_s.shown) {
        _callingBanner->hide();
        return;
    }
    _callingBanner->setRoomName(ChatDetailScreen::displayNameOf(*_s.shown, _screen.participantsFor(*_s.shown)));
    _callingBanner->show();
}

void RoomHeaderArea::toggleContactInfo(const ChatRoom& room)
{
    // "Contact info" for a direct chat, "Group info" otherwise; the person's card opens from "View profile".
    Q_EMIT _screen.roomInfoRequested(room);
    spawn(showRoomInfo(&_screen, _s.state, room, roomInfoOptions()), "room info");
}

bool RoomHeaderArea::schedulingOffered() const
{
    if (_s.state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)).state().available)
        return true;
    // Without smart scheduling the schedule-meeting dialog stands in, where it is installed.
    const std::shared_ptr<const RoomSideViews> views = _s.state.read(roomSideViewsProvider).state();
    return views && views->showScheduleDialog;
}

void RoomHeaderArea::openSchedulePanel(const ChatRoom& room)
{
    if (!schedulingOffered())
        return;
    if (!_s.state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)).state().available) {
        ScheduleDialogRequest dialog;
        dialog.roomId = room.id;
        dialog.participantIds = room.participantIds;
        dialog.taskId = room.taskId;
        dialog.roomName = _header->title();
        _s.state.read(roomSideViewsProvider).state()->showScheduleDialog(&_screen, _s.state, dialog);
        return;
    }
    SchedulePanelRequest request;
    request.roomId = room.id;
    request.title = _header->title();
    request.subtitle = _header->title();
    request.memberIds = room.participantIds;
    request.taskId = room.taskId;
    request.titleSeed = _header->title();
    // Docked beside the room where both fit, a bottom sheet on narrow windows, and over the
    // room between the two (docked it would take the room's place).
    const bool docks = !usesSheet(&_screen)
        && (!_sideSlot || dockedScheduleFits(_sideSlot->width(), _screen.window()->width()));
    if (docks)
        _s.state.read(dockedSchedulePanelProvider).setState(request);
    else if (const std::shared_ptr<const RoomSideViews> views = _s.state.read(roomSideViewsProvider).state();
             views && views->showSchedulePanel)
        views->showSchedulePanel(&_screen, _s.state, request);
}

void RoomHeaderArea::refreshDocCommentNotices(const ChatRoom& room)
{
    const std::optional<QString> wanted
        = room.parentRoomId && !room.isPending ? std::optional<QString>(room.id) : std::nullopt;
    if (wanted == _docNoticesRoomId)
        return;
    _docNoticesRoomId = wanted;
    delete _docNotices.data();
    if (wanted) {
        _docNotices = new DocCommentNotices(_s.state, *wanted, room.parentRoomId.value_or(QString()), _docNoticesHome->parentWidget());
        _docNoticesHome->addWidget(_docNotices);
    }
}

namespace chat_detail_room_info {

// After the viewer left or deleted the room: the list again, and no selection
// while this screen still shows it.
QCoro::Task<void> afterLeft(QPointer<ChatDetailScreen> screen, QPointer<StateContainer> state)
{
    if (!state || !state->contains(chatProvider))
        co_return;
    QPointer<ChatNotifier> chat(&ChatNotifier::of(*state));
    co_await chat->roomList().loadChatRooms();
    if (screen && chat)
        chat->opening().clearSelectedChat();
}

} // namespace chat_detail_room_info

RoomInfoOptions RoomHeaderArea::roomInfoOptions()
{
    RoomInfoOptions options;
    options.media = chatMediaServicesOf(_s.state);
    options.callUnavailable = _calls && (_calls->callInProgress() || _calls->isStartingCall());
    QPointer<ChatDetailScreen> self(&_screen);
    QPointer<RoomHeaderArea> area(this);
    StateContainer* state = &_s.state;
    options.onCall = [area](CallType type) {
        if (!area)
            return;
        if (area->_calls)
            area->_calls->initiateOutgoingCall(type);
        else if (area->_s.shown)
            area->_s.state.read(outgoingCallRequestProvider).setState(OutgoingCallRequest{area->_s.shown->id, type});
    };
    options.onLeft = [self, state] {
        if (self)
            spawn(chat_detail_room_info::afterLeft(self, QPointer<StateContainer>(state)), "room info: after leaving");
    };
    options.onJumpToMessage = [self](const QString& messageId) {
        if (self)
            self->unreadJumps().jumpToMessage(messageId);
    };
    options.onSearch = [self] {
        if (self)
            Q_EMIT self->searchRequested();
    };
    options.openDocument = [self, state](const QString& documentId) {
        if (self)
            openDocumentFromChat(*state, self, documentId);
    };
    return options;
}

} // namespace tolvik
