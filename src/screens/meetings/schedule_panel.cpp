#include "screens/meetings/schedule_panel.h"
#include "core/calendar/scheduling_labels.h"

#include "core/theme/apple_typography.h"
#include "widgets/ui/controls/app_tag.h"
#include "models/calendar/scheduling_records.h"
#include "core/calendar/meeting_proposal.h"
#include "models/chat/rooms/meeting_rooms.h"
#include "core/theme/theme_controller.h"
#include "providers/assistant/own_assistant.h"
#include "providers/calendar/availability_provider.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/features/workspace_source.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_people_providers.h"
#include "utils/async/spawn.h"
#include "widgets/calendar/calendar_card.h"
#include "widgets/calendar/duration_pills.h"
#include "widgets/meetings/add_invitee_field.h"
#include "widgets/meetings/invitee_chip.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/responsive_sheet.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/text/themed_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ThemedLabel* schedulePanelText(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); }, parent);
    label->setWordWrap(true);
    return label;
}

QString schedulePanelSourceText(const AvailabilityPerson* person, bool organizer, bool guest)
{
    if (!person)
        return guest ? QStringLiteral("Guest") : QStringLiteral("Checking calendar…");
    switch (person->source) {
    case AvailabilitySource::google:
        return QStringLiteral("Google Calendar");
    case AvailabilitySource::brisko:
        return organizer ? QStringLiteral("Tolvik meetings only")
                         : QStringLiteral("No calendar connected · Tolvik meetings only");
    case AvailabilitySource::none:
        break;
    }
    return guest ? QStringLiteral("Guest · availability unknown") : QStringLiteral("Availability unknown");
}

QString schedulePanelFirstWord(const QString& name)
{
    const qsizetype space = name.indexOf(QLatin1Char(' '));
    return space < 0 ? name : name.left(space);
}

// The booked box's title for the booking's status and kind.
QString schedulePanelBoxTitle(const ScheduleBooking& booking, const QString& when)
{
    if (booking.status == ScheduleBookingStatus::undoing)
        return QStringLiteral("Undoing…");
    const bool failed = booking.status == ScheduleBookingStatus::failed;
    switch (booking.kind) {
    case ScheduleBookingKind::schedule:
        return (failed ? QStringLiteral("Couldn't schedule ") : QStringLiteral("Scheduled · ")) + when;
    case ScheduleBookingKind::move:
        return (failed ? QStringLiteral("Couldn't move it to ") : QStringLiteral("Moved · ")) + when;
    case ScheduleBookingKind::save:
        break;
    }
    return failed ? QStringLiteral("Couldn't save the meeting") : QStringLiteral("Saved");
}

QString schedulePanelBoxLine(const ScheduleBooking& booking, const QString& detail)
{
    switch (booking.status) {
    case ScheduleBookingStatus::pending:
        return QStringLiteral("Sending the invites…");
    case ScheduleBookingStatus::failed:
        return QStringLiteral("Nothing was sent. Try again, or discard it.");
    case ScheduleBookingStatus::booked:
    case ScheduleBookingStatus::undoing:
        break;
    }
    return detail;
}

// One person on the invite list: a medium avatar, the name (with its suffix) and a detail line.
QWidget* schedulePanelInviteeRow(const QString& userId, const QString& name, const QString& suffix, const QString& detail,
                                 const std::optional<QString>& avatarUrl, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("schedulePanelInvitee"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(10);
    PersonAvatarConfig avatar;
    avatar.name = name;
    avatar.id = userId;
    avatar.avatarUrl = avatarUrl.value_or(QString());
    avatar.size = PersonAvatarSize::md;
    line->addWidget(new PersonAvatar(avatar, row), 0, Qt::AlignVCenter);
    auto* words = new QVBoxLayout();
    words->setSpacing(0);
    auto* shown = schedulePanelText(name + suffix, AppleTypography::bodySmStyle(), ColorRole::TextPrimary, row);
    shown->setWordWrap(false);
    words->addWidget(shown);
    words->addWidget(schedulePanelText(detail, AppleTypography::captionStyle(), ColorRole::TextSecondary, row));
    line->addLayout(words, 1);
    return row;
}

// The booked box: a rounded, lightly tinted box on the panel's surface.
class ScheduleBookedFrame final : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
        painter.setBrush(tokens.color(ColorRole::RaisedSurface));
        painter.drawRoundedRect(box, tokens.radii.large, tokens.radii.large);
    }
};

