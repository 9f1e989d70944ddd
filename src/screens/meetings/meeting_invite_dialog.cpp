#include "screens/meetings/meeting_invite_dialog.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/auth/auth_notifier.h"
#include "providers/meetings/meeting_invitations.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {
namespace {

ThemedLabel* inviteDialogText(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); }, parent);
    label->setWordWrap(true);
    return label;
}

QString inviteDialogName(const InvitePerson& person)
{
    return person.name.isEmpty() ? person.email.value_or(QString()) : person.name;
}

QString inviteDialogReason(std::exception_ptr error)
{
    return exceptionText(error, QString());
}

} // namespace

MeetingInvitePorts meetingInvitePorts(StateContainer& state, QString meetingId, QWidget* context)
{
    QPointer<StateContainer> window(&state);
    QPointer<QWidget> where(context);
    MeetingInvitePorts ports;
    ports.search = activeWorkspaceSearch(state);
    ports.inviteByEmail = [window, meetingId](QString address) {
        return emailMeetingInvitation(window, meetingId, std::move(address));
    };
    ports.inviteUser = [window](QString userId, QString message) {
        return postMeetingInvitation(window, std::move(userId), std::move(message));
    };
    ports.scheduler = &meetingInviteScheduler(state);
    ports.accountCheck = [window]() -> std::function<bool()> {
        if (!window)
            return [] { return false; };
        return accountCheck(*window);
    };
    ports.notice = [where](const QString& text, qint64 ms) {
        if (SnackBarHost* host = where ? SnackBarHost::forWidget(where) : nullptr) {
            SnackBarRequest request;
            request.text = text;
            request.durationMs = ms;
            host->show(std::move(request));
        }
    };
    return ports;
}

