#include "screens/meetings/meeting_proposal_card.h"
#include "core/calendar/scheduling_labels.h"

#include "core/calendar/calendar_days.h"
#include "core/features/app_feature.h"
#include "core/meetings/schedule_meeting_logic.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/calendar/availability_view.h"
#include "models/calendar/availability_window.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/meeting_rooms.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/calendar/guest_links_list.h"
#include "widgets/meetings/add_invitee_field.h"
#include "widgets/meetings/invitee_chip.h"
#include "widgets/meetings/proposal_editable_title.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace tolvik {
namespace {

constexpr char32_t kProposalChevronUp = 0xE070;   // chevron-up
constexpr char32_t kProposalChevronDown = 0xE06D; // chevron-down

// A 6 by 6 dot in the warning colour, after a time that does not suit everyone.
class ProposalWarningDot final : public QWidget
{
public:
    ProposalWarningDot() { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().colors.warning);
        painter.drawEllipse(rect());
    }
};

QDate localDateOf(Instant at)
{
    return toLocalDateTime(at).date();
}


constexpr qint64 kProposalMinuteMicros = 60'000'000;

ThemedLabel* proposalText(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent = nullptr)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); }, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

AppButton* proposalLink(const QString& text, const QString& key)
{
    auto* link = new AppButton(text);
    link->setObjectName(key);
    link->setVariant(AppButtonVariant::link);
    link->setSize(AppButtonSize::sm);
    return link;
}

QString proposalIso(Instant at)
{
    return formatWireTime(at);
}

} // namespace

MeetingProposalOptions::MeetingProposalOptions(MeetingProposalInputs inputs, MeetingProposalPorts ports, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _ports(std::move(ports))
{
    if (!_ports.clock)
        throw std::invalid_argument("MeetingProposalOptions needs its clock");
    setObjectName(QStringLiteral("proposal-card-") + _in.card.proposalId);
    setMaximumWidth(kMaxWidth);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);
    // Outside the rebuilt body, so that an edit in progress outlives every redraw.
    _titleControl = new ProposalEditableTitle(this);
    _column->addWidget(_titleControl);
    QPointer<MeetingProposalOptions> self(this);
    connect(_titleControl, &ProposalEditableTitle::committed, this, [self](const QString& text) {
        if (self)
            spawn(self->saveTitle(text), "save a proposal title");
    });
    rebuild();
    if (status() == ProposalStatus::open && !expired()) {
        if (isReschedule() && !_in.viewerIsGuest)
            spawn(loadMeeting(), "proposal meeting");
        spawn(loadTimes(), "proposal times");
    }
}

QList<int> MeetingProposalOptions::lengthChoices(int current)
{
    QList<int> choices{15, 30, 45, 60, 90};
    if (current > 0 && !choices.contains(current))
        choices.append(current);
    std::sort(choices.begin(), choices.end());
    return choices;
}

MeetingProposalOptions::~MeetingProposalOptions()
{
    _alive.invalidate();
}

Instant MeetingProposalOptions::now() const
{
    return _ports.clock->now();
}

void MeetingProposalOptions::setCard(const MeetingProposalCardData& card)
{
    const bool statusChanged = card.status != _in.card.status;
    _in.card = card;
    if (statusChanged) {
        _localStatus.reset();
        _localStart.reset();
        _localEnd.reset();
        _selectedStart.reset();
    }
    rebuild();
}

bool MeetingProposalOptions::expired() const
{
    return status() == ProposalStatus::open && now() > _in.card.windowEnd;
}

std::optional<ProposalChange> MeetingProposalOptions::pendingEdit() const
{
    if (!_pending)
        return std::nullopt;
    if (_pending->basis == _in.card.editBasis() || _savesInFlight > 0)
        return _pending->change;
    return std::nullopt;
}

QString MeetingProposalOptions::title() const
{
    const std::optional<ProposalChange> edit = pendingEdit();
    return edit ? edit->title.value_or(_in.card.title) : _in.card.title;
}

int MeetingProposalOptions::duration() const
{
    const std::optional<ProposalChange> edit = pendingEdit();
    return edit ? edit->durationMinutes.value_or(_in.card.durationMinutes) : _in.card.durationMinutes;
}

std::optional<QStringList> MeetingProposalOptions::inviteEmails() const
{
    const std::optional<ProposalChange> edit = pendingEdit();
    if (edit && edit->inviteEmails)
        return edit->inviteEmails;
    if (_in.card.inviteEmailCount == 0)
        return QStringList();
    // The card carries only the count: the addresses are known once this panel saved them.
    if (_knownEmails.size() == _in.card.inviteEmailCount)
        return _knownEmails;
    return std::nullopt;
}

int MeetingProposalOptions::emailCount() const
{
    const std::optional<QStringList> emails = inviteEmails();
    return emails ? int(emails->size()) : _in.card.inviteEmailCount;
}

bool MeetingProposalOptions::mayAct() const
{
    if (!isReschedule())
        return true;
    return _meeting && canEditMeeting(*_meeting, _in.viewerId, _ports.workspaceRole ? _ports.workspaceRole() : std::nullopt);
}

bool MeetingProposalOptions::editable() const
{
    return mayAct() && !isReschedule() && !_busy;
}

