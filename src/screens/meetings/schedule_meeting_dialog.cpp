#include "screens/meetings/schedule_meeting_dialog.h"

#include "core/features/app_feature.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/meeting_rooms.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/meetings/meeting_view_rules.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/meetings/meeting_list_row.h"
#include "screens/meetings/meeting_room_picker.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "widgets/meetings/invitee_chip.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/pickers/date_time_picker.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace tolvik {
namespace {

ThemedLabel* dialogText(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent,
                        std::optional<int> pixelSize = std::nullopt, bool semibold = false)
{
    auto* label = new ThemedLabel(
        text,
        [style, pixelSize, semibold] {
            QFont font = style.toFont();
            if (pixelSize)
                font.setPixelSize(*pixelSize);
            if (semibold)
                font.setWeight(QFont::DemiBold);
            return font;
        },
        [role] { return currentTokens().color(role); }, parent);
    label->setWordWrap(true);
    return label;
}

// The fixed room's round badge: the name's first character in capitals.
class RoomInitialBadge final : public QWidget
{
public:
    RoomInitialBadge(QString initial, QWidget* parent) : QWidget(parent), _initial(std::move(initial)) { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().colors.systemFill);
        painter.drawEllipse(rect());
        painter.setPen(currentTokens().color(ColorRole::TextPrimary));
        painter.drawText(rect(), Qt::AlignCenter, _initial);
    }

private:
    QString _initial;
};

QList<InvitePerson> scheduleDialogPeople(const QList<TeamMember>& members, const std::optional<QString>& viewer)
{
    QList<InvitePerson> out;
    for (const TeamMember& member : members) {
        if (!member.displayName || member.displayName->isEmpty() || (viewer && member.userId == *viewer))
            continue;
        out.append(InvitePerson{member.userId, *member.displayName, member.avatarUrl, std::nullopt});
    }
    return out;
}

constexpr int kScheduleDialogOtherTeams = 6;
constexpr qint64 kScheduleDialogBlurMs = 200;

// After the dialog closed: the failure is told through the notice area taken before, and a new
// meeting room is listed.
QCoro::Task<void> scheduleDialogHandOver(QPointer<StateContainer> state, QPointer<QWidget> host, NoticeSink notice,
                                         MeetingRequest request, bool roomChosen)
{
    if (!state)
        co_return;
    const std::optional<ScheduledCall> made = co_await state->read(meetingsProvider).scheduleMeeting(std::move(request));
    if (!made) {
        showSnackNotice(host.data(), notice,
                        QStringLiteral("Couldn't schedule that meeting - retry it from Upcoming in Calls"), 4000);
        co_return;
    }
    if (state && made->chatRoomId && !roomChosen && state->contains(chatProvider))
        co_await ChatNotifier::of(*state).roomList().loadChatRooms();
}

} // namespace

