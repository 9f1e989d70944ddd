#include "screens/chat/room_side_slot.h"

#include "core/layout/pane_width.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_document_panel.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/chat/chat_node_view.h"
#include "screens/chat/lay_out_hidden.h"
#include "screens/chat/views/threads/threads_directory.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/panel_route.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <utility>

namespace tolvik {

namespace {

// The side column's ground with the pane border on its left edge.
class RoomSideColumn : public QWidget
{
public:
    explicit RoomSideColumn(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("room_side_column"));
        _stack = new QStackedLayout(this);
        _stack->setStackingMode(QStackedLayout::StackAll);
        _stack->setContentsMargins(1, 0, 0, 0);
    }
    QStackedLayout* stack() const { return _stack; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
        paintPaneBorder(painter, rect(), Qt::LeftEdge);
    }

private:
    QStackedLayout* _stack;
};

// Places the slot again whenever the room header is shown or hidden: while
// messages are selected their bar stands in for the header, and the hidden
// header must not keep its band.
class RoomSideHeaderWatch : public QObject
{
public:
    RoomSideHeaderWatch(QObject* parent, std::function<void()> replace) : QObject(parent), _replace(std::move(replace)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            _replace();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _replace;
};

bool roomSideHiddenOnPurpose(const QWidget* widget)
{
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Raises `widget` over its sibling widgets but `over` (raised after it). Raising repaints
// the whole widget even when the order stays as it was, and the slot places its parts on every
// room switch: a widget already in its place is left alone.
void roomSideRaise(QWidget* widget, const QWidget* over = nullptr)
{
    const QObjectList& siblings = widget->parentWidget()->children();
    bool above = false;
    for (const QObject* sibling : siblings) {
        if (sibling == widget) {
            above = true;
            continue;
        }
        if (above && sibling != over && sibling->isWidgetType()) {
            widget->raise();
            return;
        }
    }
}

// Whoever was typing in a panel that moved goes on typing there (moving it took its focus).
void roomSideRefocus(QWidget* panel, QWidget* focused)
{
    if (!focused || !panel->isAncestorOf(focused))
        return;
    QPointer<QWidget> field(focused);
    QTimer::singleShot(0, panel, [field] {
        if (field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace

const Provider<ValueNotifier<std::shared_ptr<const RoomSideViews>>> roomSideViewsProvider{
    "roomSideViewsProvider", [](StateContainer&) {
        // The thread beside the room is the chat node view; the other items come with their features.
        auto views = std::make_shared<RoomSideViews>();
        views->directory = [](StateContainer& state, ChatRoom room) -> QWidget* {
            return new ThreadsDirectory(state, std::move(room));
        };
        views->retargetDirectory = [](QWidget* view, const ChatRoom& room) {
            auto* directory = qobject_cast<ThreadsDirectory*>(view);
            if (directory)
                directory->setRoom(room);
            return directory != nullptr;
        };
        views->thread = [](StateContainer& state, ChatRoom thread, std::function<void(ChatRoom)> created) -> QWidget* {
            auto* view = new ChatNodeView(state, thread, ChatPane::secondary);
            QObject::connect(view, &ChatNodeView::created, view,
                             [created = std::move(created)](const ChatRoom& room) { created(room); });
            return view;
        };
        // A linked document is read in the chat's document panel; a linked task needs the tasks feature's editor;
        // the other kinds show as the linked column shows them, opening onward within the room's column.
        views->linkedItem = [](StateContainer& state, RoomColumnItem item) -> QWidget* {
            StateContainer* container = &state;
            auto close = [container] { container->read(roomColumnItemProvider).setState(std::nullopt); };
            if (item.item.kind == LinkedColumnItemKind::document)
                return new ChatDocumentPanel(state, item.item.id, close);
            if (item.item.kind != LinkedColumnItemKind::task) {
                const auto& view = state.read(chatLinkViewsProvider).hooks().linkedItemView;
                auto open = [container, roomId = item.roomId](const LinkedColumnItem& next) {
                    openInRoomColumn(*container, roomId, next);
                };
                return view ? view(state, item.item, QStringLiteral("room:") + item.roomId, close, std::move(open)) : nullptr;
            }
            const auto& editor = state.read(chatLinkViewsProvider).hooks().taskEditor;
            return editor ? editor(state, item.item.id, close) : nullptr;
        };
        return std::make_unique<ValueNotifier<std::shared_ptr<const RoomSideViews>>>(std::move(views));
    }};

bool releaseCardsShown(StateContainer& state)
{
    const std::shared_ptr<const RoomSideViews> views = state.read(roomSideViewsProvider).state();
    return views && views->releaseCardsOn && views->releaseCardsOn(state);
}

QWidget* releaseCardRowIn(StateContainer& state, const ChatMessage& message, QWidget* context)
{
    const std::shared_ptr<const RoomSideViews> views = state.read(roomSideViewsProvider).state();
    return views && views->releaseCardRow ? views->releaseCardRow(state, message, context) : nullptr;
}

QWidget* releaseReviewCardRowIn(StateContainer& state, const ChatMessage& message, QWidget* context)
{
    const std::shared_ptr<const RoomSideViews> views = state.read(roomSideViewsProvider).state();
    return views && views->releaseReviewCardRow ? views->releaseReviewCardRow(state, message, context) : nullptr;
}

RoomSideSlot::RoomSideSlot(StateContainer& state, QWidget* room, QWidget* header, QVBoxLayout* headerHome,
                           QWidget* parent)
    : QWidget(parent), _state(state), _room(room), _header(header), _headerHome(headerHome)
{
    setObjectName(QStringLiteral("room-slot-row"));
    _room->setParent(this);
    _side = new RoomSideColumn;
    PaneWidthNotifier* widths = &_state.read(paneWidthProvider);
    _sidePane = new ResizablePane(_side, PaneWidth::sidePanel(), widths, true, this);
    _sidePane->hide();

    auto again = [this](const auto&) { refresh(); };
    listen(_state.read(secondaryChatNodeProvider), this, again);
    listen(_state.read(dockedSchedulePanelProvider), this, again);
    listen(_state.read(threadsDirectoryOpenProvider), this, again);
    listen(_state.read(roomLinkedColumnHiddenProvider), this, again);
    listen(_state.read(meetingDetailsProvider), this, again);
    listen(_state.read(liveTranscriptPaneProvider), this, again);
    listen(_state.read(meetingNotepadProvider), this, again);
    listen(_state.read(roomColumnItemProvider), this, again);
    listen(_state.read(selectedChatProvider), this, again);
    listen(_state.read(chatPaneProvider), this, again);
    listen(_state.read(roomSideViewsProvider), this, again);
    listen(_state.read(paneWidthProvider), this, again);
    if (_header) {
        QPointer<RoomSideSlot> self(this);
        _header->installEventFilter(new RoomSideHeaderWatch(this, [self] {
            if (self && self->_plan.headerOutside)
                self->place();
        }));
    }
    refresh();
}

std::optional<ChatRoom> RoomSideSlot::selectedRoom() const
{
    return _state.read(selectedChatProvider).state();
}

double RoomSideSlot::paneWidth() const
{
    return _state.read(paneWidthProvider).widthFor(PaneWidth::sidePanel(), window()->width(), false);
}

std::optional<RoomSideSlot::Item> RoomSideSlot::currentItem() const
{
    const std::shared_ptr<const RoomSideViews> views = _state.read(roomSideViewsProvider).state();
    const std::optional<ChatRoom> selected = selectedRoom();
    const auto forRoom = [&selected](const QString& roomId) { return selected && selected->id == roomId; };
    StateContainer* state = &_state;
    if (const auto& request = _state.read(dockedSchedulePanelProvider).state();
        request && forRoom(request->roomId) && views->schedulePanel) {
        const SchedulePanelRequest value = *request;
        return Item{QStringLiteral("schedule-panel-") + value.roomId,
                    [views, state, value] { return views->schedulePanel(*state, value); }};
    }
    if (const auto& thread = _state.read(secondaryChatNodeProvider).state();
        thread && selected && _state.read(chatPaneProvider).state() == ChatPane::primary && views->thread) {
        const ChatRoom value = *thread;
        return Item{QStringLiteral("secondary_node_") + value.id, [views, state, value] {
                        return views->thread(*state, value, [state](ChatRoom created) {
                            state->read(secondaryChatNodeProvider).setState(std::move(created));
                        });
                    }};
    }
    if (const auto& details = _state.read(meetingDetailsProvider).state();
        details && forRoom(details->besideRoomId) && views->meetingDetails) {
        const MeetingDetailsEntry value = *details;
        return Item{QStringLiteral("meeting_details_") + value.meeting.id,
                    [views, state, value] { return views->meetingDetails(*state, value); }};
    }
    if (const auto& live = _state.read(liveTranscriptPaneProvider).state();
        live && forRoom(live->roomId) && views->liveTranscript) {
        const LiveTranscriptEntry value = *live;
        return Item{QStringLiteral("live_transcript_") + value.row.id,
                    [views, state, value] { return views->liveTranscript(*state, value); }};
    }
    if (const auto& notes = _state.read(meetingNotepadProvider).state();
        notes && forRoom(notes->roomId) && views->notepad) {
        const MeetingNotepadEntry value = *notes;
        return Item{QStringLiteral("notepad_") + value.row.id,
                    [views, state, value] { return views->notepad(*state, value); }};
    }
    if (const auto& linked = _state.read(roomColumnItemProvider).state();
        linked && forRoom(linked->roomId) && views->linkedItem) {
        const RoomColumnItem value = *linked;
        return Item{QStringLiteral("room_column_") + value.item.key(),
                    [views, state, value] { return views->linkedItem(*state, value); }};
    }
    return std::nullopt;
}

void RoomSideSlot::toggleLinkedColumn()
{
    const std::optional<ChatRoom> selected = selectedRoom();
    if (!selected)
        return;
    if (_plan.directoryShown) {
        _state.read(threadsDirectoryOpenProvider).setState(false);
        _state.read(roomLinkedColumnHiddenProvider).setState(selected->id);
        _state.read(roomColumnItemProvider).setState(std::nullopt);
        return;
    }
    _state.read(roomLinkedColumnHiddenProvider).setState(std::nullopt);
    _state.read(threadsDirectoryOpenProvider).setState(true);
}

void RoomSideSlot::refresh()
{
    if (_refreshing)
        return;
    _refreshing = true;
    const std::optional<ChatRoom> selected = selectedRoom();
    const std::shared_ptr<const RoomSideViews> views = _state.read(roomSideViewsProvider).state();
    moveSchedulePanel(selected, *views);
    const std::optional<Item> item = currentItem();
    const RoomSideInputs in = inputsFor(selected, item);
    const RoomSidePlan plan = planOf(in, *views);
    const bool planChangedNow = !(plan == _plan);
    _plan = plan;
    _scheduleDocked = in.scheduleDocked;

    // The item view, kept while its key stays.
    const QString itemKey = item && !in.usesSheet ? item->key : QString();
    if (itemKey != _itemKey) {
        if (_itemView)
            _itemView->deleteLater();
        _itemView = nullptr;
        _itemKey = itemKey;
        const bool kept = item && !itemKey.isEmpty() && _coveringPanel && _coveringRequest
                          && itemKey == QStringLiteral("schedule-panel-") + _coveringRequest->roomId;
        if (kept && !_dockFits) {
            // Kept aside until the dock fits or the room shows: nothing is built in its place.
            _itemKey.clear();
        } else if (kept) {
            // The panel comes back from over the room (or from aside) as it is; a sheet goes without it.
            _itemView = _coveringPanel;
            _coveringPanel = nullptr;
            _coveringRequest.reset();
            QWidget* focused = QApplication::focusWidget();
            QPointer<PanelRoute> route = PanelRoute::of(_itemView);
            static_cast<RoomSideColumn*>(_side)->stack()->addWidget(_itemView);
            if (route)
                route->dismiss();
            roomSideRefocus(_itemView, focused);
        } else if (item && !itemKey.isEmpty()) {
            _itemView = item->build();
            if (_itemView) {
                _itemView->setObjectName(_itemView->objectName().isEmpty() ? itemKey : _itemView->objectName());
                static_cast<RoomSideColumn*>(_side)->stack()->addWidget(_itemView);
            }
        }
    }
    // The directory stays built (offstage under an item) while it is the same room's.
    const QString directoryKey =
        plan.directoryShown && selected ? QStringLiteral("threads_directory_") + selected->id : QString();
    // Another room's directory is turned to this one (building one costs more than the switch).
    if (directoryKey != _directoryKey && !directoryKey.isEmpty() && _directoryView && views->retargetDirectory
        && views->retargetDirectory(_directoryView, *selected)) {
        _directoryKey = directoryKey;
        _directoryView->setObjectName(directoryKey);
    }
    // The one made at idle is turned the same way.
    if (directoryKey != _directoryKey && !directoryKey.isEmpty() && !_directoryView && _spareDirectory
        && views->retargetDirectory && views->retargetDirectory(_spareDirectory, *selected)) {
        _directoryView = _spareDirectory;
        _spareDirectory = nullptr;
        _directoryKey = directoryKey;
        _directoryView->setObjectName(directoryKey);
    }
    if (directoryKey != _directoryKey) {
        if (_directoryView)
            _directoryView->deleteLater();
        _directoryView = nullptr;
        _directoryKey = directoryKey;
        if (!directoryKey.isEmpty()) {
            _directoryView = views->directory(_state, *selected);
            if (_directoryView) {
                _directoryView->setObjectName(directoryKey);
                static_cast<RoomSideColumn*>(_side)->stack()->insertWidget(0, _directoryView);
            }
        }
    }
    if (_directoryView)
        _directoryView->setVisible(!_itemView);
    // Laid out ahead of a room that then did not take it: nothing of it may show beside the room.
    if (_spareDirectory && !_spareDirectory->isHidden() && selected)
        _spareDirectory->hide();
    if (_itemView) {
        _itemView->show();
        _itemView->raise();
    }
    place();
    _refreshing = false;
    if (planChangedNow)
        Q_EMIT planChanged();
}

void RoomSideSlot::moveSchedulePanel(const std::optional<ChatRoom>& selected, const RoomSideViews& views)
{
    auto& docked = _state.read(dockedSchedulePanelProvider);
    const bool fits = !usesSheetAt(viewportWidth(parentWidget() ? parentWidget() : this))
                      && dockedScheduleFits(width(), window()->width());
    _dockFits = fits;
    const std::optional<SchedulePanelRequest> request = docked.state();
    if (!fits && request && _itemView && _itemKey == QStringLiteral("schedule-panel-") + request->roomId
        && views.coverWithSchedulePanel) {
        QWidget* panel = _itemView;
        QWidget* focused = QApplication::focusWidget();
        static_cast<RoomSideColumn*>(_side)->stack()->removeWidget(panel);
        _itemView = nullptr;
        _itemKey.clear();
        _coveringPanel = panel;
        _coveringRequest = request;
        if (!isVisible()) {
            // Out of sight (a narrow window shows the list instead of the room): kept aside,
            // still docked, until the room shows again or the dock fits.
            panel->hide();
            return;
        }
        docked.setState(std::nullopt);
        views.coverWithSchedulePanel(this, panel);
        roomSideRefocus(panel, focused);
        return;
    }
    const PanelRoute* route = _coveringPanel ? PanelRoute::of(_coveringPanel) : nullptr;
    if (_coveringPanel && !route && _coveringRequest) {
        // Kept aside: gone with its request (closed or replaced meanwhile), over the room once it shows.
        if (request != _coveringRequest) {
            _coveringPanel->deleteLater();
            _coveringPanel = nullptr;
        } else if (!fits && isVisible() && views.coverWithSchedulePanel) {
            docked.setState(std::nullopt);
            views.coverWithSchedulePanel(this, _coveringPanel);
            return;
        }
    }
    // A sheet closed (its deletion may still be pending) took the panel with it.
    if (route && route->isFinished())
        _coveringPanel = nullptr;
    if (!_coveringPanel)
        _coveringRequest.reset();
    if (fits && _coveringPanel && route && _coveringRequest && !request && selected
        && selected->id == _coveringRequest->roomId)
        docked.setState(*_coveringRequest);
}

RoomSideInputs RoomSideSlot::inputsFor(const std::optional<ChatRoom>& selected, const std::optional<Item>& item) const
{
    const double screenViewport = viewportWidth(parentWidget() ? parentWidget() : this);
    RoomSideInputs in;
    in.roomSelected = selected.has_value();
    in.usesSheet = usesSheetAt(screenViewport);
    in.inRail = _state.read(chatPaneProvider).state() == ChatPane::rail;
    in.directoryFlag = _state.read(threadsDirectoryOpenProvider).state();
    const std::optional<QString> hidden = _state.read(roomLinkedColumnHiddenProvider).state();
    in.hiddenHere = selected && hidden == selected->id;
    in.hasItem = item.has_value();
    const auto& schedule = _state.read(dockedSchedulePanelProvider).state();
    in.scheduleDocked = schedule && selected && schedule->roomId == selected->id && item &&
                        item->key.startsWith(QLatin1String("schedule-panel-"));
    in.paneWidth = paneWidth();
    in.areaWidth = width();
    in.windowWidth = window()->width();
    return in;
}

RoomSidePlan RoomSideSlot::planOf(const RoomSideInputs& in, const RoomSideViews& views)
{
    if (views.directory)
        return planRoomSide(in);
    // Without a directory view nothing shows underneath and nothing offers to.
    RoomSideInputs without = in;
    without.hiddenHere = true;
    RoomSidePlan plan = planRoomSide(without);
    plan.linkedColumnAvailable = false;
    return plan;
}

RoomSidePlan RoomSideSlot::planWith(const ChatRoom& room) const
{
    const std::shared_ptr<const RoomSideViews> views = _state.read(roomSideViewsProvider).state();
    return planOf(inputsFor(room, std::nullopt), *views);
}

void RoomSideSlot::placeHiddenHeaderFor(const RoomSidePlan& plan)
{
    if (!_header || !roomSideHiddenOnPurpose(_header) || selectedRoom() || !plan.headerOutside
        || _header->parentWidget() == this)
        return;
    _header->setParent(this);
    _header->hide();
}

int RoomSideSlot::headerBand() const
{
    const int h = _header->sizeHint().height() > 0 ? _header->height() : 48;
    return std::max(h, _header->minimumHeight());
}

QSize RoomSideSlot::layOutHiddenFor(const RoomSidePlan& plan, int height)
{
    int top = 0;
    if (plan.headerOutside && _header && _header->parentWidget() == this && roomSideHiddenOnPurpose(_header)) {
        _header->setGeometry(0, 0, width(), headerBand());
        layOutHidden(_header);
        top = _header->height();
    }
    const int area = std::max(0, height - top);
    if (!plan.usesSlot)
        return {width(), area};
    const int sideWidth = static_cast<int>(std::lround(plan.sideWidth));
    if (sideWidth > 0 && _sidePane->isHidden()) {
        // Inside the hidden pane the spare directory stays out of sight; a room it is not
        // turned to hides it again (refresh).
        if (plan.directoryShown && _spareDirectory && !_directoryView && !_itemView)
            _spareDirectory->show();
        _sidePane->setGeometry(width() - sideWidth, top, sideWidth, area);
        declareViewportWidth(_side, viewportWidth(parentWidget() ? parentWidget() : this));
        layOutHidden(_sidePane);
    }
    return {plan.roomShown ? static_cast<int>(std::lround(plan.roomWidth)) : width(), area};
}

void RoomSideSlot::place()
{
    const double screenViewport = viewportWidth(parentWidget() ? parentWidget() : this);
    int top = 0;
    if (_header) {
        // A header hidden on purpose (a selection's bar stands in) stays hidden wherever it moves.
        const bool hidden = roomSideHiddenOnPurpose(_header);
        if (_plan.headerOutside) {
            if (_header->parentWidget() != this) {
                _header->setParent(this);
                _header->setVisible(!hidden);
            }
            if (!hidden) {
                _header->setGeometry(0, 0, width(), headerBand());
                top = _header->height();
            }
        } else if (_header->parentWidget() == this && _headerHome && (!hidden || selectedRoom())) {
            // Without a room a header hidden on purpose stays where the next room wants it.
            _headerHome->insertWidget(0, _header);
            _header->setVisible(!hidden);
        }
    }
    const int area = height() - top;
    if (!_plan.usesSlot) {
        _sidePane->hide();
        _room->setGeometry(0, top, width(), area);
        _room->show();
        declareViewportWidth(_room, std::nullopt);
        return;
    }
    const int sideWidth = static_cast<int>(std::lround(_plan.sideWidth));
    const int roomWidth = static_cast<int>(std::lround(_plan.roomWidth));
    // The room stays built while covered, so its list keeps its place.
    _room->setVisible(_plan.roomShown);
    if (_plan.roomShown)
        _room->setGeometry(0, top, roomWidth, area);
    declareViewportWidth(_room, screenViewport);
    const QWidget* header = _header && _plan.headerOutside && _header->parentWidget() == this ? _header.data() : nullptr;
    if (sideWidth > 0) {
        _sidePane->setGeometry(width() - sideWidth, top, sideWidth, area);
        _sidePane->show();
        roomSideRaise(_sidePane, header);
        _sidePane->setHandleActive(_plan.resizable);
    } else {
        _sidePane->hide();
    }
    declareViewportWidth(_side, screenViewport);
    if (header)
        roomSideRaise(_header);
}

void RoomSideSlot::resizeEvent(QResizeEvent*)
{
    refresh();
}

void RoomSideSlot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_warmUpAsked || _watchedWindow)
        return;
    _watchedWindow = window();
    _watchedWindow->installEventFilter(this);
}

// A top-level window paints while it handles UpdateRequest: the warm-up comes on the turn after.
bool RoomSideSlot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watchedWindow && event->type() == QEvent::UpdateRequest && !_warmUpAsked) {
        _warmUpAsked = true;
        _watchedWindow->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { warmUp(); });
    }
    return QWidget::eventFilter(watched, event);
}

// The first switch would otherwise build the directory while the user waits for the room.
void RoomSideSlot::warmUp()
{
    const std::shared_ptr<const RoomSideViews> views = _state.read(roomSideViewsProvider).state();
    if (_directoryView || _spareDirectory || !views->directory || !views->retargetDirectory)
        return;
    _spareDirectory = views->directory(_state, ChatRoom{});
    if (!_spareDirectory)
        return;
    _spareDirectory->setObjectName(QStringLiteral("threads_directory_spare"));
    _spareDirectory->hide();
    static_cast<RoomSideColumn*>(_side)->stack()->insertWidget(0, _spareDirectory);
    _spareDirectory->hide();
    // Styled now, in its place: styling it is much of what its first showing costs.
    _spareDirectory->ensurePolished();
}

} // namespace tolvik
