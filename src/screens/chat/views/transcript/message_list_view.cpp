#include "screens/chat/views/transcript/message_list_view.h"

#include "screens/chat/after_next_paint.h"

#include "models/agent_turns/room_agent_activity.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "providers/state/window_owners.h"
#include "providers/assistant/own_assistant_participant.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/clock.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/rooms/call_notifier.h"
#include "providers/calls/call_overlay_controller.h"
#include "providers/calls/call_row_actions.h"
#include "providers/meetings/call_row_join.h"
#include "providers/calls/call_row_live.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/chat/room_side_slot.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/holder/chat_render_trace.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/tasks/links/task_link_hooks.h"
#include "widgets/chat/transcript/reply_parents.h"
#include "screens/chat/views/transcript/transcript_folds.h"
#include "core/links/desktop_links.h"
#include "widgets/common/snack_notice.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "widgets/calls/call_row.h"
#include "widgets/chat/media/audio_message_playback.h"
#include "widgets/chat/transcript/message_list_skeleton.h"
#include "widgets/chat/transcript/message_marks.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/chat/transcript/message_text_layouts.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/display/row_text_lines.h"
#include "widgets/chat/transcript/room_event.h"
#include "widgets/chat/transcript/room_notice_pill.h"
#include "widgets/common/transcript_selection_area.h"
#include "widgets/chat/transcript/typing_indicator.h"
#include "widgets/common/keyed_list.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/skeleton.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kListDividerMargin = 12;
constexpr int kListDividerPadding = 4;
constexpr int kListPillInsetX = 12;
constexpr int kListPillInsetY = 6;
constexpr int kListSkeletonRows = 8;
// Plans of at least this many rows are freed on the CPU pool.
constexpr int kListFreeOnPoolRows = 2000;
// The shortest usual message row (one line, no sender), for rows made ahead.
constexpr int kListPreparedRowHeight = 40;

// What a transcript row draws above its message: the unread divider and the day separator.
struct ListRowHeader
{
    std::optional<QString> divider;
    std::optional<QString> separator;
    bool separatorOpensRun = false;

    bool operator==(const ListRowHeader&) const = default;
};

QFont listDividerFont()
{
    QFont font = AppleTypography::role(700, 12).toFont();
    font.setPixelSize(12);
    return font;
}

int listDividerHeight()
{
    return 2 * kListDividerMargin + 2 * kListDividerPadding + QFontMetrics(listDividerFont()).height();
}

int listSeparatorHeight(bool opensRun, bool sheet)
{
    const TextStyle style = RoomNoticePill::textStyle(currentTokens());
    const QMargins margins = RoomNoticePill::marginOf(sheet, opensRun, RoomNoticePill::kDaySeparatorGap);
    return margins.top() + margins.bottom() + QFontMetrics(style.toFont()).height() + 2 * kListPillInsetY;
}

// One transcript row: the header it paints itself, then the message's own row below.
class ListRowWidget : public QWidget
{
public:
    ListRowWidget(QWidget* parent, std::shared_ptr<RowTextLines> lines) : QWidget(parent), _lines(std::move(lines)) {}

    void setHeader(ListRowHeader header)
    {
        if (header == _header)
            return;
        _header = std::move(header);
        update();
    }
    const ListRowHeader& header() const { return _header; }
    // What the bubble was bound from beyond its inputs (see MessageListView::_bindEpoch); 0: not kept.
    quint64 boundEpoch() const { return _boundEpoch; }
    void setBoundEpoch(quint64 epoch) { _boundEpoch = epoch; }
    void setBody(QWidget* body)
    {
        if (_body && _body != body)
            _body->deleteLater();
        _body = body;
        if (_body) {
            _body->setParent(this);
            _body->setVisible(_bodyShown);
        }
        layoutBody();
    }
    QWidget* body() const { return _body; }
    // What stands under the body (a thread row, the aside marker); `bodyShown` false: in its place.
    void setTrailer(QWidget* trailer, bool bodyShown)
    {
        if (_trailer && _trailer != trailer) {
            // Later: a tap inside it may have asked for this rebinding.
            _trailer->hide();
            _trailer->setParent(nullptr);
            _trailer->deleteLater();
        }
        _trailer = trailer;
        _bodyShown = bodyShown;
        if (_trailer) {
            _trailer->setParent(this);
            _trailer->show();
        }
        if (_body)
            _body->setVisible(_bodyShown);
        layoutBody();
        updateGeometry();
    }
    QWidget* trailer() const { return _trailer; }

    int headerHeight() const
    {
        int height = 0;
        if (_header.divider)
            height += listDividerHeight();
        if (_header.separator)
            height += listSeparatorHeight(_header.separatorOpensRun, usesSheetAt(window() ? window()->width() : 1024));
        return height;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return headerHeight() + bodyHeight(width) + trailerHeight(width);
    }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        layoutBody();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!_header.divider && !_header.separator)
            return;
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        int y = 0;
        if (_header.divider) {
            const int band = listDividerHeight() - 2 * kListDividerMargin;
            const QRect box(0, y + kListDividerMargin, width(), band);
            painter.fillRect(box, tokens.color(ColorRole::Border));
            painter.setFont(listDividerFont());
            painter.setPen(tokens.color(ColorRole::TextSecondary));
            drawRowText(_lines.get(), painter, box, Qt::AlignCenter, *_header.divider);
            y += listDividerHeight();
        }
        if (_header.separator) {
            const TextStyle style = RoomNoticePill::textStyle(tokens);
            const QFont font = style.toFont();
            const QFontMetrics metrics(font);
            const QMargins margins = RoomNoticePill::marginOf(usesSheetAt(window() ? window()->width() : 1024),
                                                              _header.separatorOpensRun,
                                                              RoomNoticePill::kDaySeparatorGap);
            const int boxWidth = metrics.horizontalAdvance(*_header.separator) + 2 * kListPillInsetX;
            const QRect box((width() - boxWidth) / 2, y + margins.top(), boxWidth, metrics.height() + 2 * kListPillInsetY);
            RoomNoticePill::paintBox(painter, box, tokens);
            painter.setFont(font);
            painter.setPen(style.color);
            drawRowText(_lines.get(), painter, box, Qt::AlignCenter, *_header.separator);
        }
    }

private:
    int bodyHeight(int width) const { return _body && _bodyShown ? _body->heightForWidth(width) : 0; }
    int trailerHeight(int width) const
    {
        if (!_trailer)
            return 0;
        return _trailer->hasHeightForWidth() ? _trailer->heightForWidth(width) : _trailer->sizeHint().height();
    }
    void layoutBody()
    {
        const int top = headerHeight();
        if (_body)
            _body->setGeometry(0, top, width(), bodyHeight(width()));
        if (_trailer)
            _trailer->setGeometry(0, top + bodyHeight(width()), width(), trailerHeight(width()));
    }

    std::shared_ptr<RowTextLines> _lines;
    ListRowHeader _header;
    QPointer<QWidget> _body;
    QPointer<QWidget> _trailer;
    bool _bodyShown = true;
    quint64 _boundEpoch = 0;
};


// The sessions a card's call goes by: the live one first, then the message's.
QStringList messageListCardSessions(const CallFacts& facts, const CallRowLive& live)
{
    QStringList ids = facts.sessionIds();
    if (live.sessionId && !ids.contains(*live.sessionId))
        ids.prepend(*live.sessionId);
    return ids;
}