AppButton* schedulePanelButton(const QString& label, AppButtonVariant variant, const char* name, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setObjectName(QLatin1String(name));
    button->setVariant(variant);
    button->setSize(AppButtonSize::sm);
    return button;
}

} // namespace

SchedulePanel::SchedulePanel(StateContainer& state, SchedulePanelRequest request, SchedulePanelPresentation presentation,
                             std::function<void()> onBooked, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _presentation(presentation)
    , _holder(makeSchedulePanelNotifier(state, std::move(request)))
    , _onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("schedulePanel"));
    _holder->onBooked = std::move(onBooked);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(16, 16, 16, 16);
    _column->setSpacing(10);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // The header: what the panel does, the alpha tag and Close, in every presentation.
    auto* top = new QHBoxLayout();
    top->addWidget(schedulePanelText(_holder->editMode() ? QStringLiteral("Edit meeting") : QStringLiteral("Schedule meeting"),
                                     AppleTypography::headingStyle(), ColorRole::TextPrimary, content));
    top->addWidget(new AlphaTag(true, content));
    top->addStretch(1);
    auto* close = schedulePanelButton(QStringLiteral("Close"), AppButtonVariant::ghost, "schedulePanelClose", content);
    if (phoneBody())
        close->setSize(AppButtonSize::md);
    connect(close, &AppButton::tapped, this, [this] {
        if (_onClose)
            _onClose();
    });
    top->addWidget(close);
    _column->addLayout(top);

    _title = new QLineEdit(_holder->state().title, content);
    _title->setObjectName(QStringLiteral("schedulePanelTitle"));
    _title->setPlaceholderText(QStringLiteral("Meeting title"));
    connect(_title, &QLineEdit::textEdited, this, [this](const QString& text) { _holder->setTitle(text); });
    _column->addWidget(_title);
    if (_holder->editMode()) {
        _description = new QPlainTextEdit(_holder->state().description, content);
        _description->setTabChangesFocus(true);
        _description->setObjectName(QStringLiteral("schedule-panel-description"));
        _description->setPlaceholderText(QStringLiteral("Add a description"));
        _description->setMaximumHeight(4 * fontMetrics().lineSpacing() + 12);
        connect(_description, &QPlainTextEdit::textChanged, this,
                [this] { _holder->setDescription(_description->toPlainText()); });
        _column->addWidget(_description);
    }

    _peopleHome = new QVBoxLayout();
    _column->addLayout(_peopleHome);
    _add = new AddInviteeField(content);
    _add->setObjectName(QStringLiteral("schedulePanelAdd"));
    _search = std::make_unique<WorkspacePeopleSearch>();
    _searchPort = activeWorkspaceSearch(state);
    connect(_add, &AddInviteeField::personPicked, this, [this](const InvitePerson& person) { _holder->addPerson(person); });
    connect(_add, &AddInviteeField::emailEntered, this, [this](const QString& text) { _holder->addEmail(text); });
    connect(_add, &AddInviteeField::queryChanged, this, [this](const QString& text) {
        if (_searchPort)
            _searchPort(*_search, text);
    });
    connect(_search.get(), &PeopleSearchControllerBase::stateChanged, this, [this] {
        _add->setFound(invitePeopleFound(_search->state().results), _search->state().loading);
    });
    listen(_state.read(workspacePeopleProvider), this, [this](const QList<TeamMember>&) { render(); });
    _column->addWidget(_add);

    if (!phoneBody())
        _column->addWidget(schedulePanelText(QStringLiteral("Duration"), AppleTypography::captionStyle(),
                                             ColorRole::TextSecondary, content));
    _pills = new DurationPills(content);
    _pills->setCustomOffered(!phoneBody());
    if (phoneBody())
        _pills->setPillHeight(36);
    connect(_pills, &DurationPills::chosen, this, [this](int minutes) { _holder->setDuration(minutes); });
    connect(_pills, &DurationPills::customRequested, this, [this] { spawn(customDuration(), "custom meeting length"); });
    _column->addWidget(_pills);

    _card = new CalendarCard(content);
    connect(_card, &CalendarCard::picked, this, [this](const AvailabilitySlot& slot) { _holder->pick(slot); });
    connect(_card, &CalendarCard::previousWeek, this, [this] { _holder->showWeek(_holder->weekOffset() - 1); });
    connect(_card, &CalendarCard::nextWeek, this, [this] { _holder->showWeek(_holder->weekOffset() + 1); });
    connect(_card, &CalendarCard::retry, this, [this] {
        if (_availability)
            _availability->refresh();
    });
    _column->addWidget(_card);
    _column->addStretch(1);

    _footer = new QWidget(this);
    _footer->setObjectName(QStringLiteral("schedulePanelFooter"));
    auto* footer = new QVBoxLayout(_footer);
    footer->setContentsMargins(16, 8, 16, 12);
    footer->setSpacing(6);
    _caption = schedulePanelText(QString(), AppleTypography::captionStyle(), ColorRole::TextSecondary, _footer);
    _caption->setObjectName(QStringLiteral("schedulePanelPosted"));
    footer->addWidget(_caption);
    // The booked box: a live region that follows the send.
    _box = new ScheduleBookedFrame(_footer);
    _box->setObjectName(QStringLiteral("schedulePanelBookedBox"));
    _box->setAccessibleName(QStringLiteral("Booking"));
    auto* box = new QHBoxLayout(_box);
    box->setContentsMargins(12, 10, 12, 10);
    _boxMark = schedulePanelText(QString(), AppleTypography::bodyStyle(), ColorRole::TextPrimary, _box);
    _boxMark->setWordWrap(false);
    box->addWidget(_boxMark, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout();
    _footerLine = schedulePanelText(QString(), AppleTypography::bodySmStyle(), ColorRole::TextPrimary, _box);
    _footerLine->setObjectName(QStringLiteral("schedulePanelBoxTitle"));
    _boxDetail = schedulePanelText(QString(), AppleTypography::captionStyle(), ColorRole::TextSecondary, _box);
    _boxDetail->setObjectName(QStringLiteral("schedulePanelBoxLine"));
    words->addWidget(_footerLine);
    words->addWidget(_boxDetail);
    auto* links = new QHBoxLayout();
    _undo = schedulePanelButton(QStringLiteral("Undo"), AppButtonVariant::link, "schedulePanelUndo", _box);
    _retry = schedulePanelButton(QStringLiteral("Retry"), AppButtonVariant::link, "schedulePanelRetry", _box);
    _discard = schedulePanelButton(QStringLiteral("Discard"), AppButtonVariant::link, "schedulePanelDiscard", _box);
    for (AppButton* link : {_undo, _retry, _discard})
        links->addWidget(link);
    links->addStretch(1);
    words->addLayout(links);
    box->addLayout(words, 1);
    footer->addWidget(_box);
    _main = schedulePanelButton(QString(), AppButtonVariant::primary, "schedulePanelMain", _footer);
    _main->setSize(AppButtonSize::lg);
    connect(_undo, &AppButton::tapped, this, [this] { spawn(_holder->undo(), "schedule panel undo"); });
    connect(_retry, &AppButton::tapped, this, [this] { spawn(_holder->retry(), "schedule panel retry"); });
    connect(_discard, &AppButton::tapped, this, [this] { _holder->discard(); });
    connect(_main, &AppButton::tapped, this, [this] { spawn(_holder->book(), "schedule panel booking"); });
    footer->addWidget(_main);
    outer->addWidget(_footer);

    listen(*_holder, this, [this](const SchedulePanelState&) { render(); });
    render();
}

