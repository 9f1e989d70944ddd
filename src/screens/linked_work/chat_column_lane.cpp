#include "screens/linked_work/chat_column_lane.h"

#include "core/layout/linked_column_item_controls.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/linked_work_state/linked_work_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_node_view.h"
#include "screens/linked_work/linked_work_opening.h"
#include "utils/async/spawn.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

std::unique_ptr<StateContainer> makeColumnLane(StateContainer& window, const ChatRoom& room)
{
    return std::make_unique<StateContainer>(
        window, std::vector<ProviderOverride>{
                    chatPaneProvider.overrideWithValue(ChatPane::column),
                    secondaryChatNodeProvider.overrideWithValue(std::optional<ChatRoom>(room)),
                    expandedThreadRootProvider.overrideWithValue(std::optional<QString>()),
                    threadsDirectoryOpenProvider.overrideWithValue(false),
                    meetingDetailsProvider.overrideWithValue(std::optional<MeetingDetailsEntry>()),
                    liveTranscriptPaneProvider.overrideWithValue(std::optional<LiveTranscriptEntry>()),
                });
}

} // namespace

ChatColumnLane::ChatColumnLane(StateContainer& window, ChatRoom room, bool publish, QWidget* parent)
    : QWidget(parent), _window(window), _room(std::move(room)), _publish(publish),
      _lane(makeColumnLane(window, _room))
{
    setObjectName(QStringLiteral("linked-column-lane-") + _room.id);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    listen(_lane->read(secondaryChatNodeProvider), this, [this](const std::optional<ChatRoom>&) { showNode(); });
    if (_publish) {
        auto& shared = _window.read(linkedColumnThreadProvider);
        _shared = &shared;
        if (shared.state())
            _lastShared = shared.state()->id;
        listen(shared, this, [this](const std::optional<ChatRoom>& value) { follow(value); });
    }
    showNode();
}

ChatColumnLane::~ChatColumnLane()
{
    // The view reads the lane: it goes first.
    delete _view.data();
    if (!_shared || !_reported)
        return;
    // On the next turn, and only if nobody told another thread since.
    QTimer::singleShot(0, _shared.data(), [shared = _shared, reported = *_reported] {
        if (shared && shared->state() && shared->state()->id == reported)
            shared->setState(std::nullopt);
    });
}

ChatRoom ChatColumnLane::node() const
{
    const std::optional<ChatRoom>& side = _lane->read(secondaryChatNodeProvider).state();
    return side ? *side : _room;
}

ChatNodeView* ChatColumnLane::nodeView() const
{
    return _view.data();
}

void ChatColumnLane::showNode()
{
    const ChatRoom shown = node();
    if (_view && _view->shownRoom().id == shown.id)
        return;
    delete _view.data();
    auto* view = new ChatNodeView(*_lane, shown, ChatPane::column, this);
    view->setObjectName(QStringLiteral("linked-column-thread-") + shown.id);
    QObject::connect(view, &ChatNodeView::created, this, [this](const ChatRoom& created) {
        _lane->read(secondaryChatNodeProvider).setState(created);
    });
    // Away from the lane's own room the view steps back to it, and opens as the chat; at the
    // lane's room the column's own controls apply.
    if (shown.id != _room.id && LinkedColumnItemControls::maybeOf(this)) {
        LinkedColumnItemControls controls;
        QPointer<ChatColumnLane> self(this);
        controls.onBack = [self] {
            if (self)
                self->_lane->read(secondaryChatNodeProvider).setState(self->_room);
        };
        controls.onOpenFull = [self, shown] {
            if (!self)
                return;
            if (shown.parentRoomId)
                spawn(openLinkedThread(self->_window, shown), "open a column thread as the chat");
            else
                spawn(openLinkedRoom(self->_window, shown.id), "open a column room as the chat");
        };
        LinkedColumnItemControls::set(view, controls);
    }
    _view = view;
    layout()->addWidget(view);
    report(shown);
}

void ChatColumnLane::report(const ChatRoom& shown)
{
    if (!_publish || (_reported && *_reported == shown.id))
        return;
    _reported = shown.id;
    // Shared state is written after the frame, never while a view is being built.
    QTimer::singleShot(0, this, [self = QPointer<ChatColumnLane>(this), shown] {
        if (!self || !self->_shared || self->_reported != shown.id)
            return;
        self->_shared->setState(shown);
    });
}

void ChatColumnLane::follow(const std::optional<ChatRoom>& shared)
{
    const std::optional<QString> before = _lastShared;
    _lastShared = shared ? std::optional<QString>(shared->id) : std::nullopt;
    const QString current = node().id;
    if (shared && shared->id != current && before == current)
        _lane->read(secondaryChatNodeProvider).setState(*shared);
}

} // namespace tolvik