// Answers the ring the card shows; a failure is said in the nearest snack bar.
QCoro::Task<void> messageListAnswerRing(QPointer<CallRow> card, CallRowRingPorts ports, bool* answering,
                                        std::function<void()> redraw)
{
    if (*answering || !card)
        co_return;
    const CallRowInputs in = card->inputs();
    const CallFacts facts = callFactsOf(in.message);
    const std::optional<QString> sessionId
        = callRowRingingSession(ports, messageListCardSessions(facts, in.live.value_or(CallRowLive{})));
    if (!sessionId)
        co_return;
    *answering = true;
    redraw();
    const ChatRoom room = in.room ? *in.room
                                  : callPlaceholderRoom(in.message, *sessionId, in.viewerId.value_or(QString()), in.now);
    const std::optional<QString> held = ports.activeSession ? ports.activeSession() : std::nullopt;
    auto answer = answerCallRowRing(ports, callRowRingAnswerOf(in.message, *sessionId, room, in.participants, held));
    const std::optional<QString> failure = co_await std::move(answer);
    if (!card)
        co_return;
    *answering = false;
    redraw();
    if (failure)
        showSnackNotice(card, {}, *failure, 4000);
}

// What this device's call surfaces say of a card's call.
CallRowChoice messageListCallChoice(const CallFacts& facts, const CallRowLive& live, const std::optional<QString>& current,
                                    bool callsBack, const CallRowRingPorts& ring)
{
    CallRowChoice choice;
    choice.offered = {CallRowActionKind::notepad,    CallRowActionKind::answer,     CallRowActionKind::join,
                      CallRowActionKind::start,      CallRowActionKind::backToCall, CallRowActionKind::nameThem,
                      CallRowActionKind::transcript, CallRowActionKind::joinExternal};
    choice.ringsHere = callRowRingingSession(ring, messageListCardSessions(facts, live)).has_value();
    if (callsBack)
        choice.offered.append(CallRowActionKind::callBack);
    choice.groupRule = live.groupRule;
    auto* overlay = installedCallOverlay();
    const bool minimised = overlay && overlay->state() == CallOverlayState::minimized && overlay->minimizedSessionId();
    choice.holdsThisCall = overlay && overlay->holdsMinimized(facts.sessionIds());
    choice.busyInCall = current.has_value() || minimised;
    return choice;
}


// Joins the card's call or meeting; what went wrong is said in the nearest snack bar.
QCoro::Task<void> messageListJoinCall(QPointer<CallRow> card, CallRowJoinPorts ports, bool* joining,
                                      std::function<void()> redraw)
{
    const CallRowInputs in = card->inputs();
    const CallFacts facts = callFactsOf(in.message);
    const std::optional<QString> sessionId = in.live && in.live->sessionId ? in.live->sessionId : facts.sessionId;
    traceCallRowJoinPress(ports, sessionId, *joining);
    const std::optional<QString> link = facts.meeting && facts.meeting->externalLink
        ? facts.meeting->externalLink
        : in.choice.sharedMeetingLink;
    if (link) {
        if (!openExternalLink(*link))
            showSnackNotice(card, {}, QStringLiteral("Could not open the meeting link"), 4000);
        co_return;
    }
    if (*joining)
        co_return;
    *joining = true;
    redraw();
    CallRowJoin join;
    join.message = in.message;
    join.room = in.room;
    join.sessionId = sessionId;
    join.viewerId = in.viewerId;
    join.placeholderRoom = [message = in.message, viewer = in.viewerId.value_or(QString()), now = in.now](
                               const QString& id) { return callPlaceholderRoom(message, id, viewer, now); };
    auto joined = joinCallRowCall(std::move(ports), std::move(join), card);
    const std::optional<QString> failure = co_await std::move(joined);
    if (!card)
        co_return;
    *joining = false;
    redraw();
    if (failure)
        showSnackNotice(card, {}, *failure, 4000);
}

// The card's notes links: the meeting notepad, the call's transcript view where speakers can be
// named, else the transcript document.
void messageListOpenCallNotes(StateContainer& state, CallRow& card, CallRowActionKind kind)
{
    const ChatMessage& message = card.inputs().message;
    if (kind == CallRowActionKind::notepad) {
        showMeetingNotepad(state, message, &card);
        return;
    }
    if (kind == CallRowActionKind::nameThem) {
        openCallTranscript(state, message, &card);
        return;
    }
    if (const std::optional<QString> document = callFactsOf(message).transcriptDocId)
        openDocumentFromChat(state, &card, *document);
}

// The card of a call follows its session while it is shown: its live state lives and dies
// with the card, and each change or timer tick draws it again.
// The card of a call message, following its session. It is built once, with its session's first
// state and this device's choice already in: built bare and redrawn at once, every card coming into
// view was laid out twice or three times.
CallRow* messageListCallCard(CallRowInputs call, StateContainer& state, std::function<void(CallType)> callBack,
                             std::function<void()>* redrawOut)
{
    Clock* clock = windowProcessClock(state);
    Scheduler* scheduler = windowProcessScheduler(state);
    QPointer<StateContainer> scope = &state;
    auto joining = std::make_shared<bool>(false);
    auto answering = std::make_shared<bool>(false);
    const CallRowRingPorts ring = callRowRingPortsOf(state);
    const CallRowJoinPorts joins = callRowJoinPortsOf(state);
    const bool callsBack = static_cast<bool>(callBack);
    std::unique_ptr<CallRowLiveNotifier> ownLive;
    if (clock && scheduler)
        ownLive = std::make_unique<CallRowLiveNotifier>(call.message, call.room, callRowLivePortsOf(state), *clock,
                                                        *scheduler);
    CallRowLiveNotifier* live = ownLive.get();
    // What the card shows now: its session as the live state knows it and this device's choice.
    auto inputsNow = [scope, live, clock, joining, answering, ring, callsBack](CallRowInputs next) {
        const CallFacts facts = callFactsOf(next.message);
        const std::optional<QString> current = scope->read(callSessionIdProvider).state();
        if (live)
            next.live = live->state();
        if (clock)
            next.now = clock->now();
        next.inThisCall = current && facts.sessionIds().contains(*current);
        next.choice = messageListCallChoice(facts, next.live.value_or(CallRowLive{}), current, callsBack, ring);
        next.choice.joining = *joining;
        next.choice.answering = *answering;
        next.choice.captureAvailable = scope->read(isMeetingCaptureAvailableProvider).state();
        return next;
    };
    // Started before the card is built: what it learns at once (a seed, a settled message's end)
    // is in the first build; what comes later redraws.
    if (live)
        live->start();
    auto* created = new CallRow(inputsNow(std::move(call)));
    CallRow& card = *created;
    if (ownLive)
        ownLive.release()->setParent(&card);
    QPointer<CallRow> guard = &card;
    auto redraw = [guard, scope, inputsNow] {
        if (!guard || !scope)
            return;
        guard->setInputs(inputsNow(guard->inputs()));
    };
    *redrawOut = redraw;
    QObject::connect(&card, &CallRow::declineRequested, &card, [guard, ring, redraw] {
        if (!guard)
            return;
        const CallRowInputs& in = guard->inputs();
        if (const std::optional<QString> sessionId = callRowRingingSession(
                ring, messageListCardSessions(callFactsOf(in.message), in.live.value_or(CallRowLive{}))))
        {
            ring.decline(*sessionId);
            redraw();
        }
    });
    // The meetings feature shows the details; the room only asks through its side views.
    QObject::connect(&card, &CallRow::meetingDetailsRequested, &card, [guard, scope](const QString& meetingId) {
        if (!guard || !scope)
            return;
        const std::shared_ptr<const RoomSideViews> views = scope->read(roomSideViewsProvider).state();
        if (views && views->openMeetingDetails)
            views->openMeetingDetails(guard.data(), *scope, meetingId);
    });
    QObject::connect(&card, &CallRow::actionRequested, &card,
                     [guard, scope, joining, answering, ring, joins, redraw, callBack](CallRowActionKind kind) {
        if (!guard)
            return;
        if (kind == CallRowActionKind::notepad || kind == CallRowActionKind::nameThem
            || kind == CallRowActionKind::transcript) {
            if (scope)
                messageListOpenCallNotes(*scope, *guard, kind);
            return;
        }
        if (kind == CallRowActionKind::answer) {
            spawn(messageListAnswerRing(guard, ring, answering.get(), redraw), "answering a ring from its card");
            return;
        }
        if (kind == CallRowActionKind::callBack) {
            // The card may still offer it as a call of this device begins: the room would
            // ignore the press without a word.
            if (guard->inputs().choice.busyInCall || (scope && scope->read(callSessionIdProvider).state())) {
                showSnackNotice(guard, {}, QStringLiteral("You are already in a call"), 4000);
                return;
            }
            if (callBack)
                callBack(callFactsOf(guard->inputs().message).callType);
            return;
        }
        if (kind == CallRowActionKind::backToCall) {
            if (auto* overlay = installedCallOverlay())
                overlay->restoreMinimized();
            return;
        }
        if (kind == CallRowActionKind::join || kind == CallRowActionKind::start || kind == CallRowActionKind::joinExternal)
            spawn(messageListJoinCall(guard, joins, joining.get(), redraw), "joining a call from its card");
    });
    if (CallSurfaces* surfaces = CallSurfaces::installed()) {
        std::function<void()> stop = surfaces->addOverlayListener([redraw](CallOverlayState) { redraw(); });
        QObject::connect(&card, &QObject::destroyed, [stop] { stop(); });
    }
    if (live) {
        QObject::connect(live, &StateNotifierBase::changed, &card, redraw);
        live->setOnRebuild(redraw);
        QObject::connect(&card, &CallRow::built, live, [live](CallRowState shown) { live->syncTimers(shown); });
        // The first build came before this connection.
        live->syncTimers(callRowStateOf(card.inputs()));
    }
    return &card;
}

} // namespace