SchedulePanel::~SchedulePanel()
{
    _search->dispose();
}

void SchedulePanel::setPeopleSearch(std::function<void(WorkspacePeopleSearch&, const QString&)> search)
{
    _searchPort = std::move(search);
}

QString SchedulePanel::availabilityText(const QString& key) const
{
    const std::optional<Availability>& answer
        = _availability ? _availability->state().availability : std::optional<Availability>();
    const AvailabilityPerson* person = answer ? answer->personByKey(key) : nullptr;
    bool guest = false;
    for (const ScheduleInvitee& invitee : _holder->state().invitees) {
        if (invitee.key == key)
            guest = !invitee.userId.has_value();
    }
    const bool organizer = !guest && !_holder->takenKeys().isEmpty() && person && person->isOrganizer;
    return schedulePanelSourceText(person, organizer, guest);
}

bool SchedulePanel::roomHasGuestsNow() const
{
    const SchedulePanelRequest& request = _holder->request();
    if (request.roomId.isEmpty() || request.meeting)
        return false;
    std::optional<ChatRoom> room = _state.read(selectedChatProvider).state();
    if (room && room->id != request.roomId)
        room.reset();
    return roomHasGuests(room, _state.read(chatParticipantsByRoomProvider(request.roomId)).state(),
                         _state.read(signedInUserIdProvider).state());
}