AvailabilityQuery MeetingProposalOptions::query() const
{
    const Instant from = startOfDay(std::max(now(), _in.card.windowStart));
    const Instant to = startOfDay(_in.card.windowEnd);
    constexpr qint64 kDayMicros = 86'400'000'000LL;
    const qint64 days = std::clamp<qint64>(to.microsSince(from) / kDayMicros, 0, 20) + 1;
    QStringList others = people();
    if (_in.viewerId)
        others.removeAll(*_in.viewerId);
    return AvailabilityQuery(from, others, inviteEmails().value_or(QStringList()), duration(), int(days),
                             _in.card.rescheduleMeetingId, _in.card.windowStart, _in.card.windowEnd);
}

bool MeetingProposalOptions::slotFitsForGuest(const AvailabilitySlot& slot) const
{
    return slot.start > now() && !(slot.start < _in.card.windowStart) && !(slot.end > _in.card.windowEnd);
}

void MeetingProposalOptions::watchGuestTimes(bool reload)
{
    if (!_in.card.guestsPick || !_ports.guestTimes)
        return;
    GuestTimesNotifier* holder = _ports.guestTimes(_in.card.proposalId, duration());
    if (!holder)
        return;
    if (holder == _guestTimes) {
        if (reload)
            holder->reload();
        return;
    }
    // Another length is another member: the one watched before may go.
    QObject::disconnect(_guestTimesWatch);
    _guestTimes = holder;
    _guestTimesWatch = listen(*holder, this, [this](const GuestTimesState& times) { showGuestTimes(times); });
    showGuestTimes(holder->state());
}

void MeetingProposalOptions::showGuestTimes(const GuestTimesState& times)
{
    _timesError = times.loading ? std::nullopt : times.error;
    _guestTimesLoaded = times.times.has_value();
    _best.clear();
    _more.clear();
    if (times.times) {
        // The backend may list times the guest cannot have: only fitting ones are offered.
        for (const AvailabilitySlot& slot : times.times->best)
            if (slotFitsForGuest(slot))
                _best.append(slot);
        for (const AvailabilitySlot& slot : times.times->others)
            if (slotFitsForGuest(slot))
                _more.append(slot);
    }
    rebuild();
}

QCoro::Task<void> MeetingProposalOptions::loadTimes()
{
    const AliveGuard alive = _alive.guard();
    if (_in.viewerIsGuest) {
        watchGuestTimes(false);
        co_return;
    }
    if (!_ports.availability)
        co_return;
    _timesError.reset();
    _availability.reset();
    rebuild();
    std::optional<Availability> answer;
    std::optional<QString> failure;
    try {
        answer = co_await _ports.availability(query());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!alive)
        co_return;
    if (!answer) {
        _timesError = failure.value_or(QStringLiteral("failed"));
        rebuild();
        co_return;
    }
    const Availability shown = withinWindow(*answer, _in.card.windowStart, _in.card.windowEnd);
    _availability = shown;
    _best = shown.best;
    std::sort(_best.begin(), _best.end(), [](const AvailabilitySlot& a, const AvailabilitySlot& b) { return a.start < b.start; });
    _more.clear();
    const Instant at = now();
    for (const AvailabilitySlot& slot : shown.otherTimes) {
        if (!slot.past && slot.start > at)
            _more.append(slot);
    }
    rebuild();
}

QCoro::Task<void> MeetingProposalOptions::loadMeeting()
{
    if (!_ports.meeting || !_in.card.rescheduleMeetingId)
        co_return;
    const AliveGuard alive = _alive.guard();
    std::optional<ScheduledCall> meeting = co_await _ports.meeting(*_in.card.rescheduleMeetingId);
    if (!alive)
        co_return;
    _meeting = std::move(meeting);
    _meetingLoaded = true;
    rebuild();
}

std::optional<AvailabilitySlot> MeetingProposalOptions::selectedSlot() const
{
    if (!_selectedStart)
        return std::nullopt;
    for (const QList<AvailabilitySlot>* list : {&_best, &_more}) {
        for (const AvailabilitySlot& slot : *list) {
            if (slot.start == *_selectedStart)
                return slot;
        }
    }
    return std::nullopt;
}

void MeetingProposalOptions::selectSlot(Instant start)
{
    // Selecting the chosen slot again lets it go.
    if (_selectedStart == start)
        _selectedStart.reset();
    else
        _selectedStart = start;
    rebuild();
}

QCoro::Task<void> MeetingProposalOptions::run(QString key, ProposalStatus target, std::function<QCoro::Task<void>()> action,
                                              QString failureText, std::optional<Instant> start, std::optional<Instant> end)
{
    if (_busy)
        co_return;
    const std::optional<ProposalStatus> previousStatus = _localStatus;
    const std::optional<Instant> previousStart = _localStart;
    const std::optional<Instant> previousEnd = _localEnd;
    _busy = key;
    _error.reset();
    _localStatus = target;
    _localStart = start;
    _localEnd = end;
    rebuild();
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        _localStatus = previousStatus;
        _localStart = previousStart;
        _localEnd = previousEnd;
        _error = proposalRefusalMessage(failure).value_or(failureText);
    }
    _busy.reset();
    rebuild();
}