QWidget* makeMessageListSkeleton(QWidget* parent)
{
    auto* skeleton = new QWidget(parent);
    skeleton->setObjectName(QStringLiteral("messageListSkeleton"));
    auto* column = new QVBoxLayout(skeleton);
    column->setContentsMargins(16, 16, 16, 16);
    for (int i = 0; i < kListSkeletonRows; ++i)
        column->addWidget(new SkeletonMessageBubble(i % 3 == 0, skeleton));
    column->addStretch(1);
    return skeleton;
}

// Rows by kind: "bubble" and "file" (a MessageBubble), "event" (a room-event pill) and
// "empty" (hidden, folded-away and album member rows keep their key at zero height).
class MessageListView::Delegate : public KeyedListDelegate
{
public:
    explicit Delegate(MessageListView& view) : _view(view) {}

    QString rowKind(const QString& key) const override
    {
        const TranscriptRow* row = rowOf(key);
        if (!row)
            return key == heldAnchorKey() ? QStringLiteral("bubble") : QStringLiteral("empty");
        if (row->empty)
            return QStringLiteral("empty");
        // A folded line over its message, or a message over its activity panel.
        if (row->foldedLine || (_view._detailsShown && !row->roomEvent && row->message().coordination()))
            return QStringLiteral("stack");
        if (row->roomEvent)
            return QStringLiteral("event");
        if (row->message().messageType == MessageType::call && !row->foldedLine)
            return QStringLiteral("call");
        // File rows go back to file rows, which show the next file in the card they have.
        return row->message().messageType == MessageType::file ? QStringLiteral("file") : QStringLiteral("bubble");
    }
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == QLatin1String("empty")) {
            auto* empty = new QWidget(parent);
            empty->setFixedHeight(0);
            return empty;
        }
        auto* row = new ListRowWidget(parent, _view._context->textLines);
        // At the list's width from the start: a row bound at a child's default width lays its
        // message out for that width before the list measures it at its own.
        if (parent)
            row->resize(parent->width(), row->height());
        if (kind == QLatin1String("bubble") || kind == QLatin1String("file")) {
            auto* bubble = new MessageBubble(_view._context, row);
            // Rows of group rooms show their sender's avatar.
            if (_view._preparingRows)
                bubble->prepareAvatar();
            _view.connectRow(bubble);
            QPointer<KeyedList> list = _view._list;
            QWidget* rowWidget = row;
            QObject::connect(bubble, &MessageBubble::heightChanged, row, [list, rowWidget] {
                if (!list)
                    return;
                const QString key = list->keyForRow(rowWidget);
                if (!key.isEmpty())
                    list->rowHeightChanged(key);
            });
            row->setBody(bubble);
        }
        return row;
    }
    void bindRow(QWidget* widget, const QString& key) override
    {
        auto* row = dynamic_cast<ListRowWidget*>(widget);
        if (!row)
            return;
        const MessageListInputs& in = _view._in;
        if (key == heldAnchorKey() && in.heldAnchor) {
            row->setHeader({});
            row->setTrailer(nullptr, true);
            MessageBubbleInputs inputs;
            inputs.message = *in.heldAnchor;
            inputs.showAvatar = true;
            inputs.actionsHidden = true;
            inputs.isHighlighted = in.jumpTargetId && *in.jumpTargetId == in.heldAnchor->id;
            static_cast<MessageBubble*>(row->body())->bind(inputs);
            return;
        }
        const TranscriptRow* plan = rowOf(key);
        if (!plan)
            return;
        ListRowHeader header;
        if (plan->unreadDivider)
            header.divider = unreadDividerText(in.unreadCount);
        header.separator = plan->daySeparator;
        header.separatorOpensRun = plan->separatorOpensRun;
        const bool headerKept = row->header() == header;
        row->setHeader(header);
        if (plan->roomEvent) {
            if (QWidget* card = _view.cardRowOf(plan->message())) {
                row->setBody(card);
                return;
            }
            RoomEvent::Inputs inputs;
            inputs.message = plan->message();
            inputs.opensRun = plan->position + 1 < _view._planned.plan.rows.size()
                && _view._planned.plan.rows[plan->position + 1].headsRun;
            inputs.participants = in.participants;
            row->setBody(new RoomEvent(std::move(inputs)));
            return;
        }
        if (rowKind(key) == QLatin1String("call")) {
            // Calls are drawn by their card, not as a message.
            CallRowInputs call;
            call.message = plan->message();
            call.room = in.room;
            call.participants = in.participants;
            call.viewerId = in.currentUserId;
            call.viewportWidth = _view.window() ? _view.window()->width() : 1024;
            if (Clock* clock = windowProcessClock(_view._state))
                call.now = clock->now();
            // The same message bound again (the room drew anew) keeps its card and the live state
            // the card follows: a new card would start that state over, and build every widget again.
            if (auto* shown = qobject_cast<CallRow*>(row->body())) {
                const CallRowInputs& was = shown->inputs();
                const auto redraw = _view._callCardRedraws.constFind(shown);
                if (redraw != _view._callCardRedraws.constEnd() && was.message == call.message && was.room == call.room
                    && was.participants == call.participants && was.viewerId == call.viewerId
                    && was.viewportWidth == call.viewportWidth) {
                    (*redraw)();
                    row->setTrailer(nullptr, true);
                    return;
                }
            }
            std::function<void()> redraw;
            CallRow* card = messageListCallCard(std::move(call), _view._state, _view._onCallBack, &redraw);
            _view._callCardRedraws.insert(card, std::move(redraw));
            // A card goes with its row as the list itself goes, after the list's members.
            QObject::connect(card, &QObject::destroyed, &_view, [view = &_view, alive = _view._alive.guard(), card] {
                if (alive.isAlive())
                    view->_callCardRedraws.remove(card);
            });
            QObject::connect(card, &CallRow::reactionToggled, &_view,
                             [view = &_view](const ChatMessage& message, const QString& emoji) {
                                 if (view->_rowHandlers.onReaction)
                                     view->_rowHandlers.onReaction(message, emoji);
                             });
            row->setBody(card);
            row->setTrailer(nullptr, true);
            return;
        }
        _view._fetches->rowBuilt(plan->message());
        MessageBubbleInputs inputs = bubbleInputsOf(*plan);
        bool bodyShown = true;
        QWidget* trailer = _view.threadedPartOf(plan->message(), plan->headsRun, bodyShown);
        auto* bubble = dynamic_cast<MessageBubble*>(row->body());
        // A bubble bound to equal inputs under the same context keeps its layout: the room
        // screen draws a room twice as its read lands, and a bind lays the text out again.
        if (bubble && headerKept && !trailer && !row->trailer() && bodyShown && bubble->isVisibleTo(row)
            && row->boundEpoch() == _view._bindEpoch && bubble->inputs() == inputs)
            return;
        row->setBoundEpoch(0);
        if (!bubble) {
            QPointer<MessageListView> view(&_view);
            row->setBody(_view.buildFoldedRow(*plan, [view, inputs]() -> QWidget* {
                if (!view)
                    return nullptr;
                auto* bubble = new MessageBubble(view->_context);
                view->connectRow(bubble);
                bubble->bind(inputs);
                return bubble;
            }));
            row->setTrailer(trailer, bodyShown);
            return;
        }
        bubble->bind(std::move(inputs));
        row->setTrailer(trailer, bodyShown);
        row->setBoundEpoch(_view._bindEpoch);
    }
    MessageBubbleInputs bubbleInputsOf(const TranscriptRow& row) const
    {
        const TranscriptRow* plan = &row;
        const MessageListInputs& in = _view._in;
        MessageBubbleInputs inputs;
        inputs.message = plan->message();
        inputs.showAvatar = plan->headsRun;
        inputs.noticeAbove = plan->underNotice;
        inputs.isSelected = in.selectedIds.contains(plan->message().id);
        inputs.selectionMode = in.selectionMode;
        inputs.showInlineReactions = in.inlineReactionsId && *in.inlineReactionsId == plan->message().id;
        inputs.isStarred = in.starredIds.contains(plan->message().id);
        inputs.isQueuedForAgent = in.queuedBehindAgentIds.contains(plan->message().id);
        inputs.isHighlighted = in.jumpTargetId && *in.jumpTargetId == plan->message().id;
        inputs.editing = _view._editTarget == plan->message().id;
        inputs.countsInRoom = !plan->message().roomId || *plan->message().roomId == in.room.id;
        if (plan->albumMembers && plan->albumMembers->size() > 1)
            inputs.albumMessages = *plan->albumMembers;
        inputs.repliedMessage = _view._replyParents->resolve(
            plan->message().replyToId, in.room, [this](const QString& id) -> const ChatMessage* {
                const std::optional<QString> key = _view.rowKeyOf(id);
                const TranscriptRow* replied = key ? rowOf(*key) : nullptr;
                return replied ? &replied->message() : nullptr;
            });
        return inputs;
    }
    int measureRow(QWidget* row, const QString&, int width) const override
    {
        return row->hasHeightForWidth() ? row->heightForWidth(width) : row->height();
    }
    int estimateHeight(const QString& key, int) const override
    {
        const TranscriptRow* row = rowOf(key);
        return estimateOf(row);
    }
    // The plan's own keys are answered by place: a room switch estimates every row.
    int estimateHeightAt(const QStringList& keys, qsizetype position, int width) const override
    {
        const PlannedRows& planned = _view._planned;
        if (keys.constData() != planned.keys.constData() || keys.size() != planned.keys.size())
            return estimateHeight(keys.at(position), width);
        const qsizetype row = position - (planned.keys.size() - planned.plan.rows.size());
        if (row < 0 || row >= planned.plan.rows.size())
            return estimateHeight(keys.at(position), width);
        const QString& key = planned.plan.rows[row].key;
        if (key.constData() != keys.at(position).constData() && key != keys.at(position))
            return estimateHeight(keys.at(position), width);
        return estimateOf(&planned.plan.rows[row]);
    }
    // The plan's own keys at once, straight from its rows.
    void estimateHeightsAt(const QStringList& keys, int width, std::vector<int>& out) const override
    {
        const PlannedRows& planned = _view._planned;
        const qsizetype offset = planned.keys.size() - planned.plan.rows.size();
        if (keys.constData() != planned.keys.constData() || keys.size() != planned.keys.size() || offset < 0) {
            KeyedListDelegate::estimateHeightsAt(keys, width, out);
            return;
        }
        for (qsizetype position = 0; position < offset; ++position)
            out.push_back(estimateHeight(keys.at(position), width));
        for (const TranscriptRow& row : planned.plan.rows)
            out.push_back(estimateOf(&row));
    }

    static QString heldAnchorKey() { return QStringLiteral("held-anchor"); }