void SchedulePanel::watchAvailability()
{
    const AvailabilityQuery query = _holder->availabilityQuery();
    if (_availability && _availability->query() == query)
        return;
    QObject::disconnect(_availabilityWatch);
    _availability = &_state.read(availabilityProvider(query));
    _availabilityWatch = listen(*_availability, this, [this](const AvailabilityState&) { render(); });
}

void SchedulePanel::render()
{
    watchAvailability();
    const SchedulePanelState& s = _holder->state();
    const bool fields = _holder->fieldsEnabled();
    _title->setEnabled(fields);
    if (_title->text() != s.title && !_title->hasFocus())
        _title->setText(s.title);
    if (_description)
        _description->setEnabled(fields);
    renderPeople();
    const bool adding = _holder->editable() && (!phoneBody() || s.addOpen);
    if (adding && phoneBody() && !_add->isVisible())
        _add->input()->setFocus();
    _add->setVisible(adding);
    _add->setExistingKeys(_holder->takenKeys());
    _add->setCurrentUserId(_state.read(signedInUserIdProvider).state());
    QList<InvitePerson> team;
    for (const TeamMember& member : _state.read(workspacePeopleProvider).state()) {
        if (member.displayName && !member.displayName->isEmpty())
            team.append(InvitePerson{member.userId, *member.displayName, member.avatarUrl, std::nullopt});
    }
    _add->setTeam(team);
    _pills->setValue(s.duration);
    _pills->setChoosable(fields);

    CalendarCardInputs inputs;
    const AvailabilityState availability = _availability ? _availability->state() : AvailabilityState{};
    // Removed people stay in the query; the card leaves them out instead.
    inputs.availability = availability.availability;
    inputs.removed = s.removed;
    for (const ScheduleInvitee& invitee : s.invitees) {
        if (!invitee.name.trimmed().isEmpty())
            inputs.knownNames.insert(invitee.key, invitee.name);
    }
    inputs.refreshing = availability.loading && availability.availability.has_value();
    inputs.error = availability.error;
    inputs.selectedStart = s.picked ? std::optional<Instant>(s.picked->start) : std::nullopt;
    inputs.pickEnabled = fields;
    inputs.layout = phoneBody() ? CalendarCardLayout::day : CalendarCardLayout::week;
    inputs.showBestTimes = !phoneBody();
    if (inputs.showBestTimes)
        inputs.bestTimesCaption = QStringLiteral("Best times");
    inputs.canGoBack = _holder->weekOffset() > 0;
    _card->setInputs(inputs);
    renderFooter();
}