ScheduleMeetingDialog::ScheduleMeetingDialog(StateContainer& state, ScheduleDialogRequest request, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _request(std::move(request))
    , _search(std::make_unique<WorkspacePeopleSearch>())
    , _roomId(_request.roomId)
{
    setObjectName(QStringLiteral("scheduleMeetingDialog"));
    const QDateTime start = nextHalfHour(toLocalDateTime(windowClock(state).now()));
    _day = start.date();
    _time = QTime(start.time().hour(), start.time().minute());
    _searchPort = activeWorkspaceSearch(state);
    StateContainer* scope = &state;
    _picker = [scope](QWidget* context, QDateTime from) -> QCoro::Task<std::optional<QDateTime>> {
        // A year back to two ahead of the window's today.
        const QDate today = toLocalDateTime(windowClock(*scope).now()).date();
        const auto range = dateTimePickerRange(today, from.date());
        co_return co_await showDateTimePicker(context, from, range.first, range.second);
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("scheduleDialogForm"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(_scroll);
    _form = new QVBoxLayout(content);
    _form->setContentsMargins(0, 0, 0, 0);
    _form->setSpacing(10);
    _scroll->setWidget(content);
    outer->addWidget(_scroll, 1);

    QPointer<ScheduleMeetingDialog> self(this);
    _upcoming = new ScheduleDialogUpcoming(state, [self] {
        if (self)
            self->leave();
    }, content);
    _form->addWidget(_upcoming);

    const bool fixed = _request.roomId.has_value();
    if (fixed) {
        _fixedRoom = new QWidget(content);
        _fixedRoom->setObjectName(QStringLiteral("scheduleDialogFixedRoom"));
        auto* row = new QHBoxLayout(_fixedRoom);
        row->setContentsMargins(10, 8, 10, 8);
        const QString name = _request.roomName.value_or(QStringLiteral("Chat"));
        const QString initial = _request.roomName && !_request.roomName->isEmpty()
            ? QString(_request.roomName->at(0)).toUpper()
            : QStringLiteral("?");
        row->addWidget(new RoomInitialBadge(initial, _fixedRoom));
        auto* text = new QVBoxLayout();
        text->setSpacing(2);
        auto* title = dialogText(name, AppleTypography::bodySmStyle(), ColorRole::TextPrimary, _fixedRoom, 13, true);
        title->setWordWrap(false);
        text->addWidget(title);
        _fixedLine = dialogText(QString(), AppleTypography::captionStyle(), ColorRole::TextSecondary, _fixedRoom);
        _fixedLine->setObjectName(QStringLiteral("scheduleDialogRoomLine"));
        text->addWidget(_fixedLine);
        row->addLayout(text, 1);
        _form->addWidget(_fixedRoom);
    } else if (_state.read(featurePolicyDecisionProvider(AppFeature::meetingSchedulingV2)).state().available) {
        _roomPicker = new MeetingRoomPicker(state, QStringLiteral("Post to chat"), QStringLiteral("New meeting room"),
                                         std::nullopt, content);
        connect(_roomPicker, &MeetingRoomPicker::changed, this,
                [this](const std::optional<QString>& roomId) { chooseRoom(roomId); });
        _form->addWidget(_roomPicker);
    }

    SettingsSwitchRow::Options guests;
    guests.title = QStringLiteral("Also invite guests");
    guests.subtitle = QStringLiteral("Guests with an account join the meeting; every guest is emailed the link");
    guests.onChanged = [self](bool on) {
        if (self)
            self->setIncludeGuests(on);
    };
    _guests = new SettingsSwitchRow(guests, content);
    _guests->setObjectName(QStringLiteral("scheduleDialogGuests"));
    _form->addWidget(_guests);

    _title = new QLineEdit(_request.roomName.value_or(QString()), content);
    _title->setObjectName(QStringLiteral("scheduleDialogTitle"));
    _title->setPlaceholderText(QStringLiteral("Meeting title"));
    connect(_title, &QLineEdit::textEdited, this, [this] { _titleEdited = true; });
    _form->addWidget(_title);

    _date = new AppButton(QString(), content);
    _date->setObjectName(QStringLiteral("scheduleDialogDate"));
    _date->setVariant(AppButtonVariant::outline);
    _date->setIcon(U'📅');
    _date->setFullWidth(true);
    connect(_date, &AppButton::tapped, this, [this] { spawn(pickDateTime(), "schedule dialog date"); });
    _form->addWidget(_date);

    _description = new QPlainTextEdit(content);
    _description->setTabChangesFocus(true);
    _description->setObjectName(QStringLiteral("scheduleDialogDescription"));
    _description->setPlaceholderText(QStringLiteral("Description (optional)"));
    _description->setFixedHeight(2 * fontMetrics().lineSpacing() + 14);
    _form->addWidget(_description);
    connect(_title, &QLineEdit::returnPressed, _description, qOverload<>(&QWidget::setFocus));

    _inviteesHome = new QVBoxLayout();
    _inviteesHome->setContentsMargins(0, 0, 0, 0);
    _invitees = nullptr;
    _form->addLayout(_inviteesHome);
    _form->addStretch(1);

    outer->addSpacing(4);
    _invite = new QLineEdit(this);
    _invite->setObjectName(QStringLiteral("scheduleDialogInvite"));
    _invite->setPlaceholderText(QStringLiteral("Name, or an email like alex@gmail.com"));
    _invite->installEventFilter(this);
    connect(_invite, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (_searchPort)
            _searchPort(*_search, text);
        resolveInvite();
        renderSuggestions();
    });
    connect(_invite, &QLineEdit::returnPressed, this, [this] { addEmail(_invite->text()); });
    outer->addWidget(_invite);
    _suggestionBox = new QWidget(this);
    _suggestionBox->setObjectName(QStringLiteral("scheduleDialogSuggestions"));
    _suggestionBox->setFocusPolicy(Qt::NoFocus);
    _suggestionRows = new QVBoxLayout(_suggestionBox);
    _suggestionRows->setContentsMargins(0, 8, 0, 0);
    _suggestionRows->setSpacing(0);
    outer->addWidget(_suggestionBox);
    _suggestionBox->hide();

    _save = new AppButton(QStringLiteral("Schedule Meeting"));
    _save->setObjectName(QStringLiteral("scheduleDialogSave"));
    _save->setIcon(U'✓');
    connect(_save, &AppButton::tapped, this, [this] { schedule(); });

    connect(_search.get(), &PeopleSearchControllerBase::stateChanged, this, [this] {
        resolveInvite();
        renderSuggestions();
    });
    listen(_state.read(meetingsProvider), this, [this](const MeetingsState&) { render(); });
    listen(_state.read(chatRoomsProvider), this, [this](const ChatRoomList&) { render(); });
    if (const std::optional<QString> workspace = _state.read(activeWorkspaceTeamIdProvider).state()) {
        listen(_state.read(teamDetailProvider(*workspace)), this, [this](const TeamLoadState<TeamDetail>&) { render(); });
    }
    if (_state.contains(myTeamsProvider))
        listen(_state.read(myTeamsProvider), this, [this](const TeamsListState&) { render(); });
    if (_roomId && !_watched.contains(QStringLiteral("room:") + *_roomId)) {
        _watched.insert(QStringLiteral("room:") + *_roomId);
        listen(_state.read(chatParticipantsByRoomProvider(*_roomId)), this,
               [this](const QList<ChatParticipant>&) { render(); });
    }
    render();
}

ScheduleMeetingDialog::~ScheduleMeetingDialog()
{
    _search->dispose();
}

void ScheduleMeetingDialog::setOfferedHeight(std::optional<double> height)
{
    _offered = height;
    renderSuggestions();
}

std::optional<QDateTime> ScheduleMeetingDialog::scheduledAt() const
{
    if (!_day.isValid() || !_time.isValid())
        return std::nullopt;
    const QDateTime now = toLocalDateTime(windowClock(_state).now());
    return QDateTime(_day, _time, now.timeZone());
}

QString ScheduleMeetingDialog::fixedRoomLine() const
{
    return _fixedLine ? _fixedLine->text() : QString();
}

std::optional<ChatRoom> ScheduleMeetingDialog::chosenRoom() const
{
    if (!_roomId)
        return std::nullopt;
    if (const ChatRoom* room = _state.read(chatRoomsProvider).state().find(*_roomId))
        return *room;
    return std::nullopt;
}

QString ScheduleMeetingDialog::roomNameFor(const std::optional<QString>& roomId) const
{
    if (!roomId)
        return QString();
    const ChatRoom* room = _state.read(chatRoomsProvider).state().find(*roomId);
    if (!room)
        return QString();
    MeetingRoomNames names(_state);
    return names.nameOf(*room);
}

bool ScheduleMeetingDialog::roomHasGuestsNow() const
{
    if (!_roomId)
        return false;
    return roomHasGuests(chosenRoom(), _state.read(chatParticipantsByRoomProvider(*_roomId)).state(),
                         _state.read(signedInUserIdProvider).state());
}

bool ScheduleMeetingDialog::viewerIsGuestNow() const
{
    if (!_roomId)
        return false;
    return viewerIsRoomGuest(_state.read(chatParticipantsByRoomProvider(*_roomId)).state(),
                             _state.read(signedInUserIdProvider).state());
}

void ScheduleMeetingDialog::chooseRoom(const std::optional<QString>& roomId)
{
    _roomId = roomId;
    _includeGuests = false;
    if (_roomPicker)
        _roomPicker->setChosenRoomId(roomId);
    if (!_titleEdited)
        _title->setText(roomNameFor(roomId));
    if (roomId) {
        if (!_watched.contains(QStringLiteral("room:") + *roomId)) {
            _watched.insert(QStringLiteral("room:") + *roomId);
            listen(_state.read(chatParticipantsByRoomProvider(*roomId)), this,
                   [this](const QList<ChatParticipant>&) { render(); });
        }
        const std::optional<ChatRoom> room = chosenRoom();
        if (room && room->hasExternalParticipants && _state.read(chatParticipantsByRoomProvider(*roomId)).state().isEmpty()
            && _state.contains(chatProvider))
            spawn(ChatNotifier::of(_state).rosters().refreshParticipantsForChat(*roomId), "schedule dialog room people");
    }
    render();
}

void ScheduleMeetingDialog::setIncludeGuests(bool on)
{
    _includeGuests = on;
    render();
}

void ScheduleMeetingDialog::setDateTime(const QDateTime& local)
{
    _day = local.date();
    _time = QTime(local.time().hour(), local.time().minute());
    render();
}

QCoro::Task<void> ScheduleMeetingDialog::pickDateTime()
{
    QPointer<ScheduleMeetingDialog> self(this);
    const QDateTime from = scheduledAt().value_or(toLocalDateTime(windowClock(_state).now()).addSecs(3600));
    const std::optional<QDateTime> picked = co_await _picker(this, from);
    if (self && picked && !_closed)
        setDateTime(*picked);
}

void ScheduleMeetingDialog::addPerson(const InvitePerson& person)
{
    _people.append(person);
    _invite->clear();
    render();
    QPointer<ScheduleMeetingDialog> self(this);
    // The new chip comes into view once laid out.
    QTimer::singleShot(0, this, [self] {
        if (self && self->_scroll->verticalScrollBar()->maximum() > 0)
            self->_scroll->verticalScrollBar()->setValue(self->_scroll->verticalScrollBar()->maximum());
    });
}

void ScheduleMeetingDialog::addEmail(const QString& text)
{
    const QString address = text.trimmed().toLower();
    if (!isInviteEmail(address) || _emails.contains(address))
        return;
    _emails.append(address);
    _invite->clear();
    render();
}

void ScheduleMeetingDialog::removePerson(const QString& userId)
{
    _people.removeIf([&userId](const InvitePerson& person) { return person.userId == userId; });
    render();
}

void ScheduleMeetingDialog::removeEmail(const QString& address)
{
    _emails.removeAll(address);
    render();
}

bool ScheduleMeetingDialog::schedule()
{
    if (_closed)
        return false;
    const std::optional<QDateTime> at = scheduledAt();
    if (!at)
        return false;
    const Instant now = windowClock(_state).now();
    const std::optional<Instant> start = instantFromDateTime(*at);
    if (!start || *start < now) {
        notice(QStringLiteral("Please select a future date and time"), 4000);
        return false;
    }
    QString title = _title->text().trimmed();
    if (title.isEmpty()) {
        const std::optional<QString> name = _request.roomId ? _request.roomName
            : _roomId                                       ? std::optional<QString>(roomNameFor(_roomId))
                                                            : std::nullopt;
        title = defaultMeetingTitle(name);
    }
    QStringList chosenIds;
    for (const InvitePerson& person : std::as_const(_people))
        chosenIds.append(person.userId);
    bool guests = false;
    if (_roomId)
        guests = viewerIsGuestNow() || (_includeGuests && roomHasGuestsNow());

    MeetingRequest request;
    request.roomId = _roomId.value_or(QString());
    request.organiserId = _state.read(signedInUserIdProvider).state().value_or(QString());
    request.includeGuests = guests;
    request.inviteEmails = emailsWithTyped(_emails, _suggestions);
    request.participantIds = mergeParticipantIds(_request.participantIds, chosenIds);
    request.start = *start;
    request.taskId = _request.taskId;
    request.teamId = _state.read(activeWorkspaceTeamIdProvider).state();
    request.title = title;
    const QString description = _description->toPlainText().trimmed();
    if (!description.isEmpty())
        request.description = description;

    // The panel closes at once; the meetings state shows the meeting as pending meanwhile.
    QPointer<QWidget> host = window();
    spawn(scheduleDialogHandOver(&_state, host, _notice, std::move(request), _roomId.has_value()),
          "schedule a meeting");
    _closed = true;
    _blurTimer.cancel();
    Q_EMIT finished(true);
    return true;
}

void ScheduleMeetingDialog::leave()
{
    if (_closed)
        return;
    _closed = true;
    _blurTimer.cancel();
    Q_EMIT finished(false);
}

void ScheduleMeetingDialog::notice(const QString& text, int ms)
{
    showSnackNotice(this, _notice, text, ms);
}

bool ScheduleMeetingDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _invite) {
        if (event->type() == QEvent::FocusIn) {
            _blurTimer.cancel();
            _focused = true;
            renderSuggestions();
        } else if (event->type() == QEvent::FocusOut) {
            QPointer<ScheduleMeetingDialog> self(this);
            _blurTimer = windowScheduler(_state).singleShot(kScheduleDialogBlurMs, [self] {
                if (self && !self->_closed && !self->_invite->hasFocus()) {
                    self->_focused = false;
                    self->renderSuggestions();
                }
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ScheduleMeetingDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    renderSuggestions();
}

bool ScheduleMeetingDialog::suggestionsShown() const
{
    return _focused && !_suggestions.isEmpty();
}

int ScheduleMeetingDialog::suggestionListHeight() const
{
    return inviteSuggestionListHeight(_offered.value_or(height() > 0 ? double(height())
                                                                     : std::numeric_limits<double>::infinity()));
}

void ScheduleMeetingDialog::render()
{
    const Instant now = windowClock(_state).now();
    QList<ScheduledCall> meetings;
    for (const ScheduledCall& meeting : _state.read(meetingsProvider).state().upcoming) {
        if (!_request.roomId || meeting.chatRoomId == _request.roomId)
            meetings.append(meeting);
    }
    _upcoming->setMeetings(nextUpcomingMeetings(meetings, now));
    renderRoomLine();
    const std::optional<QDateTime> at = scheduledAt();
    const std::optional<Instant> start = at ? instantFromDateTime(*at) : std::nullopt;
    _date->setLabel(start ? meetingTimeLabel(*start, now) : QStringLiteral("Select date and time"));
    _save->setInteractionEnabled(at.has_value());
    renderInvitees();
    resolveInvite();
    renderSuggestions();
}

void ScheduleMeetingDialog::renderRoomLine()
{
    const bool guestViewer = viewerIsGuestNow();
    const bool hasGuests = roomHasGuestsNow();
    if (_fixedLine)
        _fixedLine->setText(scheduleDialogRoomLine(guestViewer, hasGuests, _includeGuests));
    _guests->setVisible(hasGuests && !guestViewer);
    _guests->setValue(_includeGuests);
}

void ScheduleMeetingDialog::renderInvitees()
{
    if (_invitees) {
        _inviteesHome->removeWidget(_invitees);
        _invitees->hide();
        _invitees->deleteLater();
        _invitees = nullptr;
    }
    if (_people.isEmpty() && _emails.isEmpty())
        return;
    _invitees = new QWidget(_scroll->widget());
    _invitees->setObjectName(QStringLiteral("scheduleDialogInvitees"));
    auto* column = new QVBoxLayout(_invitees);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(8);
    auto* chips = new WrapRow(6, _invitees);
    for (const InvitePerson& person : std::as_const(_people)) {
        auto* chip = new InviteeChip(person.name, person.userId, person.name, person.avatarUrl);
        chip->setObjectName(QStringLiteral("scheduleDialogPersonChip"));
        chip->setRemovable(true);
        const QString id = person.userId;
        connect(chip, &InviteeChip::removeRequested, this, [this, id] { removePerson(id); });
        chips->add(chip);
    }
    for (const QString& address : std::as_const(_emails)) {
        auto* chip = new InviteeChip(QStringLiteral("✉ ") + address);
        chip->setObjectName(QStringLiteral("scheduleDialogEmailChip"));
        chip->setRemovable(true);
        connect(chip, &InviteeChip::removeRequested, this, [this, address] { removeEmail(address); });
        chips->add(chip);
    }
    chips->fillWidth(320);
    column->addWidget(chips);
    column->addWidget(dialogText(QStringLiteral("Also invite"), AppleTypography::captionStyle(), ColorRole::TextPrimary,
                                 _invitees, 12, true));
    _inviteesHome->addWidget(_invitees);
    _invitees->show();
}

void ScheduleMeetingDialog::resolveInvite()
{
    const std::optional<QString> viewer = _state.read(signedInUserIdProvider).state();
    const std::optional<QString> workspace = _state.read(activeWorkspaceTeamIdProvider).state();
    std::optional<QString> workspaceName;
    QList<InvitePerson> workspacePeople;
    if (workspace) {
        const TeamLoadState<TeamDetail>& detail = _state.read(teamDetailProvider(*workspace)).state();
        if (detail.value) {
            if (detail.value->team)
                workspaceName = detail.value->team->name;
            workspacePeople = scheduleDialogPeople(detail.value->members, viewer);
        }
    }
    QList<InvitePerson> others;
    if (workspacePeople.isEmpty() && _state.contains(myTeamsProvider)) {
        QSet<QString> seen;
        const QList<Team>& teams = _state.read(myTeamsProvider).state().teams;
        for (qsizetype i = 0; i < teams.size() && i < kScheduleDialogOtherTeams; ++i) {
            const Team& team = teams.at(i);
            if (workspace && team.id == *workspace)
                continue;
            auto& members = _state.read(teamMembersProvider(team.id));
            if (!_watched.contains(QStringLiteral("team:") + team.id)) {
                _watched.insert(QStringLiteral("team:") + team.id);
                listen(members, this, [this](const TeamLoadState<QList<TeamMember>>&) { render(); });
            }
            if (!members.state().value)
                continue;
            for (const InvitePerson& person : scheduleDialogPeople(*members.state().value, viewer)) {
                if (!seen.contains(person.userId)) {
                    seen.insert(person.userId);
                    others.append(person);
                }
            }
        }
    }
    const InviteTeam team = resolveInviteTeam(others, workspacePeople, workspaceName);
    _groupHeader = team.header;
    const QList<InvitePerson> found = invitePeopleFound(_search->state().results);
    QSet<QString> excluded;
    if (viewer)
        excluded.insert(*viewer);
    for (const InvitePerson& person : std::as_const(_people))
        excluded.insert(person.userId);
    if (_request.roomId) {
        for (const QString& id : _request.participantIds.value_or(QStringList()))
            excluded.insert(id);
    } else if (const std::optional<ChatRoom> room = chosenRoom()) {
        for (const QString& id : room->participantIds)
            excluded.insert(id);
    }
    _suggestions = inviteSuggestions(excluded, _emails, found, _invite->text(), team.people, viewer);
}

void ScheduleMeetingDialog::renderSuggestions()
{
    while (QLayoutItem* item = _suggestionRows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const bool shown = suggestionsShown();
    _suggestionBox->setVisible(shown);
    if (!shown)
        return;
    auto* scroll = new QScrollArea(_suggestionBox);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    QString lastCaption;
    for (const InviteSuggestion& suggestion : std::as_const(_suggestions)) {
        QString caption;
        if (suggestion.kind == InviteSuggestion::Kind::person)
            caption = suggestion.fromTeam ? _groupHeader : QStringLiteral("Other people on Tolvik");
        else if (suggestion.kind == InviteSuggestion::Kind::email)
            caption = QStringLiteral("Not on Tolvik");
        if (!caption.isEmpty() && caption != lastCaption) {
            auto* head = dialogText(caption, AppleTypography::captionStyle(), ColorRole::TextSecondary, list, std::nullopt, true);
            head->setObjectName(QStringLiteral("scheduleDialogCaption"));
            rows->addWidget(head);
            lastCaption = caption;
        }
        if (suggestion.kind == InviteSuggestion::Kind::note) {
            auto* note = dialogText(suggestion.text, AppleTypography::bodySmStyle(), ColorRole::TextSecondary, list);
            note->setObjectName(QStringLiteral("scheduleDialogNote"));
            note->setContentsMargins(12, 10, 12, 10);
            rows->addWidget(note);
            continue;
        }
        auto* row = new MenuRow(suggestion.kind == InviteSuggestion::Kind::person
                                    ? suggestion.person.name
                                    : QStringLiteral("Send invite link to ") + suggestion.text,
                                list);
        row->setFocusPolicy(Qt::NoFocus);
        if (suggestion.kind == InviteSuggestion::Kind::email) {
            row->setObjectName(QStringLiteral("scheduleDialogEmailRow"));
            row->setSubtitle(QStringLiteral("They get the meeting link by email and join as a guest"));
            const QString address = suggestion.text;
            connect(row, &AppInteraction::tapped, this, [this, address] { addEmail(address); });
        } else {
            row->setObjectName(QStringLiteral("scheduleDialogPersonRow"));
            const InvitePerson person = suggestion.person;
            connect(row, &AppInteraction::tapped, this, [this, person] { addPerson(person); });
        }
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    scroll->setMaximumHeight(suggestionListHeight());
    _suggestionRows->addWidget(scroll);
}

QCoro::Task<std::optional<bool>> showScheduleMeetingDialog(QWidget* context, StateContainer& state,
                                                           ScheduleDialogRequest request)
{
    StateContainer* container = &state;
    AdaptivePanelOptions options;
    options.followContentSize = true; // results and suggestions grow it, never hiding the description
    auto job = [container, request](PanelRoute& route) -> QWidget* {
        PanelRoute* target = &route;
        auto* dialog = new ScheduleMeetingDialog(*container, request);
        QObject::connect(dialog, &ScheduleMeetingDialog::finished, &route, [target](bool scheduled) {
            if (scheduled)
                target->close(true);
            else
                target->dismiss();
        });
        auto* title = new QWidget();
        auto* lines = new QVBoxLayout(title);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        lines->addWidget(dialogText(QStringLiteral("Schedule Meeting"), AppleTypography::headingStyle(),
                                    ColorRole::TextPrimary, title, 18, true));
        lines->addWidget(dialogText(QStringLiteral("Plan a meeting for later"), AppleTypography::captionStyle(),
                                    ColorRole::TextSecondary, title));
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("scheduleDialogCancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        QObject::connect(cancel, &AppButton::tapped, &route, [target] { target->dismiss(); });
        return new AdaptivePanel(title, dialog, {cancel, dialog->saveButton()}, 360, 0, false, true);
    };
    co_return co_await showAdaptivePanel<bool>(context, std::move(job), options);
}

} // namespace tolvik