QCoro::Task<void> MeetingProposalOptions::book()
{
    const std::optional<AvailabilitySlot> slot = selectedSlot();
    if (!slot || !_ports.book)
        co_return;
    const Instant start = slot->start;
    const int minutes = duration();
    const Instant end = start.plusMicros(qint64(minutes) * kProposalMinuteMicros);
    const QString id = _in.card.proposalId;
    auto ports = _ports.book;
    auto work = [ports, id, start, minutes]() { return ports(id, start, minutes); };
    co_await run(proposalIso(start), ProposalStatus::booked,
                 std::move(work),
                 QStringLiteral("Couldn't book that time. Pick it again or another one."), start, end);
}

QCoro::Task<void> MeetingProposalOptions::dismiss()
{
    if (!_ports.dismiss)
        co_return;
    const QString id = _in.card.proposalId;
    auto port = _ports.dismiss;
    auto step = [port, id]() { return port(id); };
    co_await run(QStringLiteral("dismiss"), ProposalStatus::dismissed, std::move(step),
                 QStringLiteral("Couldn't cancel this. Try again."));
}

QCoro::Task<void> MeetingProposalOptions::restore()
{
    if (!_ports.restore)
        co_return;
    const QString id = _in.card.proposalId;
    auto port = _ports.restore;
    const QString failure = _in.card.status == ProposalStatus::booked
                                ? QStringLiteral("Couldn't undo the booking. Try again.")
                                : QStringLiteral("Couldn't show this suggestion again. Try again.");
    auto job = [port, id]() { return port(id); };
    co_await run(QStringLiteral("restore"), ProposalStatus::open, std::move(job), failure);
}

QCoro::Task<void> MeetingProposalOptions::saveTitle(QString text)
{
    const QString trimmed = text.trimmed();
    // The card keeps its title as written; spaces around it are no edit.
    if (trimmed.isEmpty() || trimmed == title().trimmed())
        co_return;
    ProposalChange change;
    change.title = trimmed;
    co_await save(std::move(change), QStringLiteral("title"));
}

QCoro::Task<void> MeetingProposalOptions::saveLength(int minutes)
{
    if (minutes == duration())
        co_return;
    ProposalChange change;
    change.durationMinutes = minutes;
    const AliveGuard alive = _alive.guard();
    co_await save(std::move(change), QStringLiteral("length"));
    if (alive)
        spawn(loadTimes(), "proposal times");
}

QStringList MeetingProposalOptions::people() const
{
    const std::optional<ProposalChange> edit = pendingEdit();
    return edit ? edit->participantIds.value_or(_in.card.participantIds) : _in.card.participantIds;
}

QCoro::Task<void> MeetingProposalOptions::addPerson(QString userId, QString name)
{
    QStringList ids = people();
    if (ids.contains(userId))
        co_return;
    _pickedNames.insert(userId, name);
    ids.append(userId);
    ProposalChange change;
    change.participantIds = ids;
    co_await save(std::move(change), QStringLiteral("people"));
}

QCoro::Task<void> MeetingProposalOptions::removePerson(QString userId)
{
    QStringList ids = people();
    if (!ids.removeOne(userId))
        co_return;
    ProposalChange change;
    change.participantIds = ids;
    co_await save(std::move(change), QStringLiteral("people"));
}

QCoro::Task<void> MeetingProposalOptions::inviteEmail(QString address)
{
    const QString email = address.trimmed().toLower();
    const std::optional<QStringList> known = inviteEmails();
    // Unknown addresses cannot be extended without dropping the ones the card only counts.
    if (!known || !isInviteEmail(email) || known->contains(email))
        co_return;
    ProposalChange change;
    change.inviteEmails = *known + QStringList{email};
    co_await save(std::move(change), QStringLiteral("people"));
}

QCoro::Task<void> MeetingProposalOptions::removeEmail(QString address)
{
    std::optional<QStringList> known = inviteEmails();
    if (!known || !known->removeOne(address))
        co_return;
    ProposalChange change;
    change.inviteEmails = *known;
    co_await save(std::move(change), QStringLiteral("people"));
}

QCoro::Task<void> MeetingProposalOptions::retrySave()
{
    if (!_saveFailure)
        co_return;
    const ProposalChange change = _saveFailure->first;
    const QString field = change.title ? QStringLiteral("title")
                          : change.durationMinutes ? QStringLiteral("length")
                                                   : QStringLiteral("people");
    co_await save(change, field);
}