void SchedulePanel::renderPeople()
{
    if (_people) {
        _peopleHome->removeWidget(_people);
        _people->hide();
        _people->deleteLater();
    }
    _people = new QWidget(this);
    _people->setObjectName(QStringLiteral("schedulePanelPeople"));
    auto* column = new QVBoxLayout(_people);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const SchedulePanelState& s = _holder->state();
    const bool editable = _holder->editable();
    const QString self = _state.read(signedInUserIdProvider).state().value_or(QString());

    if (phoneBody()) {
        auto* chips = new QHBoxLayout();
        chips->setSpacing(6);
        auto* you = new InviteeChip(QStringLiteral("You"), self, std::nullopt, std::nullopt, _people);
        you->setObjectName(QStringLiteral("schedulePanelChipYou"));
        chips->addWidget(you);
        for (const ScheduleInvitee& invitee : s.active()) {
            auto* chip = new InviteeChip(invitee.userId ? schedulePanelFirstWord(invitee.name) : invitee.name,
                                         invitee.userId, invitee.name, invitee.avatarUrl, _people);
            chip->setObjectName(QStringLiteral("schedulePanelChip"));
            if (editable) {
                chip->setRemovable(true);
                const QString key = invitee.key;
                connect(chip, &InviteeChip::removeRequested, this, [this, key] { _holder->remove(key); });
            }
            chips->addWidget(chip);
        }
        if (editable) {
            auto* add = schedulePanelButton(QStringLiteral("Add"), AppButtonVariant::outline, "schedulePanelChipAdd", _people);
            connect(add, &AppButton::tapped, this, [this] { _holder->setAddOpen(!_holder->state().addOpen); });
            chips->addWidget(add);
        }
        chips->addStretch(1);
        column->addLayout(chips);
    } else {
        column->addWidget(schedulePanelText(QStringLiteral("Invited"), AppleTypography::captionStyle(),
                                            ColorRole::TextSecondary, _people));
        // The organizer row names the signed-in user; "You" only stands in when the profile has no name.
        const QString selfName =
            _state.read(signedInUserNameProvider).state().value_or(QStringLiteral("You")).trimmed();
        column->addWidget(schedulePanelInviteeRow(self, selfName, QStringLiteral(" (you)"),
                                                  QStringLiteral("Organizer · ") + availabilityText(self), std::nullopt,
                                                  _people));
        for (const ScheduleInvitee& invitee : s.active()) {
            auto* row = schedulePanelInviteeRow(invitee.userId.value_or(QString()), invitee.name, QString(),
                                                availabilityText(invitee.key), invitee.avatarUrl, _people);
            if (editable) {
                auto* remove = new AppIconButton(glyphs::kX, QStringLiteral("Remove ") + invitee.name, row);
                remove->setObjectName(QStringLiteral("schedulePanelRemove"));
                const QString key = invitee.key;
                connect(remove, &AppIconButton::tapped, this, [this, key] { _holder->remove(key); });
                static_cast<QHBoxLayout*>(row->layout())->addWidget(remove);
            }
            column->addWidget(row);
        }
    }
    if (editable && !s.removed.isEmpty()) {
        auto* restore = schedulePanelButton(QStringLiteral("Add removed people back"), AppButtonVariant::link,
                                            "schedulePanelRestore", _people);
        connect(restore, &AppButton::tapped, this, [this] { _holder->restoreRemoved(); });
        column->addWidget(restore, 0, Qt::AlignLeft);
    }
    if (editable && roomHasGuestsNow()) {
        auto* guests = new QHBoxLayout();
        auto* text = new QVBoxLayout();
        text->addWidget(schedulePanelText(QStringLiteral("Also invite guests"), AppleTypography::bodySmStyle(),
                                          ColorRole::TextPrimary, _people));
        text->addWidget(schedulePanelText(QStringLiteral("Guests with an account join the meeting; every guest is emailed the invite"),
                                          AppleTypography::captionStyle(), ColorRole::TextSecondary, _people));
        guests->addLayout(text, 1);
        auto* toggle = new AppSwitch(_people);
        toggle->setObjectName(QStringLiteral("schedulePanelGuests"));
        toggle->setSemanticLabel(QStringLiteral("Also invite guests"));
        toggle->setValueAtOnce(s.alsoInviteGuests);
        connect(toggle, &AppSwitch::toggled, this, [this](bool on) { _holder->setAlsoInviteGuests(on); });
        guests->addWidget(toggle);
        column->addLayout(guests);
    }
    _peopleHome->addWidget(_people);
    _people->show();
}