private:
    static int estimateOf(const TranscriptRow* row) { return row && row->empty ? 0 : 48; }
    const TranscriptRow* rowOf(const QString& key) const
    {
        const auto it = _view._planned.rowIndexByKey.constFind(key);
        if (it == _view._planned.rowIndexByKey.constEnd())
            return nullptr;
        return &_view._planned.plan.rows[*it];
    }

    MessageListView& _view;
};

MessageListView::MessageListView(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(state), _context(std::make_shared<MessageBubbleContext>()),
      _folds(std::make_shared<TranscriptFolds>()), _fetches(std::make_unique<TranscriptFetches>(state))
{
    setObjectName(QStringLiteral("messageList"));
    // Rows bound again to texts they showed (scrolling back, a room opened again) skip shaping them.
    _context->textLayouts = std::make_shared<MessageTextLayouts>();
    _context->textLayouts->setAhead(std::make_shared<MessageTextLayouts>(MessageTextLayouts::kAheadCapacity));
    _context->textLines = std::make_shared<RowTextLines>();
    _context->markImages = std::make_shared<MessageMarkImages>();
    _context->retiredContents = std::make_shared<RetiredRowContents>();
    // A voice note plays on, or goes on saying it cannot, while its row is bound again.
    _context->audioPlaybacks = std::make_shared<AudioMessagePlaybacks>();
    _context->traceRender = [](const ChatMessage& message) { traceChatRenderOnce(message); };
    QPointer<MessageListView> self(this);
    _context->endEdit = [self](const QString& messageId) {
        if (self && self->_editTarget == messageId)
            self->endEdit();
    };
    QPointer<StateContainer> container(&state);
    ReplyParents::Sources parents;
    // Signed out a fetch fails, and is asked for again at a later drawing.
    parents.fetch = windowReplyParents(state);
    parents.cachedOf = [container](const QString& roomId) {
        return container ? container->read(messageCacheNotifierProvider).state().messagesByChatId.value(roomId)
                         : QList<ChatMessage>();
    };
    parents.redraw = [self] {
        if (self)
            self->redrawLiveRows();
    };
    _replyParents = std::make_unique<ReplyParents>(std::move(parents));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* stackHost = new QWidget(this);
    column->addWidget(stackHost, 1);
    _typingLine = new TypingIndicatorWidget(this);
    column->addWidget(_typingLine);
    _stack = new QStackedLayout(stackHost);
    _stack->setContentsMargins(0, 0, 0, 0);

    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("messageListRows"));
    _list->setFrameShape(QFrame::NoFrame);
    // The transcript stands on the chat canvas: painting its colour keeps the
    // viewport opaque, so a scroll moves the pixels instead of repainting every row.
    _list->setBackgroundFill([] { return chatCanvasColor(); });
    _list->setDelegate(std::make_unique<Delegate>(*this));
    _list->setStickToBottom(true);
    _stack->addWidget(_list);
    // Selection across rows and paging by keys, over the painted rows.
    TranscriptSelectionRows selectable;
    selectable.plainText = [this](const QString& key) { return plainTextOfRow(key); };
    selectable.selectedText = [](QWidget* row) {
        auto* bubble = qobject_cast<MessageBubble*>(row);
        if (!bubble)
            bubble = row->findChild<MessageBubble*>();
        const MessageContentView* content = bubble ? bubble->contentView() : nullptr;
        return content ? content->selectedText() : QString();
    };
    selectable.clearSelection = [](QWidget* row) {
        for (MessageBubble* bubble : row->findChildren<MessageBubble*>()) {
            if (MessageContentView* content = bubble->contentView())
                content->clearSelection();
        }
        if (auto* bubble = qobject_cast<MessageBubble*>(row)) {
            if (MessageContentView* content = bubble->contentView())
                content->clearSelection();
        }
    };
    selectable.copy = [](const QString& text) { return copyTextToClipboard(text); };
    _selection = new TranscriptSelectionArea(_list, std::move(selectable));

    _skeleton = new MessageListSkeleton(this);
    _stack->addWidget(_skeleton);

    _loadingBadge = new QLabel(QStringLiteral("…"), this);
    _loadingBadge->setObjectName(QStringLiteral("messageListLoadingOlder"));
    _loadingBadge->hide();

    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScrolled(); });
    // Whole rows of our own decide when to follow; the list only keeps an exact bottom.
    _list->setStickToBottom(true);
    setUpFolds();
    setUpDecisions();
    watchThreadRows();
}