QCoro::Task<void> MeetingProposalOptions::save(ProposalChange change, QString field)
{
    if (!_ports.save)
        co_return;
    const std::optional<ProposalChange> earlier = pendingEdit();
    _pending = PendingEdit{_in.card.editBasis(), earlier ? earlier->merge(change) : change};
    _saveFailure.reset();
    _guestLinks.reset();
    _savingField = field;
    if (change.inviteEmails)
        _knownEmails = *change.inviteEmails;
    ++_savesInFlight;
    rebuild();
    const AliveGuard alive = _alive.guard();
    std::optional<GuestLinksSent> links;
    std::exception_ptr failure;
    try {
        // Only this change goes out: the server merges it, so saves may answer in any order.
        links = co_await _ports.save(_in.card.proposalId, change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    --_savesInFlight;
    if (failure) {
        // Every change not yet carried by the card goes from view; only the failed one is offered again.
        _pending.reset();
        _saveFailure = std::make_pair(change, proposalRefusalMessage(failure).value_or(QStringLiteral("Couldn't save that change.")));
    } else {
        _guestLinks = links;
    }
    rebuild();
}

QCoro::Task<void> MeetingProposalOptions::guestBook()
{
    const std::optional<AvailabilitySlot> slot = selectedSlot();
    if (!slot || _busy)
        co_return;
    const QString key = proposalIso(slot->start);
    _busy = key;
    _guestRefusal.reset();
    _error.reset();
    rebuild();
    const AliveGuard alive = _alive.guard();
    bool open = true;
    try {
        if (_ports.checkTime)
            open = co_await _ports.checkTime(_in.card.proposalId, duration(), slot->start);
    } catch (...) {
        // A check that cannot be made lets the booking decide.
        open = true;
    }
    if (!alive)
        co_return;
    _busy.reset();
    if (!open) {
        _guestRefusal = key;
        rebuild();
        co_return;
    }
    co_await book();
}

void MeetingProposalOptions::noneWork()
{
    if (_in.roomId.isEmpty() || !_ports.compose)
        return;
    _ports.compose(_in.roomId, QStringLiteral("None of these times work for me. Could we do "));
}

QString MeetingProposalOptions::lineText() const
{
    const ProposalStatus shown = status();
    if (shown == ProposalStatus::open)
        return expired() ? QStringLiteral("This suggestion has expired") : QString();
    if (shown == ProposalStatus::dismissed) {
        if (_localStatus != ProposalStatus::dismissed && _in.card.replaced)
            return QStringLiteral("Not scheduled · a newer one was posted below");
        if (_in.card.spotted) {
            const QString agent = _in.agentName.trimmed().isEmpty() ? QStringLiteral("Wendo") : _in.agentName.trimmed();
            return QStringLiteral("Hidden. ") + agent + QStringLiteral(" won't suggest this meeting again in this thread.");
        }
        QString text = QStringLiteral("Scheduling cancelled");
        const QString closer = _in.card.closedByName.value_or(QString()).trimmed();
        if (!closer.isEmpty() && _localStatus != ProposalStatus::dismissed)
            text += QStringLiteral(" by ") + closer;
        return text;
    }
    const std::optional<Instant> start = _localStart ? _localStart : _in.card.bookedStart;
    std::optional<Instant> end = _localEnd ? _localEnd : _in.card.bookedEnd;
    if (!end && start)
        end = start->plusMicros(qint64(duration()) * kProposalMinuteMicros);
    const bool own = _localStatus == ProposalStatus::booked || (_in.viewerId && _in.card.bookedBy == _in.viewerId);
    const QString name = _in.card.bookedByName.value_or(QString());
    const QString byLine = own || name.isEmpty() ? QString() : QStringLiteral(" · booked by ") + name;
    const QString time = start && end ? QStringLiteral(" ") + whenLabel(*start, *end) : QString();
    if (_localStatus == ProposalStatus::booked && _busy)
        return QStringLiteral("Booking") + time + QStringLiteral("…");
    return QStringLiteral("Booked") + time + byLine;
}

void MeetingProposalOptions::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = width() < kNarrowBelow;
    if (narrow != _narrow) {
        _narrow = narrow;
        rebuild();
    }
}

QWidget* MeetingProposalOptions::buildLine(const QString& text, QWidget* action)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("proposal-line"));
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* label = proposalText(QString(), AppleTypography::bodySmStyle(), ColorRole::TextSecondary, box);
    label->setObjectName(QStringLiteral("proposal-line-text"));
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<b>") + title().toHtmlEscaped() + QStringLiteral("</b>")
                   + QString(QStringLiteral(" · ") + text).toHtmlEscaped());
    label->setAccessibleName(title() + QStringLiteral(" · ") + text);
    lines->addWidget(label);
    if (action)
        lines->addWidget(action, 0, Qt::AlignLeft);
    return box;
}

