#include "screens/meetings/meeting_details_panel.h"

#include "core/features/app_feature.h"
#include "core/meetings/schedule_meeting_logic.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/meetings/call_row_join.h"
#include "providers/meetings/meeting_invitations.h"
#include "providers/meetings/meeting_view_rules.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/meetings/meeting_attendees_binding.h"
#include "screens/meetings/schedule_panel.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/work/linked_column_item_actions.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {
namespace {

ThemedLabel* detailsText(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); }, parent);
    label->setWordWrap(true);
    return label;
}

AppButton* detailsButton(const QString& label, AppButtonVariant variant, const QString& key, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setObjectName(key);
    button->setVariant(variant);
    button->setSize(AppButtonSize::sm);
    return button;
}

// The 8-point status dot: the primary colour while the meeting runs.
class MeetingStatusDot final : public QWidget
{
public:
    explicit MeetingStatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setLit(bool lit)
    {
        _lit = lit;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_lit ? currentTokens().color(ColorRole::Accent) : currentTokens().colors.tertiaryLabel);
        painter.drawEllipse(rect());
    }

private:
    bool _lit = false;
};

// The meeting's invitation records as sent; an empty list when they do not read.
Json meetingInviteRecords(const ScheduledCall& meeting)
{
    if (!meeting.invites)
        return Json::array();
    Json list = Json::parse(meeting.invites->constData(), meeting.invites->constData() + meeting.invites->size(),
                            nullptr, false);
    return list.is_array() ? list : Json::array();
}

// Invitations asked of people ("request"), by address and by user id; a later one replaces an earlier.
QHash<QString, QString> meetingInviteStates(const ScheduledCall& meeting)
{
    QHash<QString, QString> states;
    const auto text = [](const Json& record, const char* key) {
        const auto found = record.find(key);
        return found != record.end() && found->is_string() ? found->get<QString>() : QString();
    };
    for (const Json& record : meetingInviteRecords(meeting)) {
        if (!record.is_object() || text(record, "method") != QLatin1String("request"))
            continue;
        const QString status = text(record, "status");
        if (const QString email = text(record, "email"); !email.isEmpty())
            states.insert(email.toLower(), status);
        if (const QString user = text(record, "user_id"); !user.isEmpty())
            states.insert(user, status);
    }
    return states;
}

// The same invitations as the list's records, keyed the same way.
QMap<QString, MeetingInvite> meetingRequestInvites(const ScheduledCall& meeting)
{
    QMap<QString, MeetingInvite> invites;
    const QList<MeetingInvite> all = MeetingInvite::listFromJson(meetingInviteRecords(meeting)).value_or(QList<MeetingInvite>());
    for (const MeetingInvite& invite : all) {
        if (invite.method != QLatin1String("request"))
            continue;
        if (!invite.email.isEmpty())
            invites.insert(invite.email.toLower(), invite);
        if (invite.userId && !invite.userId->isEmpty())
            invites.insert(*invite.userId, invite);
    }
    return invites;
}

QString inviteStateLabel(const QString& status)
{
    if (status == QLatin1String("accepted") || status == QLatin1String("yes"))
        return QStringLiteral("Accepted");
    if (status == QLatin1String("declined") || status == QLatin1String("no"))
        return QStringLiteral("Declined");
    if (status == QLatin1String("maybe") || status == QLatin1String("tentative"))
        return QStringLiteral("Maybe");
    if (status.isEmpty())
        return QString();
    return QStringLiteral("Invited");
}


} // namespace

QStringList speakersBeyondAttendees(const QStringList& speakers, const QStringList& knownNames)
{
    static const QRegularExpression unnamed(QStringLiteral("^Speaker [A-Z]+$"));
    QSet<QString> known;
    for (const QString& name : knownNames) {
        if (!name.trimmed().isEmpty())
            known.insert(name.trimmed().toLower());
    }
    QStringList beyond;
    for (const QString& speaker : speakers) {
        if (unnamed.match(speaker).hasMatch() || !known.contains(speaker.trimmed().toLower()))
            beyond.append(speaker);
    }
    return beyond;
}

