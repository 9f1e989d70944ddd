#include "widgets/calls/call_row.h"

#include "core/text/display_names.h"
#include "models/chat/agents/call_facts.h"
#include "utils/format/clock_format.h"
#include "utils/format/locale_format.h"
#include "widgets/chat/actions/message_reaction_chips.h"
#include "widgets/common/entity_hover_preview.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/motion/gesture.h"
#include "widgets/chat/threads/thread_row_view.h"
#include "widgets/ui/controls/small_button.h"

#include <QHBoxLayout>

#include <QVBoxLayout>

namespace tolvik {

namespace {

QString callRowName(const CallRowInputs& in, const QString& personId)
{
    for (const ChatParticipant& participant : in.participants) {
        if (participant.id == personId && !participant.name.trimmed().isEmpty())
            return participant.name.trimmed();
    }
    if (personId == in.message.senderId)
        return in.message.senderName.trimmed();
    return QString();
}

std::optional<QString> callRowFirstName(const CallRowInputs& in, const QString& personId)
{
    const QString first = firstNameOf(callRowName(in, personId));
    if (first.isEmpty())
        return std::nullopt;
    return first;
}

// The names of the faces of `ids`: a first name, "You" for the viewer without one; an id with
// neither is left out (so the placeholders of a seeded card never show).
QString callRowFaces(const CallRowInputs& in, const QStringList& ids)
{
    QStringList names;
    for (const QString& id : ids) {
        std::optional<QString> name = callRowFirstName(in, id);
        if (!name && in.viewerId && id == *in.viewerId)
            name = QStringLiteral("You");
        if (name && !names.contains(*name))
            names.append(*name);
    }
    return names.join(QStringLiteral(", "));
}

QString callRowAppLabel(const CallFacts& facts)
{
    const QString app = facts.captureApp.value_or(QString());
    if (app == QLatin1String("in_person"))
        return QStringLiteral("In-person meeting");
    if (app.isEmpty() || app == QLatin1String("upload"))
        return QStringLiteral("Meeting");
    return app;
}

QString callRowTimeRange(const MeetingFacts& meeting)
{
    if (!meeting.scheduledStart)
        return QString();
    QString range = formatDate(*meeting.scheduledStart, QStringLiteral("jm"));
    if (meeting.scheduledEndAt)
        range += QStringLiteral(" - ") + formatDate(*meeting.scheduledEndAt, QStringLiteral("jm"));
    return range;
}

QString callRowScheduledLine(const CallRowInputs& in, const MeetingFacts& meeting)
{
    QStringList parts;
    const QString range = callRowTimeRange(meeting);
    if (!range.isEmpty())
        parts.append(range);
    if (meeting.externalLink) {
        if (const std::optional<QString> service = meetingServiceName(meeting.service))
            parts.append(*service);
    }
    QStringList people{meeting.organizerId};
    for (const QString& id : callFactsOf(in.message).inviteeIds) {
        if (!people.contains(id))
            people.append(id);
    }
    const QString faces = callRowFaces(in, people);
    QString line = parts.join(QStringLiteral(" · "));
    if (!faces.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral("  ")) + faces;
    return line;
}

QString callRowRingWord(CallRowState state)
{
    switch (state) {
    case CallRowState::ringing:
    case CallRowState::calling:
    case CallRowState::starting:
        return QStringLiteral("ringing");
    case CallRowState::live:
    case CallRowState::joined:
        return QStringLiteral("live");
    case CallRowState::writingNotes:
        return QStringLiteral("working");
    case CallRowState::notesReady:
        return QStringLiteral("done");
    default:
        return QStringLiteral("idle");
    }
}

QStringList callRowStatusLine(const CallRowInputs& in, const CallFacts& facts, CallRowState state,
                              const std::optional<CallLiveView>& live)
{
    const std::optional<QString> length = facts.durationSeconds && *facts.durationSeconds >= 1
        ? std::optional<QString>(formatCallLength(*facts.durationSeconds))
        : std::nullopt;
    const QString lengthOrNone = length.value_or(QStringLiteral("No answer"));
    const QString joinedFaces = callRowFaces(in, facts.joinedIds);
    const bool viewerIsCaller = in.viewerId && *in.viewerId == facts.callerId;
    switch (state) {
    case CallRowState::ringing: {
        const std::optional<QString> caller = callRowFirstName(in, facts.callerId);
        return {QStringLiteral("Ringing"), caller ? QStringLiteral("from ") + *caller : QString()};
    }
    case CallRowState::calling:
    case CallRowState::callingOthers:
        return {QStringLiteral("Calling"), callRowFaces(in, facts.inviteeIds)};
    case CallRowState::live:
    case CallRowState::joined: {
        QString label = QStringLiteral("Live");
        if (facts.source == QLatin1String("device"))
            label = QStringLiteral("Recording · ") + callRowAppLabel(facts);
        else if (state == CallRowState::joined && in.inThisCall)
            label = QStringLiteral("You're in");
        if (live && live->startedAt)
            label += QStringLiteral("  ") + formatClock(in.now.millisSince(*live->startedAt) / 1000);
        return {label, live ? callRowFaces(in, live->peopleIds) : QString()};
    }
    case CallRowState::writingNotes:
        return {lengthOrNone, joinedFaces};
    case CallRowState::notesReady: {
        const int draft = draftSpeakers(facts, in.now);
        return {draft > 0 ? speakersDraftLine(draft) : lengthOrNone, joinedFaces};
    }
    case CallRowState::ended: {
        QString first = lengthOrNone;
        const QString analysis = facts.analysisStatus.value_or(QString());
        if (analysis == QLatin1String("no_speech"))
            first += QStringLiteral(" · Not enough speech for notes");
        else if (analysis == QLatin1String("no_audio"))
            first += QStringLiteral(" · Nothing was heard");
        else if (analysis == QLatin1String("dead"))
            first += QStringLiteral(" · Couldn't make notes");
        return {first, joinedFaces};
    }
    case CallRowState::missed:
        if (!length)
            return {QStringLiteral("You missed this"), QStringLiteral("No answer")};
        return {QStringLiteral("You missed this"),
                joinedFaces.isEmpty() ? *length : *length + QStringLiteral("  ") + joinedFaces};
    case CallRowState::declined:
        return {QStringLiteral("Declined"),
                !viewerIsCaller ? QStringLiteral("by you")
                : callRowFaces(in, facts.inviteeIds).isEmpty()
                    ? QString()
                    : QStringLiteral("by ") + callRowFaces(in, facts.inviteeIds)};
    case CallRowState::cancelled:
        return {QStringLiteral("Cancelled"), formatDate(in.message.createdAt, QStringLiteral("jm"))};
    case CallRowState::upcoming:
        return {QStringLiteral("Upcoming"), facts.meeting ? callRowScheduledLine(in, *facts.meeting) : QString()};
    case CallRowState::starting:
        return {QStringLiteral("Starting"), facts.meeting ? callRowScheduledLine(in, *facts.meeting) : QString()};
    case CallRowState::notStarted:
        return {QStringLiteral("Not started"), facts.meeting ? callRowTimeRange(*facts.meeting) : QString()};
    case CallRowState::meetingCancelled:
        return {QStringLiteral("Cancelled")};
    }
    return {};
}

} // namespace

CallRowState callRowStateOf(const CallRowInputs& in)
{
    const CallFacts facts = callFactsOf(in.message);
    const std::optional<CallLiveView> live = in.live ? in.live->liveView(in.viewerId) : std::nullopt;
    const bool known = in.live ? in.live->stateKnown() : true;
    return callRowState(facts, in.inThisCall, live, known, in.now, in.viewerId.value_or(QString()));
}

ThreadRowInputs callRowThreadInputs(const CallRowInputs& in)
{
    const CallFacts facts = callFactsOf(in.message);
    const std::optional<CallLiveView> live = in.live ? in.live->liveView(in.viewerId) : std::nullopt;
    const CallRowState state = callRowStateOf(in);
    const bool viewerCalled = in.viewerId && *in.viewerId == facts.callerId;

    CallPeople people;
    people.viewerId = in.viewerId;
    people.callerName = callRowFirstName(in, facts.callerId);
    const ChatRoom* room = in.room ? &*in.room : nullptr;
    people.direct = room && room->type == ChatRoomType::direct;
    if (people.direct) {
        for (auto it = room->participantIds.crbegin(); it != room->participantIds.crend(); ++it) {
            if (!in.viewerId || *it != *in.viewerId) {
                people.otherName = callRowFirstName(in, *it);
                break;
            }
        }
        if (!people.otherName && !viewerCalled)
            people.otherName = people.callerName;
    }

    ThreadRowInputs row;
    row.kind = facts.meeting ? ThreadRowKind::meeting
        : state == CallRowState::missed ? ThreadRowKind::callMissed
                                        : ThreadRowKind::callEnded;
    row.title = callLineTitle(facts, state, people);
    row.ring = ThreadRowState{callRowRingWord(state)};
    if (state == CallRowState::writingNotes)
        row.chip = ThreadRowChip{QStringLiteral("Writing notes"), QStringLiteral("running")};
    else if (state == CallRowState::notesReady)
        row.chip = ThreadRowChip{QStringLiteral("Notes ready"), QStringLiteral("success")};
    row.meta = callRowStatusLine(in, facts, state, live);
    row.meta.removeAll(QString());
    row.roomId = room ? room->id : in.message.roomId.value_or(QString());
    row.opens = in.opens;
    row.viewportWidth = in.viewportWidth;
    row.key = QStringLiteral("call-row-") + in.message.id;
    if (!callRowMeetingDetailsId(in).isEmpty())
        row.linkLabel = QStringLiteral("Open meeting");
    return row;
}

QString callRowMeetingDetailsId(const CallRowInputs& in)
{
    const CallFacts facts = callFactsOf(in.message);
    return facts.meeting ? facts.meeting->scheduledCallId : QString();
}

QStringList callRowCallBackTargets(const CallRowInputs& in)
{
    const CallFacts facts = callFactsOf(in.message);
    const QString viewer = in.viewerId.value_or(QString());
    QStringList targets;
    if (in.room && in.room->type == ChatRoomType::direct) {
        QString other;
        for (auto it = in.room->participantIds.crbegin(); it != in.room->participantIds.crend(); ++it) {
            if (*it != viewer) {
                other = *it;
                break;
            }
        }
        targets.append(other.isEmpty() ? facts.callerId : other);
    } else if (!viewer.isEmpty() && facts.callerId == viewer) {
        targets = facts.inviteeIds;
    } else {
        targets.append(facts.callerId);
    }
    targets.removeAll(viewer);
    targets.removeAll(QString());
    return targets;
}

namespace {

CallRowControl callRowChosenControl(const CallRowInputs& in, const CallRowChoice& choice)
{
    const CallFacts facts = callFactsOf(in.message);
    const CallRowState state = callRowStateOf(in);
    const bool hasLiveView = in.live && in.live->liveView(in.viewerId);
    const auto button = [](CallRowActionKind kind, QString label, bool primary, bool busy) {
        CallRowControl control;
        control.kind = kind;
        control.label = busy ? QStringLiteral("Joining...") : std::move(label);
        control.primary = primary;
        control.busy = busy;
        return control;
    };
    const auto link = [](CallRowActionKind kind, QString label) {
        CallRowControl control;
        control.kind = kind;
        control.label = std::move(label);
        control.link = true;
        return control;
    };
    const bool device = facts.source == QLatin1String("device");
    if (device && (facts.notesDocumentId || facts.enhancedDocumentId)
        && (state == CallRowState::live || state == CallRowState::joined || state == CallRowState::writingNotes
            || state == CallRowState::notesReady || state == CallRowState::ended))
        return link(CallRowActionKind::notepad, QStringLiteral("Notepad"));
    switch (state) {
    case CallRowState::ringing: {
        if (!choice.ringsHere)
            return {};
        CallRowControl control = button(CallRowActionKind::answer, QStringLiteral("Join"), true, choice.answering);
        control.secondLabel = QStringLiteral("Decline");
        return control;
    }
    case CallRowState::live:
        if (device || choice.busyInCall)
            return {};
        if (facts.meeting || (hasLiveView && choice.groupRule))
            return button(CallRowActionKind::join, QStringLiteral("Join"), true, choice.joining);
        return {};
    case CallRowState::joined:
        if (choice.holdsThisCall)
            return button(CallRowActionKind::backToCall, QStringLiteral("Back to call"), true, false);
        if (!in.inThisCall && !choice.busyInCall)
            return button(CallRowActionKind::join, QStringLiteral("Join"), true, choice.joining);
        return {};
    case CallRowState::notesReady: {
        if (!facts.transcriptDocId)
            return {};
        const bool naming = facts.sessionPk && choice.captureAvailable;
        if (naming && draftSpeakers(facts, in.now) > 0)
            return link(CallRowActionKind::nameThem, QStringLiteral("Name them"));
        return link(CallRowActionKind::transcript, QStringLiteral("Transcript"));
    }
    case CallRowState::declined:
    case CallRowState::cancelled: {
        if (choice.busyInCall || hasLiveView || !in.room || callRowCallBackTargets(in).isEmpty())
            return {};
        CallRowControl control = button(CallRowActionKind::callBack, QStringLiteral("Call back"), false, false);
        control.busy = choice.callingBack;
        return control;
    }
    case CallRowState::upcoming:
    case CallRowState::starting: {
        if (!facts.meeting || facts.meeting->scheduledCallId.isEmpty())
            return {};
        const std::optional<QString> external = facts.meeting->externalLink ? facts.meeting->externalLink
                                                                            : choice.sharedMeetingLink;
        if (external) {
            const std::optional<QString> service = facts.meeting->externalLink ? facts.meeting->service
                                                                               : choice.sharedMeetingService;
            return button(CallRowActionKind::joinExternal, meetingJoinLabel(service), true, false);
        }
        if (choice.busyInCall)
            return {};
        const bool organizer = in.viewerId && *in.viewerId == facts.meeting->organizerId;
        return organizer ? button(CallRowActionKind::start, QStringLiteral("Start"), true, choice.joining)
                         : button(CallRowActionKind::join, QStringLiteral("Join"), true, choice.joining);
    }
    default:
        return {};
    }
}

} // namespace

CallRowControl callRowControl(const CallRowInputs& in, const CallRowChoice& choice)
{
    CallRowControl control = callRowChosenControl(in, choice);
    if (!choice.offered.contains(control.kind))
        return {};
    return control;
}

std::optional<QString> callRoomOf(const std::optional<ChatRoom>& room, const ChatMessage& message)
{
    if (room && !room->id.isEmpty())
        return room->id;
    if (message.roomId && !message.roomId->isEmpty())
        return message.roomId;
    return std::nullopt;
}

ChatRoom callPlaceholderRoom(const ChatMessage& message, const QString& sessionId, const QString& viewerId, Instant now)
{
    const CallFacts facts = callFactsOf(message);
    ChatRoom room;
    room.id = message.roomId && !message.roomId->isEmpty() ? *message.roomId : QStringLiteral("call_") + sessionId;
    room.type = ChatRoomType::group;
    room.isPrivate = true;
    room.visibility = RoomVisibility::private_;
    for (const QString& id : facts.inviteeIds + facts.joinedIds) {
        if (!room.participantIds.contains(id))
            room.participantIds.append(id);
    }
    room.allowAiAssistant = true;
    room.createdBy = viewerId;
    room.createdAt = now;
    room.updatedAt = now;
    room.inheritsMembership = true;
    return room;
}

std::optional<MeetingRowSummaryInputs> callRowMeetingSummaryOf(const CallRowInputs& inputs)
{
    const CallFacts facts = callFactsOf(inputs.message);
    if (!facts.meeting || !facts.meeting->scheduledStart)
        return std::nullopt;
    const MeetingFacts& meeting = *facts.meeting;
    MeetingRowSummaryInputs summary;
    summary.title = meeting.title;
    summary.start = *meeting.scheduledStart;
    summary.end = meeting.scheduledEndAt;
    const bool linked = meeting.externalLink || inputs.choice.sharedMeetingLink;
    if (linked)
        summary.service = meetingServiceName(meeting.externalLink ? meeting.service : inputs.choice.sharedMeetingService);
    if (inputs.viewerId && *inputs.viewerId == meeting.organizerId)
        summary.bouncedInvites = inputs.sharedMeetingBouncedInvites;
    return summary;
}

CallRow::CallRow(CallRowInputs inputs, QWidget* parent) : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("call-row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    build();
}

void CallRow::setInputs(CallRowInputs inputs)
{
    _inputs = std::move(inputs);
    // A tick of the clock or the same message bound again mostly draws what is shown: the row,
    // its control and its preview stay, only the reactions follow.
    if (_row && callRowStateOf(_inputs) == _shown && callRowControl(_inputs, _inputs.choice) == _control
        && callRowMeetingSummaryOf(_inputs).has_value() == (_preview != nullptr)
        && callRowMeetingDetailsId(_inputs) == _meetingId && sameThreadRowLook(callRowThreadInputs(_inputs), drawnLook())) {
        buildReactions();
        Q_EMIT built(_shown);
        return;
    }
    build();
}

ThreadRowInputs CallRow::drawnLook() const
{
    // The link's action is the card's own and follows its meeting id, compared apart.
    ThreadRowInputs drawn = _row->inputs();
    drawn.linkAction = nullptr;
    return drawn;
}

void CallRow::build()
{
    _shown = callRowStateOf(_inputs);
    _control = callRowControl(_inputs, _inputs.choice);
    QWidget* trailing = nullptr;
    if (_control.kind != CallRowActionKind::none) {
        trailing = new QWidget();
        auto* buttons = new QHBoxLayout(trailing);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(6);
        const SmallButtonTone tone = _control.link ? SmallButtonTone::ghost
            : _control.primary                     ? SmallButtonTone::primary
                                                   : SmallButtonTone::outline;
        auto* press = new SmallButton(_control.label, tone, trailing);
        press->setObjectName(QStringLiteral("call-row-action"));
        press->setLoading(_control.busy);
        press->setEnabled(!_control.busy);
        const CallRowActionKind kind = _control.kind;
        connect(press, &SmallButton::tapped, this, [this, kind] { Q_EMIT actionRequested(kind); });
        buttons->addWidget(press);
        if (!_control.secondLabel.isEmpty()) {
            auto* decline = new SmallButton(_control.secondLabel, SmallButtonTone::outline, trailing);
            decline->setObjectName(QStringLiteral("call-row-decline"));
            decline->setEnabled(!_control.busy);
            connect(decline, &SmallButton::tapped, this, [this] { Q_EMIT declineRequested(); });
            buttons->addWidget(decline);
        }
    }
    ThreadRowInputs look = callRowThreadInputs(_inputs);
    _meetingId = callRowMeetingDetailsId(_inputs);
    if (!_meetingId.isEmpty())
        look.linkAction = [this, id = _meetingId] { Q_EMIT meetingDetailsRequested(id); };
    auto* next = new ThreadRow(std::move(look), trailing, this);
    if (_row) {
        delete layout()->replaceWidget(_row, next);
        delete _row;
    } else {
        layout()->addWidget(next);
    }
    _row = next;
    _preview = nullptr;
    if (callRowMeetingSummaryOf(_inputs)) {
        // The builder reads the inputs of its moment: the card may have been drawn again since.
        _preview = new EntityHoverPreview(
            _row,
            [this](QWidget*) -> QWidget* {
                const std::optional<MeetingRowSummaryInputs> summary = callRowMeetingSummaryOf(_inputs);
                return summary ? new MeetingRowSummary(*summary) : nullptr;
            },
            EntityHoverPreview::Side::Below);
        _preview->setParent(_row);
        auto* press = new CoarseLongPress(_row);
        connect(press, &CoarseLongPress::longPressed, this, [this](QPointF) { showMeetingSummary(); });
    }
    buildReactions();
    Q_EMIT built(_shown);
}

void CallRow::showMeetingSummary()
{
    const std::optional<MeetingRowSummaryInputs> summary = callRowMeetingSummaryOf(_inputs);
    if (!summary)
        return;
    AdaptivePanelOptions options;
    options.followContentSize = true;
    openAdaptivePanel(
        this, [shown = *summary](PanelRoute&) -> QWidget* { return new MeetingRowSummary(shown); }, options);
}

void CallRow::buildReactions()
{
    if (_inputs.message.reactions.isEmpty()) {
        delete _reactions;
        _reactions = nullptr;
        return;
    }
    MessageReactionChips::Inputs chips;
    chips.reactions = _inputs.message.reactions;
    chips.toggleOffered = true;
    chips.viewerId = _inputs.viewerId;
    if (_reactions) {
        _reactions->setInputs(std::move(chips));
        return;
    }
    _reactions = new MessageReactionChips(std::move(chips), this);
    _reactions->setObjectName(QStringLiteral("call-row-reactions"));
    connect(_reactions, &MessageReactionChips::reactionToggled, this,
            [this](const QString& emoji) { Q_EMIT reactionToggled(_inputs.message, emoji); });
    layout()->addWidget(_reactions);
}

} // namespace tolvik