QWidget* MeetingProposalOptions::buildTimes()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("proposal-times"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    rows->addWidget(proposalText(QStringLiteral("Suggested times"), AppleTypography::captionStyle(), ColorRole::TextSecondary));
    QPointer<MeetingProposalOptions> self(this);
    if (_timesError) {
        AppButton* retry = proposalLink(QStringLiteral("Couldn't read the times. Retry"), QStringLiteral("proposal-times-retry"));
        connect(retry, &AppButton::tapped, this, [self] {
            if (!self)
                return;
            if (self->_in.viewerIsGuest)
                self->watchGuestTimes(true);
            else
                spawn(self->loadTimes(), "proposal times again");
        });
        rows->addWidget(retry, 0, Qt::AlignLeft);
        return box;
    }
    const bool loaded = _in.viewerIsGuest ? _guestTimesLoaded : _availability.has_value();
    if (!loaded) {
        for (int i = 0; i < 3; ++i) {
            auto* placeholder = new QWidget;
            placeholder->setObjectName(QStringLiteral("proposal-time-placeholder"));
            placeholder->setFixedHeight(28);
            placeholder->setAutoFillBackground(true);
            QPalette palette = placeholder->palette();
            palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Border));
            placeholder->setPalette(palette);
            rows->addWidget(placeholder);
        }
        return box;
    }
    if (_best.isEmpty()) {
        rows->addWidget(proposalText(_more.isEmpty() ? QStringLiteral("No open times in this window.")
                                                     : QStringLiteral("Nothing fits everyone's working hours"),
                                     AppleTypography::bodySmStyle(), ColorRole::TextSecondary));
    }
    const bool actionsOpen = !_busy;
    const AvailabilityView view(_availability.value_or(Availability{}));
    for (const AvailabilitySlot& slot : _best) {
        const QString key = QStringLiteral("proposal-time:") + proposalIso(slot.start);
        const QString note = _in.viewerIsGuest ? QStringLiteral("Open") : bestTimeNote(view, slot);
        auto* row = new AppButton(note.isEmpty() ? whenLabel(slot.start, slot.end)
                                                 : whenLabel(slot.start, slot.end) + QStringLiteral("  ·  ") + note);
        row->setObjectName(key);
        row->setVariant(_selectedStart == slot.start ? AppButtonVariant::primary : AppButtonVariant::outline);
        row->setSize(AppButtonSize::sm);
        row->setEnabled(actionsOpen);
        const Instant start = slot.start;
        connect(row, &AppButton::tapped, this, [self, start] {
            if (self)
                self->selectSlot(start);
        });
        rows->addWidget(row);
    }
    if (!_more.isEmpty()) {
        const bool open = moreTimesOpen();
        AppButton* toggle = proposalLink(QStringLiteral("More times"), QStringLiteral("proposal-more-times-toggle"));
        toggle->setTrailingIcon(open ? kProposalChevronUp : kProposalChevronDown);
        connect(toggle, &AppButton::tapped, this, [self] {
            if (!self)
                return;
            self->_moreOpen = !self->moreTimesOpen();
            self->rebuild();
        });
        rows->addWidget(toggle, 0, Qt::AlignLeft);
        if (open) {
            // A weekday in front only when the other times span more than one local day.
            const bool severalDays = localDateOf(_more.first().start) != localDateOf(_more.last().start);
            const std::optional<Availability>& known = _availability;
            const auto noteOf = [this, &known](const AvailabilitySlot& slot) {
                return known ? slotNote(*known, slot, _in.viewerId,
                                        [this](const QString& key) {
                                            return _ports.personName ? _ports.personName(key) : std::nullopt;
                                        })
                             : QString();
            };
            QList<FilterPill> pills;
            QString pickedNote;
            for (const AvailabilitySlot& slot : _more) {
                FilterPill pill;
                pill.value = proposalIso(slot.start);
                pill.label = severalDays ? localWeekdayLabel(slot.start) + QLatin1Char(' ') + clockLabel(slot.start)
                                         : clockLabel(slot.start);
                const QString note = noteOf(slot);
                if (!note.isEmpty()) {
                    pill.tooltip = note;
                    pill.trailing = new ProposalWarningDot;
                    if (_selectedStart == slot.start)
                        pickedNote = note;
                }
                pills.append(std::move(pill));
            }
            auto* row = new FilterPillRow;
            row->setObjectName(QStringLiteral("proposal-more-times"));
            row->setSemanticLabel(QStringLiteral("More times"));
            row->setPills(std::move(pills));
            row->setValue(_selectedStart ? QVariant(proposalIso(*_selectedStart)) : QVariant());
            connect(row, &FilterPillRow::valueChosen, this, [self](const QVariant& value) {
                if (!self || self->_busy)
                    return;
                for (const AvailabilitySlot& slot : std::as_const(self->_more))
                    if (proposalIso(slot.start) == value.toString()) {
                        self->selectSlot(slot.start);
                        return;
                    }
            });
            rows->addWidget(row);
            if (!pickedNote.isEmpty()) {
                auto* note = proposalText(pickedNote, AppleTypography::captionStyle(), ColorRole::TextSecondary);
                note->setObjectName(QStringLiteral("proposal-more-note"));
                note->setColorSource([] { return currentTokens().colors.warning; });
                rows->addWidget(note);
            }
        }
    }
    return box;
}

QWidget* MeetingProposalOptions::buildFooter()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("proposal-footer"));
    const std::optional<AvailabilitySlot> slot = selectedSlot();
    auto* confirm = new AppButton(slot ? QStringLiteral("Confirm ") + localWeekdayLabel(slot->start) + QLatin1Char(' ')
                                             + clockLabel(slot->start)
                                       : QStringLiteral("Confirm"));
    confirm->setObjectName(QStringLiteral("proposal-confirm"));
    confirm->setVariant(AppButtonVariant::primary);
    confirm->setSize(AppButtonSize::sm);
    confirm->setEnabled(slot.has_value() && !_busy);
    confirm->setLoading(slot && _busy == proposalIso(slot->start));
    auto* second = new AppButton(_in.card.spotted ? QStringLiteral("Not now") : QStringLiteral("Cancel"));
    second->setObjectName(QStringLiteral("proposal-second"));
    second->setVariant(AppButtonVariant::ghost);
    second->setSize(AppButtonSize::sm);
    second->setEnabled(!_busy);
    second->setLoading(_busy == QStringLiteral("dismiss"));
    QPointer<MeetingProposalOptions> self(this);
    connect(confirm, &AppButton::tapped, this, [self] {
        if (self)
            spawn(self->book(), "book a proposal");
    });
    connect(second, &AppButton::tapped, this, [self] {
        if (self)
            spawn(self->dismiss(), "dismiss a proposal");
    });
    if (_narrow) {
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        confirm->setFullWidth(true);
        second->setFullWidth(true);
        stack->addWidget(confirm);
        stack->addWidget(second);
    } else {
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addStretch(1);
        row->addWidget(second);
        row->addWidget(confirm);
    }
    return box;
}