MeetingInviteDialog::MeetingInviteDialog(QString meetingId, QString link, QString title, MeetingInvitePorts ports,
                                         QWidget* parent)
    : QWidget(parent)
    , _meetingId(std::move(meetingId))
    , _link(std::move(link))
    , _title(std::move(title))
    , _ports(std::move(ports))
    , _search(std::make_unique<WorkspacePeopleSearch>())
{
    if (!_ports.scheduler)
        throw std::invalid_argument("MeetingInviteDialog needs its scheduler");
    setObjectName(QStringLiteral("meetingInviteDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const TextStyle caption = AppleTypography::captionStyle().withWeight(AppleTypography::semibold());
    column->addWidget(inviteDialogText(QStringLiteral("MEETING LINK"), caption, ColorRole::TextSecondary, this));
    auto* linkRow = new QHBoxLayout();
    auto* linkText = inviteDialogText(_link, AppleTypography::bodySmStyle(), ColorRole::TextSecondary, this);
    linkText->setWordWrap(false);
    linkRow->addWidget(linkText, 1);
    _copy = new AppButton(QStringLiteral("Copy"), this);
    _copy->setObjectName(QStringLiteral("meetingInviteCopy"));
    _copy->setVariant(AppButtonVariant::ghost);
    _copy->setSize(AppButtonSize::sm);
    connect(_copy, &AppButton::tapped, this, &MeetingInviteDialog::copyLink);
    linkRow->addWidget(_copy);
    column->addLayout(linkRow);
    column->addSpacing(10);
    column->addWidget(inviteDialogText(QStringLiteral("INVITE FROM TOLVIK"), caption, ColorRole::TextSecondary, this));
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("meetingInviteSearch"));
    _field->setPlaceholderText(QStringLiteral("Search by name or email..."));
    connect(_field, &QLineEdit::textChanged, this, &MeetingInviteDialog::searchUsers);
    column->addWidget(_field);
    _resultsHome = new QVBoxLayout();
    column->addLayout(_resultsHome);
    column->addStretch(1);
    connect(_search.get(), &PeopleSearchControllerBase::stateChanged, this, &MeetingInviteDialog::rebuild);
    rebuild();
}

MeetingInviteDialog::~MeetingInviteDialog()
{
    _copiedTimer.cancel();
    _search->dispose();
}

QList<InvitePerson> MeetingInviteDialog::visibleResults() const
{
    return invitePeopleFound(_search->state().results);
}

std::optional<QString> MeetingInviteDialog::typedEmail() const
{
    const QString typed = _query.trimmed().toLower();
    if (!isInviteEmail(typed))
        return std::nullopt;
    for (const InvitePerson& person : visibleResults()) {
        if (person.email && person.email->toLower() == typed)
            return std::nullopt;
    }
    return typed;
}

std::optional<QString> MeetingInviteDialog::emailRowTitle() const
{
    const std::optional<QString> typed = typedEmail();
    if (!typed)
        return std::nullopt;
    return (_emailed.contains(*typed) ? QStringLiteral("Invite link emailed to ") : QStringLiteral("Send invite link to "))
           + *typed;
}

void MeetingInviteDialog::searchUsers(const QString& text)
{
    _query = text;
    rebuild();
    if (_ports.search)
        _ports.search(*_search, text);
}

Scheduler& MeetingInviteDialog::scheduler() const
{
    return *_ports.scheduler;
}

void MeetingInviteDialog::copyLink()
{
    copyTextToClipboard(_link);
    if (_ports.notice)
        _ports.notice(QStringLiteral("Link copied"), 1000);
    if (_copied)
        return; // "Copied" runs from the first copy
    _copied = true;
    rebuild();
    QPointer<MeetingInviteDialog> self(this);
    _copiedTimer = scheduler().singleShot(2000, [self] {
        if (!self)
            return;
        self->_copied = false;
        self->rebuild();
    });
}

QCoro::Task<void> MeetingInviteDialog::inviteByEmail(QString address)
{
    if (_sending || _emailed.contains(address))
        co_return;
    _sending = true;
    rebuild();
    QPointer<MeetingInviteDialog> self(this);
    std::exception_ptr failure;
    try {
        co_await _ports.inviteByEmail(address);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _sending = false;
    if (failure) {
        if (_ports.notice)
            _ports.notice(QStringLiteral("Failed to send invite: ") + inviteDialogReason(failure), 4000);
    } else {
        _emailed.insert(address);
        if (_ports.notice)
            _ports.notice(QStringLiteral("Invite link emailed to ") + address, 2000);
    }
    rebuild();
}

QCoro::Task<void> MeetingInviteDialog::inviteUser(InvitePerson person)
{
    const std::function<bool()> same = _ports.accountCheck ? _ports.accountCheck() : std::function<bool()>();
    if (!same)
        co_return; // nobody signed in
    _invited.insert(person.userId);
    rebuild();
    QPointer<MeetingInviteDialog> self(this);
    const QString message = QStringLiteral("You're invited to \"") + _title + QStringLiteral("\"!\n\nJoin here: ") + _link;
    MeetingInviteSend outcome = MeetingInviteSend::stopped;
    std::exception_ptr failure;
    try {
        outcome = co_await _ports.inviteUser(person.userId, message);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !same())
        co_return;
    if (failure) {
        _invited.remove(person.userId);
        rebuild();
        if (_ports.notice)
            _ports.notice(QStringLiteral("Failed to invite: ") + inviteDialogReason(failure), 4000);
        co_return;
    }
    if (outcome == MeetingInviteSend::sent && _ports.notice)
        _ports.notice(QStringLiteral("Invite sent to ") + inviteDialogName(person), 1000);
}

void MeetingInviteDialog::rebuild()
{
    _copy->setLabel(_copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    _copy->setIcon(_copied ? U'✓' : U'⧉');
    if (_results) {
        _resultsHome->removeWidget(_results);
        _results->hide();
        _results->deleteLater();
    }
    _results = new QWidget(this);
    auto* column = new QVBoxLayout(_results);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (const std::optional<QString> typed = typedEmail()) {
        column->addWidget(inviteDialogText(QStringLiteral("Not on Tolvik"),
                                           AppleTypography::captionStyle().withWeight(AppleTypography::semibold()),
                                           ColorRole::TextSecondary, _results));
        auto* row = new AppButton(*emailRowTitle(), _results);
        row->setObjectName(QStringLiteral("meetingInviteEmailRow"));
        row->setVariant(AppButtonVariant::ghost);
        row->setIcon(_emailed.contains(*typed) ? U'✓' : U'✉');
        row->setLoading(_sending);
        row->setInteractionEnabled(!_emailed.contains(*typed) && !_sending);
        row->setToolTip(QStringLiteral("They get the meeting link by email and join as a guest"));
        const QString address = *typed;
        connect(row, &AppButton::tapped, this, [this, address] { spawn(inviteByEmail(address), "meeting invite email"); });
        column->addWidget(row, 0, Qt::AlignLeft);
    }
    for (const InvitePerson& person : visibleResults()) {
        auto* row = new QHBoxLayout();
        row->addWidget(inviteDialogText(inviteDialogName(person), AppleTypography::bodySmStyle(), ColorRole::TextPrimary,
                                        _results),
                       1);
        auto* action = new AppButton(_invited.contains(person.userId) ? QStringLiteral("Sent") : QStringLiteral("Invite"),
                                     _results);
        action->setObjectName(QStringLiteral("meetingInvite-") + person.userId);
        action->setSize(AppButtonSize::sm);
        if (_invited.contains(person.userId)) {
            action->setIcon(U'✓');
            action->setVariant(AppButtonVariant::secondary);
            action->setInteractionEnabled(false);
        } else {
            action->setVariant(AppButtonVariant::ghost);
            connect(action, &AppButton::tapped, this, [this, person] { spawn(inviteUser(person), "meeting invite"); });
        }
        row->addWidget(action);
        column->addLayout(row);
    }
    _resultsHome->addWidget(_results);
    _results->show();
}

QCoro::Task<void> MeetingInviteDialog::show(QWidget* context, StateContainer& state, QString meetingId, QString link,
                                            QString title)
{
    MeetingInvitePorts ports = meetingInvitePorts(state, meetingId, context);
    auto job = [=](PanelRoute& route) -> QWidget* {
        auto* dialog = new MeetingInviteDialog(meetingId, link, title, ports);
        auto* done = new AppButton(QStringLiteral("Done"));
        PanelRoute* target = &route;
        QObject::connect(done, &AppButton::tapped, &route, [target] { target->dismiss(); });
        auto* heading = new QWidget();
        auto* lines = new QVBoxLayout(heading);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(AdaptivePanel::titleText(QStringLiteral("Invite People")));
        lines->addWidget(inviteDialogText(title, AppleTypography::bodySmStyle(), ColorRole::TextSecondary, heading));
        return new AdaptivePanel(heading, dialog, {done}, 360, 0, false, true);
    };
    co_await showAdaptivePanel<bool>(context, std::move(job));
}

} // namespace tolvik