MeetingDetailsPanel::MeetingDetailsPanel(StateContainer& state, MeetingDetailsInputs inputs, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _in(std::move(inputs))
{
    setObjectName(QStringLiteral("meetingDetailsPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _header = makeHeader();
    outer->addWidget(_header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    _title = detailsText(QString(), AppleTypography::headingStyle(), ColorRole::TextPrimary, content);
    _title->setObjectName(QStringLiteral("meetingDetailsTitle"));
    column->addWidget(_title);
    auto* timeRow = new QHBoxLayout();
    timeRow->setSpacing(8);
    _dot = new MeetingStatusDot(content);
    timeRow->addWidget(_dot, 0, Qt::AlignVCenter);
    _timeLine = detailsText(QString(), AppleTypography::bodySmStyle(), ColorRole::TextPrimary, content);
    _timeLine->setObjectName(QStringLiteral("meetingDetailsTime"));
    timeRow->addWidget(_timeLine, 1);
    column->addLayout(timeRow);
    _context = detailsText(QString(), AppleTypography::captionStyle(), ColorRole::TextSecondary, content);
    _context->setObjectName(QStringLiteral("meetingDetailsContext"));
    column->addWidget(_context);

    _actions = new QWidget(content);
    auto* actions = new QHBoxLayout(_actions);
    actions->setContentsMargins(0, 4, 0, 4);
    actions->setSpacing(6);
    _join = detailsButton(QStringLiteral("Join"), AppButtonVariant::primary, QStringLiteral("meeting-details-join"), _actions);
    _copy = detailsButton(QStringLiteral("Copy link"), AppButtonVariant::outline, QStringLiteral("meeting-details-copy"), _actions);
    _reschedule = detailsButton(QStringLiteral("Reschedule"), AppButtonVariant::outline,
                                QStringLiteral("meeting-details-reschedule"), _actions);
    _edit = detailsButton(QStringLiteral("Edit"), AppButtonVariant::outline, QStringLiteral("meeting-details-edit"), _actions);
    for (AppButton* button : {_join, _copy, _reschedule, _edit})
        actions->addWidget(button);
    actions->addStretch(1);
    connect(_join, &AppButton::tapped, this, [this] { spawn(join(), "meeting details join"); });
    connect(_copy, &AppButton::tapped, this, [this] { copyLink(); });
    connect(_reschedule, &AppButton::tapped, this, [this] { spawn(reschedule(), "meeting details reschedule"); });
    connect(_edit, &AppButton::tapped, this, [this] { edit(); });
    column->addWidget(_actions);

    _peopleHome = new QVBoxLayout();
    _peopleHome->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_peopleHome);

    _inviteSection = new QWidget(content);
    _inviteSection->setObjectName(QStringLiteral("meetingDetailsInvite"));
    auto* invite = new QVBoxLayout(_inviteSection);
    invite->setContentsMargins(0, 8, 0, 0);
    invite->setSpacing(6);
    invite->addWidget(detailsText(QStringLiteral("Invite by email"), AppleTypography::captionStyle(),
                                  ColorRole::TextSecondary, _inviteSection));
    auto* inviteRow = new QHBoxLayout();
    _email = new QLineEdit(_inviteSection);
    _email->setObjectName(QStringLiteral("meetingDetailsEmail"));
    _email->setPlaceholderText(QStringLiteral("name@example.com"));
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    inviteRow->addWidget(_email, 1);
    _send = detailsButton(QStringLiteral("Send"), AppButtonVariant::primary, QStringLiteral("meeting-details-send"),
                          _inviteSection);
    _send->setIcon(U'✉');
    inviteRow->addWidget(_send);
    invite->addLayout(inviteRow);
    invite->addWidget(detailsText(QStringLiteral("You can keep inviting after the meeting is created."),
                                  AppleTypography::captionStyle(), ColorRole::TextSecondary, _inviteSection));
    connect(_email, &QLineEdit::textChanged, this, [this] { refreshSend(); });
    connect(_email, &QLineEdit::returnPressed, this, [this] { spawn(sendEmailInvite(), "meeting details invite"); });
    connect(_send, &AppButton::tapped, this, [this] { spawn(sendEmailInvite(), "meeting details invite"); });
    column->addWidget(_inviteSection);
    if (_in.extras) {
        _in.extras->setParent(content);
        column->addWidget(_in.extras);
    }
    column->addStretch(1);

    _emailInvite = [scope = QPointer<StateContainer>(&state)](QString meetingId, QString address) -> QCoro::Task<void> {
        co_await emailMeetingInvitation(scope, std::move(meetingId), std::move(address));
    };
    _joinPorts = callRowJoinPortsOf(state).meeting;
    QPointer<MeetingDetailsPanel> self(this);
    _joinPorts.showSnackBar = [self](const QString& text) {
        if (self)
            self->notice(text, 4000);
    };

    listen(_state.read(meetingsProvider), this, [this](const MeetingsState&) { render(); });
    listen(_state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)), this,
           [this](const FeaturePolicyDecision&) { render(); });
    if (_state.contains(userCacheProvider))
        listen(_state.read(userCacheProvider), this, [this](const UserCacheState&) { render(); });
    render();
}

QWidget* MeetingDetailsPanel::makeHeader()
{
    PanelHeaderConfig header;
    header.title = QStringLiteral("Meeting details");
    const std::optional<LinkedColumnItemControls> item = LinkedColumnItemControls::maybeOf(this);
    _headerInItem = item.has_value();
    if (item) {
        // An item of the linked column: the column's way back and its actions, not a close of our own.
        header.leading = linkedColumnItemBack(*item);
        if (QWidget* openFull = linkedColumnItemOpenFull(*item))
            header.actions.append(openFull);
    } else {
        auto* close = new PanelCloseButton(QStringLiteral("Close meeting details"));
        close->setObjectName(QStringLiteral("meeting-details-close"));
        connect(close, &AppInteraction::tapped, this, [this] {
            if (_in.onClose)
                _in.onClose();
        });
        header.actions = {close};
    }
    return new PanelHeader(header, this);
}

void MeetingDetailsPanel::rebuildHeader()
{
    if (!_header)
        return;
    QWidget* next = makeHeader();
    delete layout()->replaceWidget(_header, next);
    _header->hide();
    _header->deleteLater();
    _header = next;
}

void MeetingDetailsPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Another item may hold other controls, so any move within items builds the header again.
    if (event->type() == QEvent::ParentChange && (_headerInItem || LinkedColumnItemControls::inItem(this)))
        rebuildHeader();
}

void MeetingDetailsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Controls set on an item after the panel moved in.
    if (LinkedColumnItemControls::inItem(this) != _headerInItem)
        rebuildHeader();
}

MeetingDetailsPanel::~MeetingDetailsPanel() = default;

ScheduledCall MeetingDetailsPanel::liveMeeting() const
{
    for (const ScheduledCall& upcoming : _state.read(meetingsProvider).state().upcoming) {
        if (upcoming.id == _in.meeting.id)
            return upcoming;
    }
    return _in.meeting;
}

QString MeetingDetailsPanel::titleText() const
{
    return _title->text();
}

QString MeetingDetailsPanel::timeLineText() const
{
    return _timeLine->text();
}

QString MeetingDetailsPanel::contextLineText() const
{
    return _context->text();
}

std::optional<QString> MeetingDetailsPanel::viewer() const
{
    return _in.currentUserId ? _in.currentUserId : _state.read(signedInUserIdProvider).state();
}

std::optional<QString> MeetingDetailsPanel::roleInRoomTeam() const
{
    const ScheduledCall meeting = liveMeeting();
    std::optional<QString> teamId;
    if (meeting.chatRoomId) {
        if (const ChatRoom* room = _state.read(allRoomsProvider).state().find(*meeting.chatRoomId))
            teamId = room->teamId;
    }
    if (!teamId && _in.chatRoom)
        teamId = _in.chatRoom->teamId;
    if (!teamId || !_state.contains(myTeamsProvider))
        return std::nullopt;
    const QMap<QString, QString>& roles = _state.read(myTeamsProvider).state().rolesByTeamId;
    const auto role = roles.constFind(*teamId);
    return role == roles.constEnd() ? std::nullopt : std::optional<QString>(*role);
}

std::optional<QString> MeetingDetailsPanel::attendeeName(const QString& id) const
{
    for (const ChatParticipant& participant : _in.participants) {
        if (participant.id == id && !participant.name.trimmed().isEmpty())
            return participant.name;
    }
    if (_state.contains(userCacheProvider)) {
        if (const std::optional<User> user = _state.read(userCacheProvider).state().find(id);
            user && !user->displayName.trimmed().isEmpty())
            return user->displayName.trimmed();
    }
    return std::nullopt;
}