void MessageListView::prepareRows(int part, int parts)
{
    if (parts <= 0)
        return;
    // The list is not laid out before its first room: the window's height bounds a screenful.
    const int height = std::max(_list->viewport()->height(), window()->height()) + _list->overscan();
    const int rows = (height + kListPreparedRowHeight - 1) / kListPreparedRowHeight;
    _preparingRows = true;
    _list->prepareSpareRows(QStringLiteral("bubble"), rows * std::clamp(part, 0, parts) / parts);
    _preparingRows = false;
}

std::optional<MessageListView::AheadPlan> MessageListView::aheadPlanOf(const QString& roomId) const
{
    if (roomId.isEmpty() || roomId == _roomId)
        return std::nullopt;
    // Before the list was ever laid out it has no width to go by.
    const QWidget* viewport = _list->viewport();
    if (viewport->width() < kAssumedRowHeight || !viewport->testAttribute(Qt::WA_Resized))
        return std::nullopt;
    AheadPlan plan;
    plan.cached = _state.read(messageCacheNotifierProvider).state().messagesByChatId.value(roomId);
    if (plan.cached.isEmpty())
        return std::nullopt;
    // The rows' width: the list shows its bar at once for a room of more than two screens of rows.
    plan.height = std::max(viewport->height(), kAssumedRowHeight);
    const QScrollBar* bar = _list->verticalScrollBar();
    const int barWidth = bar->sizeHint().width();
    const int bare = viewport->width() + (bar->isVisibleTo(_list) ? barWidth : 0);
    plan.width = qint64(plan.cached.size()) * kAssumedRowHeight > 2 * plan.height ? bare - barWidth : bare;
    plan.windowWidth = windowViewportWidth(this);
    const ChatMessage* last = nullptr;
    for (const ChatMessage& message : plan.cached)
        if (!last || last->createdAt < message.createdAt)
            last = &message;
    plan.stamp = last->id + u'|' + last->content.left(32) + u'|' + QString::number(plan.cached.size()) + u'|'
        + QString::number(plan.width) + u'|' + QString::number(plan.windowWidth);
    const auto done = _aheadDone.constFind(roomId);
    if (done != _aheadDone.constEnd() && *done == plan.stamp)
        return std::nullopt;
    return plan;
}

bool MessageListView::needsLayOutAhead(const QString& roomId) const
{
    return aheadPlanOf(roomId).has_value();
}

bool MessageListView::layOutAhead(const QString& roomId)
{
    std::optional<AheadPlan> plan = aheadPlanOf(roomId);
    if (!plan)
        return false;
    QWidget* viewport = _list->viewport();
    const int width = plan->width;
    const int height = plan->height;
    const double windowWidth = plan->windowWidth;
    const QString stamp = plan->stamp;
    // The newest first, whatever order the cache keeps them in.
    QList<const ChatMessage*> newest;
    newest.reserve(plan->cached.size());
    for (const ChatMessage& message : std::as_const(plan->cached))
        newest.append(&message);
    std::stable_sort(newest.begin(), newest.end(),
                     [](const ChatMessage* a, const ChatMessage* b) { return b->createdAt < a->createdAt; });
    if (!_aheadRow) {
        _aheadContext = std::make_shared<MessageBubbleContext>();
        _aheadRow = std::make_unique<MessageBubble>(_aheadContext);
    }
    // The transcript's context as the room's rows will read it, laying out into the layouts
    // made ahead and telling nothing (no render traces, no retired contents to wait for).
    MessageBubbleContext& context = *_aheadContext;
    context = *_context;
    context.textLayouts = _context->textLayouts->ahead();
    context.traceRender = nullptr;
    context.retiredContents = nullptr;
    context.tickOf = nullptr;
    // Nor fetches: a link's preview, a picture or a poll is read when its room opens.
    context.media = {};
    context.mediaCalls = {};
    context.previews = nullptr;
    // Before the first room the transcript has not heard who the viewer is: own texts look apart.
    if (!context.viewerId)
        context.viewerId = _state.read(chatViewerIdProvider).state();
    if (_state.contains(chatProvider))
        context.participants = ChatNotifier::of(_state).state().getParticipantsForChat(roomId);
    _aheadRow->setLayoutWidth(windowWidth);
    // A run's head shows its time beside the sender: shaped here as its row measures it (in the
    // font a painter on a row holds), the row and its meta line's paint find it shaped.
    const QFont timeFont(chatRowFont(12).resolve(QFont(viewport->font(), viewport)), viewport);
    // As many texts as a screenful of rows shows.
    constexpr int kMostRows = 40;
    int filled = 0;
    int rows = 0;
    for (const ChatMessage* message : std::as_const(newest)) {
        if (filled >= height || ++rows > kMostRows)
            break;
        // Only texts: media rows would fetch what they show, a pending send would start its clock.
        if (message->messageType != MessageType::text || message->isDeleted || message->status == MessageStatus::pending
            || message->status == MessageStatus::failed) {
            filled += kAssumedRowHeight;
            continue;
        }
        MessageBubbleInputs inputs;
        inputs.message = *message;
        _aheadRow->bind(std::move(inputs));
        filled += _aheadRow->heightForWidth(width);
        if (context.textLines)
            context.textLines->advance(timeFont, viewport->logicalDpiY(), messageTimeOfDay(message->createdAt));
    }
    if (_aheadDone.size() >= MessageTextLayouts::kAheadCapacity)
        _aheadDone.clear();
    _aheadDone.insert(roomId, stamp);
    return true;
}

MessageListView::~MessageListView()
{
    _alive.invalidate();
    // Put-aside contents hold what the rows' contents hold (media, playbacks): they go
    // while all of that still stands, not with the last row.
    _context->retiredContents->release();
}

void MessageListView::setFirstReplyRetry(std::function<void(const ChatMessage&)> retry)
{
    _firstReplyRetry = std::move(retry);
    takeRowHandlers();
}

void MessageListView::takeRowHandlers()
{
    _rowHandlers = _in.rowHandlers;
    // Rows and call rows toggle reactions through the list unless the owner handles them.
    if (!_rowHandlers.onReaction) {
        QPointer<MessageListView> self(this);
        _rowHandlers.onReaction = [self](const ChatMessage& message, const QString& emoji) {
            if (self)
                self->handleReaction(message, emoji);
        };
    }
    if (!_rowHandlers.onRetryFirstReply)
        _rowHandlers.onRetryFirstReply = _firstReplyRetry;
    MessageBubbleOffers& offers = _context->offers;
    offers.reply = bool(_rowHandlers.onReply);
    offers.openQuoted = bool(_rowHandlers.onOpenQuoted);
    offers.info = bool(_rowHandlers.onInfo);
    offers.longPressSelect = bool(_rowHandlers.onLongPressSelect);
    offers.toggleSelection = bool(_rowHandlers.onToggleSelection);
    offers.retryFirstReply = bool(_rowHandlers.onRetryFirstReply);
    offers.reaction = true;
}