QWidget* MeetingProposalOptions::buildPeople(bool editing)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("proposal-people"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(proposalText(QStringLiteral("People"), AppleTypography::captionStyle(), ColorRole::TextSecondary));
    QPointer<MeetingProposalOptions> self(this);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    QStringList ids = people();
    // The viewer's own chip leads.
    if (_in.viewerId && ids.removeOne(*_in.viewerId))
        ids.prepend(*_in.viewerId);
    for (const QString& id : ids) {
        const bool own = _in.viewerId && id == *_in.viewerId;
        QString full = (_ports.personName ? _ports.personName(id) : std::nullopt).value_or(QString()).trimmed();
        if (full.isEmpty())
            full = _pickedNames.value(id).trimmed();
        if (full.isEmpty())
            full = QStringLiteral("Someone");
        auto* chip = new InviteeChip(own ? QStringLiteral("You") : full.section(QLatin1Char(' '), 0, 0), id);
        chip->setObjectName(QStringLiteral("proposal-person:") + id);
        chip->setRemovable(editing && !own);
        connect(chip, &InviteeChip::removeRequested, this, [self, id] {
            if (self)
                spawn(self->removePerson(id), "take a person off a proposal");
        });
        chips->addWidget(chip);
    }
    if (const std::optional<QStringList> emails = inviteEmails()) {
        for (const QString& email : *emails) {
            auto* chip = new InviteeChip(email, email);
            chip->setObjectName(QStringLiteral("proposal-person:") + email);
            chip->setRemovable(editing);
            connect(chip, &InviteeChip::removeRequested, this, [self, email] {
                if (self)
                    spawn(self->removeEmail(email), "take a guest off a proposal");
            });
            chips->addWidget(chip);
        }
    } else if (emailCount() > 0) {
        auto* chip = new InviteeChip(QString::number(emailCount()) + QStringLiteral(" by email"), QString());
        chip->setObjectName(QStringLiteral("proposal-people-by-email"));
        chip->setRemovable(false);
        chips->addWidget(chip);
    }
    if (editing) {
        auto* add = proposalLink(QStringLiteral("+ Add"), QStringLiteral("proposal-add-chip"));
        add->setAccessibleName(QStringLiteral("Add people"));
        add->setAccessibleDescription(_addOpen ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        connect(add, &AppButton::tapped, this, [self] {
            if (!self)
                return;
            self->_addOpen = !self->_addOpen;
            self->rebuild();
        });
        chips->addWidget(add);
    }
    if (_savesInFlight > 0 && _savingField == QStringLiteral("people"))
        chips->addWidget(proposalText(QStringLiteral("Saving…"), AppleTypography::captionStyle(), ColorRole::TextSecondary));
    chips->addStretch(1);
    column->addLayout(chips);
    if (editing && _addOpen) {
        // The workspace's people are offered as well as a typed address; those present are not.
        auto* field = new AddInviteeField;
        field->setObjectName(QStringLiteral("proposal-add-field"));
        QSet<QString> present;
        for (const QString& id : people())
            present.insert(id);
        for (const QString& email : inviteEmails().value_or(QStringList()))
            present.insert(email.toLower());
        field->setExistingKeys(present);
        field->setCurrentUserId(_in.viewerId);
        if (_ports.team)
            field->setTeam(_ports.team());
        connect(field, &AddInviteeField::personPicked, this, [self](const InvitePerson& person) {
            if (self)
                spawn(self->addPerson(person.userId, person.name), "add a person to a proposal");
        });
        connect(field, &AddInviteeField::emailEntered, this, [self](const QString& text) {
            if (self)
                spawn(self->inviteEmail(text), "invite a guest to a proposal");
        });
        column->addWidget(field);
    }
    if (editing && _ports.guestLinks && !_in.viewerIsGuest) {
        if (!_linksList) {
            GuestLinksCalls calls;
            calls.load = _ports.guestLinks;
            calls.resend = _ports.resendGuestLink;
            calls.revoke = _ports.revokeGuestLink;
            calls.refusalOf = &proposalRefusalCode;
            _linksList = new GuestLinksList(std::move(calls), this);
        }
        column->addWidget(_linksList);
        _linksList->show();
        const QString statusName = status() == ProposalStatus::open     ? QStringLiteral("open")
                                   : status() == ProposalStatus::booked ? QStringLiteral("booked")
                                                                        : QStringLiteral("dismissed");
        _linksList->setInputs(_in.card.proposalId, statusName + QLatin1Char('|') + _in.card.editBasis());
    }
    return box;
}

QWidget* MeetingProposalOptions::buildGuestFooter()
{
    const bool roomKnown = !_in.roomId.isEmpty();
    if (!_in.card.guestsPick && !roomKnown)
        return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("proposal-footer"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    QPointer<MeetingProposalOptions> self(this);
    if (roomKnown) {
        auto* none = new AppButton(QStringLiteral("None of these work"));
        none->setObjectName(QStringLiteral("proposal-none-work"));
        none->setVariant(AppButtonVariant::ghost);
        none->setSize(AppButtonSize::sm);
        connect(none, &AppButton::tapped, this, [self] {
            if (self)
                self->noneWork();
        });
        row->addWidget(none);
    }
    if (_in.card.guestsPick) {
        const std::optional<AvailabilitySlot> slot = selectedSlot();
        auto* confirm = new AppButton(QStringLiteral("Confirm"));
        confirm->setObjectName(QStringLiteral("proposal-confirm"));
        confirm->setVariant(AppButtonVariant::primary);
        confirm->setSize(AppButtonSize::sm);
        confirm->setEnabled(slot.has_value() && !_busy);
        confirm->setLoading(slot && _busy == proposalIso(slot->start));
        connect(confirm, &AppButton::tapped, this, [self] {
            if (self)
                spawn(self->guestBook(), "book a proposal as a guest");
        });
        row->addWidget(confirm);
    }
    return box;
}

QWidget* MeetingProposalOptions::buildOpen()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("proposal-open"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QPointer<MeetingProposalOptions> self(this);


    QString subtitle;
    if (isReschedule())
        subtitle = QStringLiteral("Moving ") + (_meeting ? _meeting->title : _in.card.title);
    else
        subtitle = formatDate(_in.card.windowStart, QStringLiteral("EEE d MMM")) + QStringLiteral(" – ")
                   + formatDate(_in.card.windowEnd, QStringLiteral("EEE d MMM"));
    auto* details = new QHBoxLayout;
    details->setSpacing(8);
    auto* subtitleLabel = proposalText(subtitle, AppleTypography::captionStyle(), ColorRole::TextSecondary);
    subtitleLabel->setObjectName(QStringLiteral("proposal-subtitle"));
    details->addWidget(subtitleLabel, 1);
    if (!_in.viewerIsGuest) {
        // The length: a picker of whole minutes, plain text when editing is not allowed.
        auto* length = new OptionPicker;
        length->setObjectName(QStringLiteral("proposal-length"));
        length->setSemanticLabel(QStringLiteral("Length"));
        length->setPlacement(MenuSide::bottom, MenuAlign::start);
        length->setMenuWidth(224);
        QList<PickerOption> options;
        for (const int minutes : lengthChoices(duration()))
            options.append(PickerOption{.id = minutes, .displayName = durationLabel(minutes)});
        length->setOptions(std::move(options));
        length->setValue(duration());
        length->setReadOnly(!mayAct() || _busy);
        length->setOnChanged([self](const QVariant& value) {
            if (self)
                spawn(self->saveLength(value.toInt()), "save a proposal length");
        });
        details->addWidget(length);
        if (_savesInFlight > 0 && _savingField == QStringLiteral("length")) {
            auto* saving = new AppSpinner(AppSpinnerSize::xs);
            saving->setObjectName(QStringLiteral("proposal-length-saving"));
            details->addWidget(saving);
        }
    } else {
        // A guest sees the length, never a picker.
        auto* length = proposalText(durationLabel(duration()), AppleTypography::captionStyle(), ColorRole::TextSecondary);
        length->setObjectName(QStringLiteral("proposal-length-text"));
        length->setWordWrap(false);
        details->addWidget(length);
    }
    column->addLayout(details);

    if (_in.viewerIsGuest) {
        column->addWidget(buildPeople(false));
        if (_in.card.guestsPick)
            column->addWidget(buildTimes());
        if (_guestRefusal) {
            const TextStyle caption = AppleTypography::captionStyle();
            auto* refusal = new ThemedLabel(
                QStringLiteral("That time doesn't work for the team. Pick another, or ask below."), [caption] { return caption.toFont(); },
                [] { return AppleColors::getWarning(currentTokens().brightness); });
            refusal->setTextFormat(Qt::PlainText);
            refusal->setWordWrap(true);
            refusal->setObjectName(QStringLiteral("proposal-guest-refusal"));
            refusal->setAccessibleDescription(QStringLiteral("live"));
            column->addWidget(refusal);
        }
        if (QWidget* footer = buildGuestFooter())
            column->addWidget(footer);
        return box;
    }
    if (!mayAct()) {
        std::optional<QString> named;
        if (_meeting && _ports.personName)
            named = _ports.personName(_meeting->createdBy);
        const QString organizer = named.value_or(QStringLiteral("the meeting's organizer"));
        auto* only = proposalText(QStringLiteral("Only ") + organizer + QStringLiteral(" or a workspace admin can move this meeting"),
                                  AppleTypography::captionStyle(), ColorRole::TextSecondary);
        only->setObjectName(QStringLiteral("proposal-only-organizer"));
        column->addWidget(only);
    }
    column->addWidget(buildPeople(editable()));

    if (_saveFailure) {
        AppButton* retry = proposalLink(_saveFailure->second + QStringLiteral(" Retry"), QStringLiteral("proposal-save-retry"));
        retry->setForegroundColor(currentTokens().color(ColorRole::Error));
        connect(retry, &AppButton::tapped, this, [self] {
            if (self)
                spawn(self->retrySave(), "retry a proposal save");
        });
        column->addWidget(retry, 0, Qt::AlignLeft);
    }
    if (_guestLinks) {
        const qsizetype sent = _guestLinks->sent.size();
        if (sent > 0)
            column->addWidget(proposalText(sent == 1 ? QStringLiteral("Link sent to 1 guest")
                                                     : QStringLiteral("Link sent to ") + QString::number(sent) + QStringLiteral(" guests"),
                                           AppleTypography::captionStyle(), ColorRole::TextSecondary));
        if (!_guestLinks->failed.isEmpty()) {
            auto* failed = proposalText(QStringLiteral("Couldn't email ") + _guestLinks->failed.join(QStringLiteral(", "))
                                            + QStringLiteral(". Remove and add ")
                                            + (_guestLinks->failed.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))
                                            + QStringLiteral(" again to resend."),
                                        AppleTypography::captionStyle(), ColorRole::Error);
            failed->setObjectName(QStringLiteral("proposal-guest-failed"));
            column->addWidget(failed);
        }
    }
    if (mayAct()) {
        column->addWidget(buildTimes());
        column->addWidget(buildFooter());
    }
    return box;
}

void MeetingProposalOptions::rebuild()
{
    if (_linksList) {
        // Out of the old body before it goes; buildPeople places it again.
        _linksList->hide();
        _linksList->setParent(this);
    }
    if (_body) {
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const ProposalStatus shown = status();
    const bool openBody = shown == ProposalStatus::open && !expired();
    _titleControl->setVisible(openBody);
    if (openBody) {
        _titleControl->setTitle(title());
        _titleControl->setEditable(editable() && !_in.viewerIsGuest);
        _titleControl->setSaving(!_in.viewerIsGuest && _savesInFlight > 0 && _savingField == QStringLiteral("title"));
    }
    QPointer<MeetingProposalOptions> self(this);
    if (shown == ProposalStatus::open && expired()) {
        column->addWidget(buildLine(lineText(), nullptr));
    } else if (shown == ProposalStatus::dismissed) {
        AppButton* again = nullptr;
        if (!(_localStatus != ProposalStatus::dismissed && _in.card.replaced) && _in.card.spotted && !_in.viewerIsGuest) {
            again = proposalLink(QStringLiteral("Show again"), QStringLiteral("proposal-show-again"));
            again->setEnabled(!_busy);
            again->setLoading(_busy == QStringLiteral("restore"));
            connect(again, &AppButton::tapped, this, [self] {
                if (self)
                    spawn(self->restore(), "show a proposal again");
            });
        }
        column->addWidget(buildLine(lineText(), again));
    } else if (shown == ProposalStatus::booked) {
        const bool own = _localStatus == ProposalStatus::booked || (_in.viewerId && _in.card.bookedBy == _in.viewerId);
        const bool inFlight = _localStatus == ProposalStatus::booked && _busy;
        AppButton* undo = nullptr;
        if (own && !inFlight && !_in.viewerIsGuest) {
            undo = proposalLink(QStringLiteral("Undo"), QStringLiteral("proposal-undo"));
            undo->setEnabled(!_busy);
            undo->setLoading(_busy == QStringLiteral("restore"));
            connect(undo, &AppButton::tapped, this, [self] {
                if (self)
                    spawn(self->restore(), "undo a proposal booking");
            });
        }
        column->addWidget(buildLine(lineText(), undo));
    } else {
        column->addWidget(buildOpen());
    }
    if (_error) {
        auto* error = proposalText(*_error, AppleTypography::captionStyle(), ColorRole::Error);
        error->setObjectName(QStringLiteral("proposal-error"));
        column->addWidget(error);
    }
    _column->addWidget(_body);
    _body->show();
    updateGeometry();
}

QWidget* meetingProposalCardOf(StateContainer& state, const ChatMessage& message, QWidget* parent)
{
    if (!message.metadata)
        return nullptr;
    const std::optional<MeetingProposalCardData> card = MeetingProposalCardData::fromMessage(message);
    if (!card || !state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)).state().available)
        return nullptr;
    MeetingProposalInputs inputs;
    inputs.card = *card;
    inputs.viewerId = state.read(signedInUserIdProvider).state();
    inputs.agentName = message.senderName;
    inputs.roomId = message.roomId.value_or(QString());
    if (state.contains(chatProvider)) {
        const RoomRosterMap& rosters = state.read(chatProvider).state().participantsByChatId;
        inputs.viewerIsGuest = viewerIsRoomGuest(rosters.value(inputs.roomId), inputs.viewerId);
    }
    return new MeetingProposalOptions(std::move(inputs), meetingProposalPorts(state, message.roomId.value_or(QString())), parent);
}

} // namespace tolvik