QString MeetingDetailsPanel::organizerName() const
{
    const QString creator = liveMeeting().createdBy;
    if (_in.currentUserId && creator == *_in.currentUserId)
        return QStringLiteral("You");
    if (const std::optional<QString> name = attendeeName(creator))
        return *name;
    if (_state.contains(userCacheProvider)) {
        if (const std::optional<User> user = _state.read(userCacheProvider).state().find(creator);
            user && !user->email.isEmpty())
            return user->email;
    }
    return QStringLiteral("Someone");
}

void MeetingDetailsPanel::preloadPeople()
{
    const ScheduledCall meeting = liveMeeting();
    QStringList wanted;
    for (const QString& id : QStringList{meeting.createdBy} + meeting.participants) {
        if (id.isEmpty() || _preloaded.contains(id))
            continue;
        _preloaded.insert(id);
        wanted.append(id);
    }
    if (wanted.isEmpty() || !_state.contains(userCacheProvider))
        return;
    QPointer<MeetingDetailsPanel> self(this);
    QTimer::singleShot(0, this, [self, wanted] {
        if (self && self->isVisible())
            spawn(self->_state.read(userCacheProvider).preloadUsers(wanted), "meeting details people");
    });
}

void MeetingDetailsPanel::render()
{
    preloadPeople();
    const ScheduledCall meeting = liveMeeting();
    const Instant now = windowClock(_state).now();
    _title->setText(meeting.title);
    _live = meeting.status == ScheduledCallStatus::started;
    static_cast<MeetingStatusDot*>(_dot)->setLit(_live);
    _timeLine->setText(meetingDetailsTimeLine(meeting, now));
    std::optional<QString> roomName;
    if (_in.chatRoom && _in.chatRoom->name && !_in.chatRoom->name->isEmpty())
        roomName = *_in.chatRoom->name;
    _context->setText(meetingContextLine(meeting, roomName, organizerName()));
    renderActions();
    renderPeople();
    refreshSend();
}

void MeetingDetailsPanel::renderActions()
{
    const ScheduledCall meeting = liveMeeting();
    const bool mayEdit = canEditMeeting(meeting, viewer(), roleInRoomTeam());
    const bool smart = _state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)).state().available;
    const MeetingDetailsActions shown = meetingDetailsActions(meeting, mayEdit, smart, windowClock(_state).now());
    _join->setVisible(shown.join);
    _join->setLabel(_joining ? QStringLiteral("Joining…") : QStringLiteral("Join"));
    _join->setLoading(_joining);
    _join->setInteractionEnabled(!_joining);
    _copy->setVisible(shown.copyLink);
    _reschedule->setVisible(shown.reschedule);
    _reschedule->setLoading(_rescheduling);
    _reschedule->setInteractionEnabled(!_rescheduling);
    _edit->setVisible(shown.edit);
    _actions->setVisible(shown.join || shown.copyLink || shown.reschedule || shown.edit);
    _inviteSection->setVisible(shown.inviteByEmail);
}