QString SchedulePanel::postedLine() const
{
    const SchedulePanelRequest& request = _holder->request();
    if (request.meeting)
        return QStringLiteral("Everyone gets an updated invite");
    if (!request.roomId.isEmpty() && !request.title.trimmed().isEmpty())
        return QStringLiteral("Posted in ") + request.title + QStringLiteral(" · members invited");
    return QStringLiteral("Gets a chat of its own · invitees invited");
}

QString SchedulePanel::mainLabel() const
{
    const SchedulePanelState& s = _holder->state();
    if (s.picked) {
        const Instant end = s.picked->start.plusMicros(qint64(s.duration) * 60'000'000);
        return (_holder->editMode() ? QStringLiteral("Move") : QStringLiteral("Schedule")) + QStringLiteral(" · ")
               + whenLabel(s.picked->start, end);
    }
    if (_holder->editMode() && _holder->hasDetailEdits())
        return QStringLiteral("Save");
    return phoneBody() ? QStringLiteral("Pick a time") : QStringLiteral("Pick a time to schedule");
}

void SchedulePanel::renderFooter()
{
    const std::optional<ScheduleBooking>& booking = _holder->state().booking;
    _caption->setText(postedLine());
    _caption->setVisible(!booking && !phoneBody());
    const bool ready = _holder->canBook();
    _main->setLabel(mainLabel());
    _main->setVariant(ready ? AppButtonVariant::primary : AppButtonVariant::secondary);
    _main->setInteractionEnabled(ready);
    _main->setVisible(!booking);
    _box->setVisible(booking.has_value());
    if (!booking)
        return;
    const SchedulePanelRequest& request = _holder->request();
    QString detail;
    if (request.meeting)
        detail = QStringLiteral("Everyone gets an updated ICS invite.");
    else {
        detail = invitesSentLabel(booking->inviteeCount);
        if (!request.title.trimmed().isEmpty())
            detail += QStringLiteral(" Posted in ") + request.title + QLatin1Char('.');
    }
    const QString when = whenLabel(booking->start, booking->end);
    _footerLine->setText(schedulePanelBoxTitle(*booking, when));
    _boxDetail->setText(schedulePanelBoxLine(*booking, detail));
    const bool failed = booking->status == ScheduleBookingStatus::failed;
    const bool undoing = booking->status == ScheduleBookingStatus::undoing;
    _boxMark->setText(undoing ? QStringLiteral("◌") : failed ? QStringLiteral("⚠") : QStringLiteral("✓"));
    _boxMark->setColorSource(failed ? std::function<QColor()>([] { return currentTokens().colors.destructive; })
                                    : std::function<QColor()>([] { return currentTokens().colors.success; }));
    _undo->setVisible(!failed && !undoing);
    _retry->setVisible(failed);
    _discard->setVisible(failed);
}

QString SchedulePanel::bookedTitle() const
{
    return _box->isVisibleTo(const_cast<SchedulePanel*>(this)) ? _footerLine->text() : QString();
}