void MessageListView::connectRow(MessageBubble* bubble)
{
    // The handlers are read when a row asks: a row outlives the inputs it was made under.
    const auto run = [this](auto member) {
        return [this, member](const auto&... args) {
            if (const auto& handler = _rowHandlers.*member)
                handler(args...);
        };
    };
    connect(bubble, &MessageBubble::replyRequested, this, run(&MessageRowHandlers::onReply));
    connect(bubble, &MessageBubble::quotedMessageOpened, this, run(&MessageRowHandlers::onOpenQuoted));
    connect(bubble, &MessageBubble::infoRequested, this, run(&MessageRowHandlers::onInfo));
    connect(bubble, &MessageBubble::longPressSelected, this, run(&MessageRowHandlers::onLongPressSelect));
    connect(bubble, &MessageBubble::selectionToggled, this, run(&MessageRowHandlers::onToggleSelection));
    connect(bubble, &MessageBubble::firstReplyRetryRequested, this, run(&MessageRowHandlers::onRetryFirstReply));
    connect(bubble, &MessageBubble::reactionToggled, this, run(&MessageRowHandlers::onReaction));
    connect(bubble, &MessageBubble::inlineReactionsDone, this, run(&MessageRowHandlers::onInlineReactionsDone));
}

void MessageListView::setInputs(MessageListInputs inputs)
{
    _selectableCount = -1;
    const bool roomChanged = inputs.room.id != _roomId;
    const bool lastSeenArrived = inputs.lastSeenMessageId && !_in.lastSeenMessageId;
    const int oldLength = roomChanged ? 0 : int(_in.messages.size());
    _in = std::move(inputs);
    if (roomChanged) {
        _roomId = _in.room.id;
        _initialScrollDone = false;
        _initialScrollBusy = false;
        _lastLength = 0;
        _fetches->roomOpened(_in.room);
        watchTyping();
    }
    const int n = int(_in.messages.size());
    const bool group = _in.groupChat || _in.room.type == ChatRoomType::group || _in.room.type == ChatRoomType::task;
    if (roomChanged || n != oldLength) {
        _reachedStart = false;
        _fetches->askReceipts(_in.room, _in.messages, _in.currentUserId, group);
    }
    _fetches->watchGroupStatuses(_in.room, _in.messages, group);
    if (_context->viewerId != _in.currentUserId || _context->currentUserName != _in.currentUserName
        || _context->isGroupChat != group || _context->participants != _in.participants
        || _context->reactionsReadOnly != _in.reactionsReadOnly
        || _context->inEmbedRoom != (_in.room.type == ChatRoomType::embed))
        ++_bindEpoch;
    _context->viewerId = _in.currentUserId;
    _context->currentUserName = _in.currentUserName;
    _context->isGroupChat = group;
    _context->participants = _in.participants;
    _context->callbacks = _in.callbacks;
    _context->reactionsReadOnly = _in.reactionsReadOnly;
    _context->inEmbedRoom = _in.room.type == ChatRoomType::embed;
    // Reward chips show only while the feature policy allows knowledge rewards.
    const bool rewards = _state.read(featurePolicyDecisionProvider(AppFeature::knowledgeRewards)).state().available;
    if (_context->knowledgeRewardsShown != rewards)
        ++_bindEpoch;
    _context->knowledgeRewardsShown = rewards;
    takeRowHandlers();
    rebuildPlan();
    syncDetailsSwitch();
    refreshTyping();
    if (roomChanged)
        deferPastFirstFrame();
    if (_in.messages.isEmpty() && !_in.heldAnchor) {
        refreshEmpty();
        return;
    }
    _stack->setCurrentWidget(_list);
    const QStringList wereLive = _list->liveKeys();
    // Without a held anchor the rows' index is the list's own: it need not make another.
    if (_in.heldAnchor)
        _list->setKeys(_planned.keys);
    else
        _list->setKeys(_planned.keys, _planned.rowIndexByKey);
    // Rows that stayed live are bound again: their message, divider or separator may have changed.
    // Rows setKeys just brought in were bound with the new inputs already.
    QStringList stayed;
    for (const QString& key : _list->liveKeys())
        if (wereLive.contains(key))
            stayed.append(key);
    _list->keysChanged(stayed);

    const AliveGuard alive = _alive.guard();
    const bool firstRows = !_everPositioned;
    if (!_initialScrollDone && n > 0 && (firstRows || lastSeenArrived || _in.unreadCount > 0)) {
        if (!_initialScrollBusy || lastSeenArrived) {
            // Rows settle their heights first; a known read position needs less of a wait.
            _initialScrollBusy = true;
            const int waitMs = _in.lastSeenMessageId ? kInitialWaitWithReadMs : kInitialWaitMs;
            const QString roomId = _roomId;
            QTimer::singleShot(waitMs, this, [this, alive, roomId] {
                if (!alive.isAlive() || _roomId != roomId || _initialScrollDone)
                    return;
                _initialScrollBusy = false;
                scrollToInitialPosition();
            });
        }
    } else if (!_initialScrollDone && n > 0) {
        // A room opened without unread rows starts at the newest end (its saved offset may follow).
        _initialScrollDone = true;
        scrollToNewest(false);
    } else if (n > _lastLength && _nearBottom && _initialScrollDone && !_initialScrollBusy) {
        QTimer::singleShot(0, this, [this, alive] {
            if (alive.isAlive() && !_initialScrollBusy)
                scrollToNewest(true);
        });
    }
    _lastLength = n;
    // A page whose loaded rows are all hidden asks for the next one by itself, once per length.
    if (n > 0 && n != _lastAutoPageLength && _planned.plan.drawnIds.isEmpty()) {
        _lastAutoPageLength = n;
        QTimer::singleShot(0, this, [this, alive] {
            if (alive.isAlive())
                maybeLoadOlder(true);
        });
    }
}

void MessageListView::deferPastFirstFrame()
{
    // A room's first frame builds only the rows on screen; the margin past them, and
    // dropping the rows' old contents and the text layouts of the rooms left, follow once
    // that frame is painted.
    // The viewport is told of its paint before its rows are painted, so they wait one
    // more turn: what was queued behind the frame goes first. A scroll before then
    // builds the rows it needs itself.
    if (!_heldOverscan && _list->overscan() > 0) {
        _heldOverscan = _list->overscan();
        _list->setOverscan(0);
    }
    // The contents the switch's rows replace go after the frame too.
    _context->retiredContents->hold();
    const int generation = ++_firstFrameGeneration;
    const int layoutsBefore = _context->textLayouts->size();
    QPointer<MessageListView> self(this);
    runAfterNextPaint(_list->viewport(), [self, generation, layoutsBefore] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, layoutsBefore] {
                if (self && generation == self->_firstFrameGeneration)
                    self->afterFirstFrame(layoutsBefore);
            },
            Qt::QueuedConnection);
    });
}

void MessageListView::afterFirstFrame(int layoutsBefore)
{
    _context->retiredContents->release();
    // What the new room laid out since the switch is the newest; the rooms left keep
    // as many layouts as before.
    MessageTextLayouts& layouts = *_context->textLayouts;
    const int added = std::max(0, layouts.size() - layoutsBefore);
    layouts.trimTo(MessageTextLayouts::kKeptAcrossRooms + added);
    if (const std::optional<int> margin = std::exchange(_heldOverscan, std::nullopt))
        _list->setOverscan(*margin);
}

void MessageListView::watchTyping()
{
    _typingWatch = std::make_unique<QObject>();
    if (_roomId.isEmpty())
        return;
    listen(_state.read(typingUsersProvider(_roomId)), _typingWatch.get(), [this](const QStringList&) {
        refreshTyping();
    });
    listen(_state.read(pendingAgentTurnsForRoomProvider(_roomId)), _typingWatch.get(),
           [this](const QList<PendingAgentTurn>&) { refreshTyping(); });
}