void MeetingDetailsPanel::renderPeople()
{
    const ScheduledCall meeting = liveMeeting();
    const bool smart = _state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)).state().available;
    const std::optional<QString> viewerId = viewer();
    const bool organizer = !meeting.createdBy.isEmpty() && viewerId && meeting.createdBy == *viewerId;
    const QHash<QString, QString> states = smart && organizer ? meetingInviteStates(meeting) : QHash<QString, QString>();

    QList<MeetingAttendee> attendees;
    QSet<QString> seen;
    const auto add = [&](const QString& key, const QString& name, const QString& state) {
        if (key.isEmpty() || seen.contains(key.toLower()))
            return;
        seen.insert(key.toLower());
        attendees.append(MeetingAttendee{key, name, state});
    };
    const auto nameOf = [this](const QString& id) {
        if (_in.currentUserId && id == *_in.currentUserId)
            return QStringLiteral("You");
        return attendeeName(id).value_or(QStringLiteral("Someone"));
    };
    if (!meeting.createdBy.isEmpty())
        add(meeting.createdBy, nameOf(meeting.createdBy), QStringLiteral("Organizer"));
    for (const QString& id : meeting.participants)
        add(id, nameOf(id), inviteStateLabel(states.value(id)));
    for (const QString& email : meeting.invitedEmails)
        add(email, email, inviteStateLabel(states.value(email.toLower())));
    for (const CalendarPerson& guest : meeting.calendarGuests())
        add(guest.email.value_or(guest.name), guest.name, guest.response ? inviteStateLabel(*guest.response) : QString());

    QStringList known;
    for (const QString& id : QStringList{meeting.createdBy} + meeting.participants) {
        if (const std::optional<QString> name = attendeeName(id))
            known.append(*name);
    }
    const bool capture = _state.read(featurePolicyDecisionProvider(AppFeature::meetingCapture)).state().available;
    _speakerRows = _in.speakers && capture ? speakersBeyondAttendees(*_in.speakers, known) : QStringList();
    _peopleHeading = _speakerRows.isEmpty() ? QStringLiteral("Invited") : QStringLiteral("People");
    const bool any = !meeting.participants.isEmpty() || !meeting.invitedEmails.isEmpty()
        || !meeting.calendarGuests().isEmpty() || !_speakerRows.isEmpty();
    _attendees = any ? attendees : QList<MeetingAttendee>();

    if (_people) {
        _peopleHome->removeWidget(_people);
        _people->hide();
        _people->deleteLater();
        _people = nullptr;
    }
    if (!any)
        return;
    auto* list = new MeetingAttendeesList(this);
    list->setObjectName(QStringLiteral("meetingDetailsPeople"));
    _people = list;
    MeetingAttendeesData data;
    data.attendeeIds = meeting.participants;
    if (!meeting.createdBy.isEmpty())
        data.hostId = meeting.createdBy;
    data.roomParticipants = _in.participants;
    data.viewerId = _in.currentUserId;
    if (_state.contains(userCacheProvider))
        for (const QString& id : QStringList{meeting.createdBy} + meeting.participants)
            if (const std::optional<User> user = id.isEmpty() ? std::nullopt : _state.read(userCacheProvider).state().find(id))
                data.users.insert(id, *user);
    data.invitedEmails = meeting.invitedEmails;
    data.title = _peopleHeading;
    if (smart && organizer)
        data.invites = meetingRequestInvites(meeting);
    static const QRegularExpression unnamed(QStringLiteral("^Speaker [A-Z]+$"));
    for (const QString& speaker : std::as_const(_speakerRows))
        data.speakers.append(MeetingSpeakerEntry{speaker, unnamed.match(speaker).hasMatch(), {}});
    bindMeetingAttendeesList(_state, list, [data] { return data; }, meeting.calendarGuests(), meeting.id, meeting.updatedAt);
    _peopleHome->addWidget(_people);
    _people->show();
}

void MeetingDetailsPanel::refreshSend()
{
    _send->setLoading(_sending);
    _send->setInteractionEnabled(!_sending && isInviteEmail(_email->text().trimmed()));
}

void MeetingDetailsPanel::notice(const QString& text, int ms)
{
    showSnackNotice(this, _notice, text, ms);
}

QCoro::Task<void> MeetingDetailsPanel::join()
{
    if (_joining)
        co_return;
    QPointer<MeetingDetailsPanel> self(this);
    _joining = true;
    renderActions();
    // One join: the meetings backend answers with the session the video call opens in.
    co_await joinScheduledMeeting(this, _in.chatRoom, liveMeeting().id, _joinPorts);
    if (!self)
        co_return;
    _joining = false;
    renderActions();
}

void MeetingDetailsPanel::copyLink()
{
    const ScheduledCall meeting = liveMeeting();
    if (!meeting.meetingLink || meeting.meetingLink->isEmpty())
        return;
    copyTextToClipboard(*meeting.meetingLink);
    notice(QStringLiteral("Meeting link copied"), 1000);
}

QCoro::Task<void> MeetingDetailsPanel::reschedule()
{
    if (_rescheduling)
        co_return;
    QPointer<MeetingDetailsPanel> self(this);
    // The bar is taken before the wait so the answer still shows after the panel closed.
    QPointer<QWidget> host = window();
    const NoticeSink sink = _notice;
    _rescheduling = true;
    renderActions();
    const std::optional<QString> message = co_await _state.read(meetingsProvider).proposeReschedule(liveMeeting());
    if (self) {
        _rescheduling = false;
        renderActions();
    }
    if (message)
        showSnackNotice(host.data(), sink, *message, 4000);
}