QString SchedulePanel::bookedLine() const
{
    return _box->isVisibleTo(const_cast<SchedulePanel*>(this)) ? _boxDetail->text() : QString();
}

QCoro::Task<void> SchedulePanel::customDuration()
{
    QPointer<SchedulePanel> self(this);
    auto* field = new QLineEdit(QString::number(_holder->state().duration));
    field->setObjectName(QStringLiteral("customLengthField"));
    field->setPlaceholderText(QStringLiteral("minutes"));
    auto step = [field](PanelRoute& route) -> QWidget* {
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        auto* use = new AppButton(QStringLiteral("Use"));
        PanelRoute* target = &route;
        QObject::connect(cancel, &AppButton::tapped, &route, [target] { target->dismiss(); });
        QObject::connect(use, &AppButton::tapped, &route, [target, field] { target->close(field->text()); });
        QObject::connect(field, &QLineEdit::returnPressed, &route, [target, field] { target->close(field->text()); });
        auto* body = new QWidget();
        auto* layout = new QHBoxLayout(body);
        layout->addWidget(field, 1);
        layout->addWidget(new QLabel(QStringLiteral("minutes"), body));
        field->setFocus();
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Custom length")), body, {cancel, use}, 360, 0,
                                 false, true);
    };
    std::optional<QString> typed = co_await showAdaptivePanel<QString>(this, std::move(step));
    if (self && typed)
        self->_holder->setCustomDuration(*typed);
}

QCoro::Task<void> showSchedulePanel(QWidget* context, StateContainer& state, SchedulePanelRequest request,
                                    std::function<void()> onBooked)
{
    StateContainer* container = &state;
    if (usesSheet(context)) {
        auto work = [container, request, onBooked](PanelRoute& route) -> QWidget* {
            PanelRoute* target = &route;
            auto* panel = new SchedulePanel(*container, request, SchedulePanelPresentation::sheet, onBooked,
                                            [target] { target->dismiss(); });
            return new AdaptivePanel(nullptr, panel, {}, 0, 0.83, false, true);
        };
        co_await showAdaptivePanel<bool>(context, std::move(work));
        co_return;
    }
    ResponsiveSheetOptions options;
    options.closeButton = false;
    options.width = 420;
    const QString title = request.meeting ? QStringLiteral("Edit meeting") : QStringLiteral("Schedule meeting");
    auto job = [container, request, onBooked](PanelRoute& route) -> QWidget* {
        PanelRoute* target = &route;
        return new SchedulePanel(*container, request, SchedulePanelPresentation::side, onBooked,
                                 [target] { target->dismiss(); });
    };
    co_await showResponsiveSheet<bool>(context, std::move(job), title, options);
}

SchedulePanel* makeDockedSchedulePanel(StateContainer& state, SchedulePanelRequest request)
{
    StateContainer* container = &state;
    auto* panel = new SchedulePanel(state, std::move(request), SchedulePanelPresentation::docked);
    QPointer<SchedulePanel> self(panel);
    panel->setOnClose([container, self] {
        if (PanelRoute* route = self ? PanelRoute::of(self) : nullptr)
            route->dismiss();
        else
            container->read(dockedSchedulePanelProvider).setState(std::nullopt);
    });
    return panel;
}

void coverWithSchedulePanel(QWidget* context, SchedulePanel* panel)
{
    ResponsiveSheetOptions options;
    options.closeButton = false;
    options.width = 420;
    options.rightSideAlways = true;
    const QString title = panel->holder().editMode() ? QStringLiteral("Edit meeting") : QStringLiteral("Schedule meeting");
    panel->setParent(nullptr);
    QPointer<SchedulePanel> moved(panel);
    openResponsiveSheet(context, [moved](PanelRoute&) -> QWidget* { return moved.data(); }, title, options);
    if (moved)
        moved->show();
}

} // namespace tolvik