void MessageListView::refreshTyping()
{
    QStringList ids;
    if (!_roomId.isEmpty())
        ids = _state.read(typingUsersProvider(_roomId)).state();
    const QStringList names =
        ids.isEmpty() ? QStringList() : typingDisplayNames(ids, _in.participants, _context->liveNameOf);
    // The agents the room waits for read as its typing line.
    std::optional<QString> agents;
    if (!_roomId.isEmpty()) {
        agents = pendingAgentTurnIndicatorLabel(_state.read(pendingAgentTurnsForRoomProvider(_roomId)).state(),
                                                _in.messages, _state.read(agentNameForViewerProvider).state().viewer,
                                                windowClock(_state).now());
    }
    _typingLine->setLine(names, agents);
}

void MessageListView::scrollToInitialPosition()
{
    if (_in.messages.isEmpty())
        return;
    _initialScrollDone = true;
    _everPositioned = true;
    const InitialScroll where =
        initialScrollOf(_in.messages, _in.currentUserId, _in.lastSeenMessageId, _in.unreadCount);
    const QString key = where.kind == InitialScroll::Kind::newest ? QString() : _planned.plan.rows[where.position].key;
    if (key.isEmpty()) {
        scrollToNewest(false);
        return;
    }
    _list->scrollToKey(key, where.kind == InitialScroll::Kind::centre ? KeyedList::ScrollAlignment::Center
                                                                      : KeyedList::ScrollAlignment::Top);
    onScrolled();
}

