#include "screens/meetings/instant_meeting_dialog.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/user/people_search_rules.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/meetings/invitee_chip.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/sharing/person_row.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {
namespace {

constexpr qint64 kInstantMeetingLeadMicros = 60'000'000;
constexpr char32_t kInstantMeetingSearchGlyph = 0xE151; // search

QString instantMeetingLabel(const User& user)
{
    return user.displayName.isEmpty() ? user.email : user.displayName;
}

QCoro::Task<void> instantMeetingRing(std::function<QCoro::Task<void>(QString, QStringList)> ring, QString sessionId,
                                     QStringList inviteeIds)
{
    try {
        co_await ring(std::move(sessionId), std::move(inviteeIds));
    } catch (...) {
        logCaughtFailure(logCategory("meetings.instant"), "ringing an instant meeting's invitees");
    }
}

} // namespace

InstantMeetingDialog::InstantMeetingDialog(InstantMeetingPorts ports, QWidget* parent)
    : QWidget(parent), _ports(std::move(ports)), _search(std::make_unique<WorkspacePeopleSearch>())
{
    if (!_ports.clock)
        throw std::invalid_argument("InstantMeetingDialog needs its clock");
    setObjectName(QStringLiteral("instantMeetingDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _title = new QLineEdit(this);
    _title->setObjectName(QStringLiteral("instantMeetingName"));
    _title->setPlaceholderText(QStringLiteral("Meeting name..."));
    column->addWidget(_title);
    column->addSpacing(12);
    _chips = new QWidget(this);
    _chips->setObjectName(QStringLiteral("instantMeetingChips"));
    column->addWidget(_chips);
    // The people field: a search glyph in front, a spinner at its end while the search runs.
    auto* peopleBox = new QWidget(this);
    peopleBox->setObjectName(QStringLiteral("instantMeetingPeopleBox"));
    auto* peopleRow = new QHBoxLayout(peopleBox);
    peopleRow->setContentsMargins(0, 0, 0, 0);
    peopleRow->setSpacing(6);
    auto* glyph = new GlyphLabel(kInstantMeetingSearchGlyph, 20, [] { return currentTokens().ink(50); }, peopleBox);
    glyph->setBoxSize(QSize(24, 24));
    peopleRow->addWidget(glyph);
    _query = new QLineEdit(peopleBox);
    _query->setObjectName(QStringLiteral("instantMeetingPeople"));
    _query->setPlaceholderText(QStringLiteral("Invite people (optional)..."));
    connect(_title, &QLineEdit::returnPressed, _query, [this] { _query->setFocus(); });
    connect(_query, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (_ports.search)
            _ports.search(*_search, text);
    });
    peopleRow->addWidget(_query, 1);
    _searching = new AppSpinner(AppSpinnerSize::sm, peopleBox);
    _searching->setObjectName(QStringLiteral("instantMeetingSearching"));
    _searching->hide();
    peopleRow->addWidget(_searching);
    column->addWidget(peopleBox);
    _resultsHome = new QVBoxLayout();
    column->addLayout(_resultsHome);
    column->addStretch(1);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    _cancel = new AppButton(QStringLiteral("Cancel"), this);
    _cancel->setObjectName(QStringLiteral("instantMeetingCancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    connect(_cancel, &AppButton::tapped, this, [this] { Q_EMIT closeRequested(); });
    _start = new AppButton(QStringLiteral("Start Meeting"), this);
    _start->setObjectName(QStringLiteral("instantMeetingStart"));
    _start->setVariant(AppButtonVariant::primary);
    _start->setIcon(0x260E);
    QPointer<InstantMeetingDialog> self(this);
    connect(_start, &AppButton::tapped, this, [self] {
        if (self)
            spawn(self->startMeeting(), "start an instant meeting");
    });
    actions->addWidget(_cancel);
    actions->addWidget(_start);
    column->addSpacing(12);
    column->addLayout(actions);
    connect(_search.get(), &PeopleSearchControllerBase::stateChanged, this, &InstantMeetingDialog::rebuild);
    rebuild();
}

InstantMeetingDialog::~InstantMeetingDialog()
{
    _alive.invalidate();
    _search->dispose();
}

QList<User> InstantMeetingDialog::visibleResults() const
{
    QSet<QString> picked;
    for (const User& user : _invitees)
        picked.insert(user.id);
    return visibleRoster(_search->state().results, picked);
}

void InstantMeetingDialog::addInvitee(const User& user)
{
    _invitees.append(user);
    _query->blockSignals(true);
    _query->clear();
    _query->blockSignals(false);
    rebuild();
    // An empty search empties the results.
    if (_ports.search)
        _ports.search(*_search, QString());
}

void InstantMeetingDialog::removeInvitee(const QString& userId)
{
    _invitees.erase(std::remove_if(_invitees.begin(), _invitees.end(), [&](const User& user) { return user.id == userId; }),
                    _invitees.end());
    rebuild();
}

QCoro::Task<void> InstantMeetingDialog::startMeeting()
{
    if (_starting)
        co_return;
    const std::optional<QString> userId = _ports.userId ? _ports.userId() : std::nullopt;
    if (!userId)
        co_return;
    _starting = true;
    rebuild();
    const QString trimmed = _title->text().trimmed();
    const QString title = trimmed.isEmpty() ? QStringLiteral("Meeting") : trimmed;
    QStringList participants{*userId};
    QStringList invited;
    for (const User& user : _invitees)
        invited.append(user.id);
    participants.append(invited);
    const AliveGuard alive = _alive.guard();
    QPointer<InstantMeetingDialog> self(this);
    // Copies: the dialog may close while the call opens.
    const InstantMeetingPorts ports = _ports;
    std::exception_ptr failure;
    try {
        std::optional<QString> roomId;
        if (!invited.isEmpty())
            roomId = co_await ports.createRoom(title, invited);
        InstantMeetingRequest request;
        request.roomId = roomId;
        request.participants = participants;
        request.start = ports.clock->now().plusMicros(kInstantMeetingLeadMicros);
        request.title = title;
        const ScheduledCall meeting = co_await ports.createMeeting(std::move(request));
        CallSession session = co_await ports.startMeeting(meeting.id);
        if (ports.refreshUpcoming)
            ports.refreshUpcoming();
        // The meeting runs already: a ring that fails leaves the invitees its card and calendar entry.
        if (!invited.isEmpty() && ports.ringInvitees && !session.sessionId.isEmpty())
            spawn(instantMeetingRing(ports.ringInvitees, session.sessionId, invited), "ring an instant meeting's invitees");
        if (!alive)
            co_return;
        Q_EMIT closeRequested();
        if (roomId && ports.selectChat)
            ports.selectChat(*roomId);
        // Without invitees the organiser's call opens too, so the started meeting is not left running unseen.
        if (ports.openCall)
            co_await ports.openCall(std::move(session), roomId, title);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || !self)
        co_return;
    if (_ports.notice)
        _ports.notice(QStringLiteral("Failed to start meeting: ") + instantMeetingFailureText(failure));
    _starting = false;
    rebuild();
}

void InstantMeetingDialog::rebuild()
{
    _cancel->setEnabled(!_starting);
    _start->setEnabled(!_starting);
    _start->setLabel(_starting ? QStringLiteral("Starting...") : QStringLiteral("Start Meeting"));
    _start->setLoading(_starting);
    _searching->setVisible(_search->state().loading);

    // Chips wrap onto further rows: built once per change of the invitees.
    for (QWidget* old : _chips->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    delete _chips->layout();
    auto* chipRows = new SectionFlowLayout(_chips, 6);
    chipRows->setContentsMargins(0, 0, 0, _invitees.isEmpty() ? 0 : 8);
    QPointer<InstantMeetingDialog> self(this);
    for (const User& user : _invitees) {
        auto* chip = new InviteeChip(instantMeetingLabel(user), user.id, user.displayName, std::nullopt, _chips);
        chip->setObjectName(QStringLiteral("instantMeetingChip:") + user.id);
        chip->setRemovable(true);
        const QString id = user.id;
        connect(chip, &InviteeChip::removeRequested, this, [self, id] {
            if (self)
                self->removeInvitee(id);
        });
        chipRows->addWidget(chip);
    }
    _chips->setVisible(!_invitees.isEmpty());

    if (_results) {
        _results->hide();
        _results->deleteLater();
        _results = nullptr;
    }
    const QList<User> shown = visibleResults();
    if (shown.isEmpty())
        return;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("instantMeetingResults"));
    scroll->setMaximumHeight(160);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(2);
    for (const User& user : shown) {
        PersonRowConfig config;
        config.name = instantMeetingLabel(user);
        config.id = user.id;
        config.avatarUrl = user.avatarUrl;
        if (!_starting)
            config.onTap = [self, user] {
                if (self)
                    self->addInvitee(user);
            };
        auto* row = new PersonRow(std::move(config));
        row->setObjectName(QStringLiteral("instantMeetingPerson:") + user.id);
        rows->addWidget(row);
    }
    scroll->setWidget(list);
    _results = scroll;
    _resultsHome->addWidget(scroll);
}

QCoro::Task<void> InstantMeetingDialog::show(QWidget* context, StateContainer& state, OpenCall openCall)
{
    QPointer<QWidget> where(context);
    auto notice = [where](const QString& text) {
        if (SnackBarHost* host = where ? SnackBarHost::forWidget(where) : nullptr) {
            SnackBarRequest request;
            request.text = text;
            host->show(std::move(request));
        }
    };
    auto shown = showWith(context, instantMeetingPorts(state, std::move(openCall), std::move(notice)));
    co_await std::move(shown);
}

QCoro::Task<void> InstantMeetingDialog::showWith(QWidget* context, InstantMeetingPorts ports)
{
    AdaptivePanelOptions options;
    options.followContentSize = true; // chips and results grow it
    auto job = [ports](PanelRoute& route) -> QWidget* {
        auto* dialog = new InstantMeetingDialog(ports);
        PanelRoute* target = &route;
        QObject::connect(dialog, &InstantMeetingDialog::closeRequested, &route, [target] { target->dismiss(); });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("New Meeting")), dialog, {}, 340, 0, false,
                                 true);
    };
    co_await showAdaptivePanel<bool>(
        context,
        std::move(job),
        options);
}

} // namespace tolvik