void MeetingDetailsPanel::edit()
{
    QPointer<QWidget> context = window();
    StateContainer& state = _state;
    SchedulePanelRequest request;
    const ScheduledCall meeting = liveMeeting();
    request.roomId = meeting.chatRoomId.value_or(QString());
    if (_in.chatRoom && _in.chatRoom->name)
        request.title = *_in.chatRoom->name;
    request.meeting = meeting;
    if (_in.onClose)
        _in.onClose();
    if (context)
        spawn(showSchedulePanel(context.data(), state, std::move(request)), "edit meeting from details");
}

QCoro::Task<void> MeetingDetailsPanel::sendEmailInvite()
{
    const QString address = _email->text().trimmed();
    if (!isInviteEmail(address) || _sending)
        co_return;
    QPointer<MeetingDetailsPanel> self(this);
    _sending = true;
    refreshSend();
    std::optional<QString> failure;
    try {
        co_await _emailInvite(liveMeeting().id, address);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        failure = text.isEmpty() ? QStringLiteral("Failed to send invite") : text;
    }
    if (!self)
        co_return;
    if (failure) {
        notice(QStringLiteral("Failed to send invite: ") + *failure, 4000);
    } else {
        _email->clear();
        // A meeting opened without being held here lists its new guest from its own copy.
        _in.meeting = _in.meeting.withInvitedEmail(address);
        renderPeople();
        notice(QStringLiteral("Invite sent to ") + address, 4000);
    }
    _sending = false;
    refreshSend();
}

QCoro::Task<void> showMeetingDetails(QWidget* context, StateContainer& state, MeetingDetailsInputs inputs, bool asPage)
{
    if (const std::optional<ChatRoom> beside = state.read(selectedChatProvider).state();
        !asPage && context && !usesSheet(context) && beside) {
        state.read(secondaryChatNodeProvider).setState(std::nullopt);
        state.read(threadsDirectoryOpenProvider).setState(false);
        state.read(meetingNotepadProvider).setState(std::nullopt);
        state.read(liveTranscriptPaneProvider).setState(std::nullopt);
        state.read(roomColumnItemProvider).setState(std::nullopt);
        MeetingDetailsEntry entry;
        if (inputs.chatRoom)
            entry.chatRoom = *inputs.chatRoom;
        entry.besideRoomId = beside->id;
        entry.meeting = inputs.meeting;
        entry.participants = inputs.participants;
        entry.speakers = inputs.speakers.value_or(QStringList());
        state.read(meetingDetailsProvider).setState(std::move(entry));
        co_return;
    }
    if (!context)
        co_return;
    auto* holder = new QWidget();
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::sideSheet;
    const QWidget* top = context->window();
    options.sideSheetWidth = top ? std::min(420, top->width()) : 420;
    options.title = QStringLiteral("Meeting details");
    PanelRoute* route = PanelRoute::open(context, holder, options);
    QPointer<PanelRoute> target = route;
    inputs.onClose = [target] {
        if (target)
            target->dismiss();
    };
    layout->addWidget(new MeetingDetailsPanel(state, std::move(inputs), holder));
    co_await route->result();
}

QCoro::Task<void> openMeetingDetailsById(QWidget* context, StateContainer& state, QString meetingId,
                                         MeetingDetailsOpening opening)
{
    QPointer<QWidget> alive(context);
    QPointer<StateContainer> scope(&state);
    std::optional<ScheduledCall> meeting;
    for (const ScheduledCall& upcoming : state.read(meetingsProvider).state().upcoming) {
        if (upcoming.id == meetingId)
            meeting = upcoming;
    }
    if (!meeting) {
        // The window's own account asks, never the process's last sign-in.
        meeting = co_await readMeetingById(scope, meetingId);
    }
    if (!alive || !scope)
        co_return;
    if (!meeting) {
        showSnackNotice(alive.data(), opening.notice, QStringLiteral("Could not open the meeting"), 4000);
        co_return;
    }
    MeetingDetailsInputs inputs;
    inputs.meeting = *meeting;
    inputs.chatRoom = opening.room;
    inputs.participants = opening.participants;
    inputs.currentUserId = opening.currentUserId;
    inputs.speakers = opening.speakers;
    co_await showMeetingDetails(alive.data(), *scope, std::move(inputs), opening.asPage);
}

} // namespace tolvik