void MessageListView::scrollToNewest(bool animated)
{
    QScrollBar* bar = _list->verticalScrollBar();
    _everPositioned = true;
    if (!animated) {
        _list->scrollToBottom();
        return;
    }
    stopFollowing();
    auto* slide = new QVariantAnimation(this);
    _slide = slide;
    slide->setDuration(kFollowMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(bar->value());
    slide->setEndValue(bar->maximum());
    QPointer<KeyedList> list = _list;
    connect(slide, &QVariantAnimation::valueChanged, this, [list](const QVariant& value) {
        if (list)
            list->verticalScrollBar()->setValue(value.toInt());
    });
    connect(slide, &QVariantAnimation::finished, this, [list] {
        if (list)
            list->scrollToBottom(); // rows measured during the slide may have grown the end
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

bool MessageListView::PlannedRows::sameBasisAs(const PlannedRows& other) const
{
    auto sameList = [](const QList<ChatMessage>& a, const QList<ChatMessage>& b) {
        return a.size() == b.size() && a.constData() == b.constData();
    };
    return planned && other.planned && sameList(messages, other.messages) && sameList(allMessages, other.allMessages)
        && userId == other.userId && heldAnchorId == other.heldAnchorId && heldAnchorTime == other.heldAnchorTime
        && today == other.today && zoneId == other.zoneId && detailsShown == other.detailsShown
        && releaseCards == other.releaseCards && threadRowsDrawn == other.threadRowsDrawn;
}

bool MessageListView::PlannedRows::threadRowsStandFor(const QList<ChatMessage>& list, const ChatRoom& room,
                                                     quint64 epoch) const
{
    return planned && threadInputsEpoch == epoch && messages.size() == list.size()
        && messages.constData() == list.constData() && threadRoom == room;
}

void MessageListView::rebuildPlan()
{
    PlannedRows basis;
    basis.messages = _in.messages;
    basis.allMessages = _in.allMessages.isEmpty() ? _in.messages : _in.allMessages;
    basis.userId = _in.currentUserId;
    if (_in.heldAnchor) {
        basis.heldAnchorId = _in.heldAnchor->id;
        basis.heldAnchorTime = _in.heldAnchor->createdAt;
    }
    const QDateTime now = QDateTime::currentDateTime();
    basis.today = now.date();
    basis.zoneId = now.timeZone().id();
    basis.detailsShown = _detailsShown;
    basis.releaseCards = releaseCardsShown(_state);
    // Which messages carry a thread row shapes the runs, so it is part of what a plan stands on.
    if (_planned.threadRowsStandFor(_in.messages, _in.room, _threadInputsEpoch))
        _threadRowsDrawn = _planned.threadRowsDrawn;
    else if (_previousPlanned.threadRowsStandFor(_in.messages, _in.room, _threadInputsEpoch))
        _threadRowsDrawn = _previousPlanned.threadRowsDrawn;
    else
        computeThreadRowsDrawn();
    basis.threadRowsDrawn = _threadRowsDrawn;
    basis.threadInputsEpoch = _threadInputsEpoch;
    basis.threadRoom = _in.room;
    basis.planned = true;
    // The lists handed in again (a redraw, or a switch back to the room before): nothing to plan.
    if (_planned.sameBasisAs(basis)) {
        placeUnreadDivider();
        return;
    }
    if (_previousPlanned.sameBasisAs(basis)) {
        std::swap(_planned, _previousPlanned);
        placeUnreadDivider();
        return;
    }
    TranscriptPlanInputs plan;
    plan.messages = basis.messages;
    plan.allMessages = basis.allMessages;
    plan.userId = basis.userId;
    plan.unreadAnchorId = _in.unreadAnchorId;
    plan.heldAnchorTime = basis.heldAnchorTime;
    plan.now = now;
    plan.detailsShown = _detailsShown;
    plan.foldedBehindCard = releaseFoldTest();
    plan.threadRowDrawn = [this](const ChatMessage& message) {
        return _threadRowsDrawn.value(message.id, ThreadRowDrawn::none);
    };
    basis.plan = planTranscript(plan);
    basis.unreadAnchorId = _in.unreadAnchorId;
    const QList<TranscriptRow>& rows = basis.plan.rows;
    basis.rowIndexByKey = std::move(basis.plan.rowIndexByKey);
    const bool uniqueKeys = basis.plan.uniqueKeys;
    if (_in.heldAnchor) {
        // A jump to a pending thread's source message lands on the held anchor, which stands above every row.
        basis.keys.reserve(rows.size() + 1);
        basis.keyByIdApart.insert(_in.heldAnchor->id, Delegate::heldAnchorKey());
        basis.keys.append(Delegate::heldAnchorKey());
        // Most rows are keyed by their id: only the others are listed by id (a later row of an id wins).
        for (int i = 0; i < rows.size(); ++i) {
            const QString& id = rows[i].message().id;
            if (rows[i].key != id)
                basis.keyByIdApart.insert(id, rows[i].key);
            else if (!basis.keyByIdApart.isEmpty())
                basis.keyByIdApart.remove(id);
            basis.keys.append(rows[i].key);
        }
    } else {
        basis.keys = basis.plan.keys;
        if (uniqueKeys) {
            // Only rows keyed apart from their id are listed by id; a later row keyed by that id takes it back.
            const QList<int>& apart = basis.plan.rowsKeyedApart;
            for (const int i : apart)
                basis.keyByIdApart.insert(rows[i].message().id, rows[i].key);
            QSet<QString> seen;
            for (auto it = apart.crbegin(); it != apart.crend(); ++it) {
                const QString& id = rows[*it].message().id;
                if (seen.contains(id))
                    continue;
                seen.insert(id);
                const int later = basis.rowIndexByKey.value(id, -1);
                if (later > *it && rows[later].message().id == id)
                    basis.keyByIdApart.remove(id);
            }
        }
    }
    if (!uniqueKeys) {
        // A key used twice: the row of an id can no longer be told from its key, so list every id.
        basis.keyByIdApart.clear();
        if (_in.heldAnchor)
            basis.keyByIdApart.insert(_in.heldAnchor->id, Delegate::heldAnchorKey());
        for (const TranscriptRow& row : rows)
            basis.keyByIdApart.insert(row.message().id, row.key);
        basis.everyIdListed = true;
    }
    // The plan two rooms back (with the last hold on its rows, often) is freed off this thread.
    if (_previousPlanned.plan.rows.size() >= kListFreeOnPoolRows)
        destroyOnPool(std::exchange(_previousPlanned, PlannedRows()));
    _previousPlanned = std::move(_planned);
    _planned = std::move(basis);
}

void MessageListView::placeUnreadDivider()
{
    if (_planned.unreadAnchorId == _in.unreadAnchorId)
        return;
    _planned.unreadAnchorId = _in.unreadAnchorId;
    TranscriptPlan& plan = _planned.plan;
    auto mark = [this, &plan](const std::optional<QString>& messageId, bool on) {
        if (!messageId)
            return;
        const std::optional<QString> key = _planned.keyOf(*messageId);
        if (!key)
            return;
        const auto at = _planned.rowIndexByKey.constFind(*key);
        if (at == _planned.rowIndexByKey.constEnd())
            return;
        TranscriptRow& row = plan.rows[*at];
        row.unreadDivider = on && !row.empty;
    };
    mark(plan.dividerRowId, false);
    plan.dividerRowId =
        renderedUnreadAnchorId(_planned.allMessages, _in.unreadAnchorId, _planned.userId, plan.drawnIds);
    mark(plan.dividerRowId, true);
}

void MessageListView::refreshEmpty()
{
    if (_in.loadState != ChatLoadState::loadedEmpty) {
        _stack->setCurrentWidget(_skeleton);
        return;
    }
    if (_empty) {
        _stack->removeWidget(_empty);
        _empty->deleteLater();
    }
    const bool online = _state.read(isOnlineProvider).state();
    const AppTokens& tokens = currentTokens();
    const QColor ink = tokens.color(ColorRole::TextSecondary);
    _empty = new QWidget(this);
    _empty->setObjectName(QStringLiteral("messageListEmpty"));
    auto* column = new QVBoxLayout(_empty);
    column->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    auto* title = new QLabel(online ? QStringLiteral("No messages yet") : QStringLiteral("You're offline"), _empty);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(AppleTypography::role(600, 16).toFont());
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, ink);
    title->setPalette(palette);
    column->addWidget(title);
    column->addSpacing(8);
    auto* line = new QLabel(online ? QStringLiteral("Start the conversation by sending a message")
                                   : QStringLiteral("Messages you have already seen stay available. The rest "
                                                    "arrive when you reconnect."),
                            _empty);
    line->setObjectName(QStringLiteral("emptyLine"));
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    palette.setColor(QPalette::WindowText, withOpacity(ink, 0.7));
    line->setPalette(palette);
    column->addWidget(line);
    if (online && _in.room.taskId && !_in.room.taskId->isEmpty()) {
        column->addSpacing(16);
        auto* open = new AppButton(QStringLiteral("Open the task"), _empty);
        open->setObjectName(QStringLiteral("empty-open-task"));
        open->setVariant(AppButtonVariant::outline);
        open->setSize(AppButtonSize::sm);
        QPointer<StateContainer> state(&_state);
        const QString taskId = *_in.room.taskId;
        connect(open, &AppInteraction::tapped, this, [this, state, taskId] {
            if (!state)
                return;
            TaskLinkHooks& hooks = state->read(taskLinkHooksProvider).hooks();
            if (hooks.openTaskFromChat)
                hooks.openTaskFromChat(this, taskId);
        });
        column->addWidget(open, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    _stack->addWidget(_empty);
    _stack->setCurrentWidget(_empty);
}

QString MessageListView::showing() const
{
    if (_stack->currentWidget() == _list)
        return QStringLiteral("list");
    return _stack->currentWidget() == _skeleton ? QStringLiteral("skeleton") : QStringLiteral("empty");
}

int MessageListView::offsetFromNewest() const
{
    const QScrollBar* bar = _list->verticalScrollBar();
    return std::max(0, bar->maximum() - bar->value());
}

void MessageListView::stopFollowing()
{
    if (_slide)
        _slide->stop();
}

void MessageListView::setOffsetFromNewest(int offset)
{
    stopFollowing();
    QScrollBar* bar = _list->verticalScrollBar();
    bar->setValue(std::max(0, bar->maximum() - offset));
    _initialScrollDone = true;
}

std::optional<QString> MessageListView::PlannedRows::keyOf(const QString& messageId) const
{
    if (const auto apart = keyByIdApart.constFind(messageId); apart != keyByIdApart.constEnd())
        return *apart;
    if (everyIdListed)
        return std::nullopt;
    // Otherwise the row keyed by the id itself, when it is that message's.
    const auto at = rowIndexByKey.constFind(messageId);
    if (at == rowIndexByKey.constEnd() || plan.rows[*at].message().id != messageId)
        return std::nullopt;
    return messageId;
}

std::optional<QString> MessageListView::rowKeyOf(const QString& messageId) const
{
    return _planned.keyOf(messageId);
}

bool MessageListView::belowView(const QString& messageId) const
{
    if (_stack->currentWidget() != _list)
        return false;
    const std::optional<QString> key = rowKeyOf(messageId);
    if (!key)
        return false;
    const QRect rect = _list->rowRect(*key);
    return !rect.isNull() && rect.top() >= _list->viewport()->height();
}

bool MessageListView::scrollToMessage(const QString& messageId)
{
    const std::optional<QString> key = rowKeyOf(messageId);
    if (!key)
        return false;
    stopFollowing();
    _list->scrollToKey(*key, KeyedList::ScrollAlignment::Center);
    return true;
}

void MessageListView::setActivityDetailsShown(bool shown)
{
    if (_detailsShown == shown)
        return;
    _detailsShown = shown;
    setInputs(_in);
}

void MessageListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize hint = _loadingBadge->sizeHint();
    _loadingBadge->setGeometry((width() - hint.width()) / 2, 6, hint.width(), hint.height());
    placeDetailsSwitch();
}

void MessageListView::onScrolled()
{
    if (_stack->currentWidget() != _list)
        return;
    const int offset = offsetFromNewest();
    _nearBottom = offset <= kFollowDistance;
    if (_list->verticalScrollBar()->value() <= kPageOlderDistance)
        maybeLoadOlder(false);
    if (_in.onScrollState) {
        const int n = int(_in.messages.size());
        const int position = n == 0 ? 0 : std::clamp(int(std::lround(offset / double(kAssumedRowHeight))), 0, n - 1);
        _in.onScrollState(_nearBottom, position);
    }
}

void MessageListView::maybeLoadOlder(bool hiddenRows)
{
    if (_loadingOlder || _reachedStart || !_in.onLoadOlder)
        return;
    if (!hiddenRows && _stack->currentWidget() != _list)
        return;
    spawn(loadOlderPage(), "transcript older page");
}

QCoro::Task<void> MessageListView::loadOlderPage()
{
    const AliveGuard alive = _alive.guard();
    auto load = _in.onLoadOlder;
    _loadingOlder = true;
    _loadingBadge->show();
    _loadingBadge->raise();
    std::optional<bool> more;
    bool failed = false;
    try {
        more = co_await load();
    } catch (const std::exception&) {
        failed = true; // a failed page leaves paging on for the next scroll
    }
    if (!alive.isAlive())
        co_return;
    _loadingOlder = false;
    _loadingBadge->hide();
    if (!failed && more != true)
        _reachedStart = true;
}

QString MessageListView::plainTextOfRow(const QString& key) const
{
    // Indexed once per drawing of the inputs.
    if (_selectableCount != _in.messages.size()) {
        _selectableCount = _in.messages.size();
        _selectableAt.clear();
        for (qsizetype i = 0; i < _in.messages.size(); ++i)
            _selectableAt.insert(transcriptRowKey(_in.messages[i]), i);
    }
    const qsizetype at = _selectableAt.value(key, -1);
    return at < 0 ? QString() : _in.messages[at].content;
}

} // namespace tolvik
