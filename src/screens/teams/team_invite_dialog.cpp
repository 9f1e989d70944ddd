#include "screens/teams/team_invite_dialog.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/team_providers.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/panels/panel_route.h"
#include "widgets/teams/invite_card_parts.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

TeamInviteDialog::TeamInviteDialog(StateContainer& state, QString inviteId, std::optional<QString> teamId,
                                   PanelRoute* route, TeamInviteDialogDeps deps, QWidget* parent)
    : QWidget(parent)
    , _state(&state)
    , _inviteId(std::move(inviteId))
    , _teamId(std::move(teamId))
    , _route(route)
    , _answers(std::move(deps.answers))
    , _invites(deps.invites ? deps.invites : &state.read(myInvitesProvider))
{
    if (!_answers.accept || !_answers.decline)
        throw std::invalid_argument("TeamInviteDialog needs its invite answers");
    setObjectName(QStringLiteral("teamInviteDialog"));
    setMaximumWidth(kMaxWidth);
    setMinimumWidth(300);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 20, 20, 20);
    repaintOnThemeChange(this);
    listen(*_invites, this, [this](const TeamLoadState<QList<Json>>&) {
        // While an answer is on its way the invite body stays, busy.
        if (!_busy)
            rebuild();
    });
    rebuild();
}

TeamInviteDialog::~TeamInviteDialog() = default;

AppButton* TeamInviteDialog::acceptButton() const
{
    return _accept;
}

AppButton* TeamInviteDialog::declineButton() const
{
    return _decline;
}

QCoro::Task<void> TeamInviteDialog::show(QWidget* context, StateContainer& state, QString inviteId,
                                         std::optional<QString> teamId)
{
    PanelRouteOptions options;
    options.presentation = PanelPresentation::dialog;
    options.followContentSize = true;
    options.title = QStringLiteral("Team invite");
    PanelRoute* route = PanelRoute::open(context, nullptr, options);
    if (!route->isFinished()) {
        TeamInviteDialogDeps deps;
        deps.answers = windowInviteAnswers(state);
        route->setContent(new TeamInviteDialog(state, inviteId, teamId, route, std::move(deps)));
    }
    QCoro::Task<std::optional<std::any>> closing = route->result();
    co_await std::move(closing);
}

QSize TeamInviteDialog::sizeHint() const
{
    return {kMaxWidth, QWidget::sizeHint().height()};
}

void TeamInviteDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(path, currentTokens().colors.modalBackground);
}

void TeamInviteDialog::clearBody()
{
    if (_body) {
        _column->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
    }
    _accept = nullptr;
    _decline = nullptr;
    _errorLabel = nullptr;
}

void TeamInviteDialog::rebuild()
{
    const TeamLoadState<QList<Json>>& invites = _invites->state();
    if (invites.isLoading && !invites.hasValue() && !invites.error) {
        clearBody();
        _body = new QWidget(this);
        _body->setObjectName(QStringLiteral("teamInviteLoading"));
        _body->setFixedHeight(120);
        auto* layout = new QVBoxLayout(_body);
        layout->addWidget(new AppSpinner(AppSpinnerSize::md, _body), 0, Qt::AlignCenter);
        _column->addWidget(_body);
    _body->show();
        return;
    }
    if (invites.error && !invites.hasValue()) {
        showErrorBody(QStringLiteral("Could not load invite: ") + *invites.error);
        return;
    }
    for (const Json& invite : invites.value.value_or(QList<Json>())) {
        if (JsonRead::text(invite, "id") == _inviteId) {
            showInviteBody(invite);
            return;
        }
    }
    showErrorBody(
        QStringLiteral("This invite is no longer available. It may have been accepted, declined, or revoked."));
}

void TeamInviteDialog::showErrorBody(const QString& message)
{
    clearBody();
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("teamInviteErrorBody"));
    auto* layout = new QVBoxLayout(_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    TextStyle title = AppleTypography::headingStyle();
    layout->addWidget(teamsText(QStringLiteral("Team invite"), title, ColorRole::TextPrimary, _body));
    auto* text = teamsText(message, AppleTypography::bodyStyle(), ColorRole::TextSecondary, _body);
    text->setObjectName(QStringLiteral("teamInviteErrorText"));
    layout->addWidget(text);
    auto* close = new AppButton(QStringLiteral("Close"), _body);
    close->setObjectName(QStringLiteral("teamInviteClose"));
    close->setVariant(AppButtonVariant::ghost);
    connect(close, &AppInteraction::tapped, this, [this] { this->close(); });
    layout->addWidget(close, 0, Qt::AlignRight);
    _column->addWidget(_body);
    _body->show();
}

void TeamInviteDialog::showInviteBody(const Json& invite)
{
    clearBody();
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("teamInviteBody"));
    auto* layout = new QVBoxLayout(_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const QString name = inviteTeamName(invite);
    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    head->addWidget(new InviteTeamAvatar(inviteAvatarLetter(name), 44, _body), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    TextStyle titleStyle = AppleTypography::bodyStyle().withWeight(AppleTypography::semibold());
    titleStyle.size = 16;
    auto* title = teamsText(name, titleStyle, ColorRole::TextPrimary, _body);
    title->setObjectName(QStringLiteral("teamInviteName"));
    title->setWordWrap(false);
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, kMaxWidth - 40 - 44 - 12));
    names->addWidget(title);
    auto* invited = teamsText(inviteInvitedLine(invite, true), AppleTypography::bodySmStyle(),
                                      ColorRole::TextSecondary, _body);
    invited->setObjectName(QStringLiteral("teamInviteInvitedLine"));
    invited->setMaximumHeight(invited->fontMetrics().lineSpacing() * 2 + 2);
    names->addWidget(invited);
    head->addLayout(names, 1);
    layout->addLayout(head);

    if (const std::optional<QString> description = inviteText(invite, "team_description")) {
        auto* text = teamsText(*description, AppleTypography::bodySmStyle(), ColorRole::TextPrimary, _body);
        text->setObjectName(QStringLiteral("teamInviteDescription"));
        layout->addWidget(text);
    }
    if (const std::optional<QString> message = inviteText(invite, "message"))
        layout->addWidget(new InviteMessageBox(*message, _body));

    _errorLabel = teamsText(_error, AppleTypography::bodySmStyle(), ColorRole::Error, _body);
    _errorLabel->setObjectName(QStringLiteral("teamInviteError"));
    _errorLabel->setVisible(!_error.isEmpty());
    layout->addWidget(_errorLabel);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    _decline = new AppButton(QStringLiteral("Decline"), _body);
    _decline->setObjectName(QStringLiteral("teamInviteDecline"));
    _decline->setVariant(AppButtonVariant::ghost);
    _accept = new AppButton(QStringLiteral("Accept"), _body);
    _accept->setObjectName(QStringLiteral("teamInviteAccept"));
    _accept->setVariant(AppButtonVariant::primary);
    connect(_decline, &AppInteraction::tapped, this, [this] {
        if (!_busy)
            spawn(decline(), "teams.invite.decline");
    });
    connect(_accept, &AppInteraction::tapped, this, [this] {
        if (!_busy)
            spawn(accept(), "teams.invite.accept");
    });
    actions->addWidget(_decline);
    actions->addWidget(_accept);
    layout->addLayout(actions);
    _column->addWidget(_body);
    _body->show();
    setBusy(_busy);
}

void TeamInviteDialog::setBusy(bool busy)
{
    _busy = busy;
    setInviteAnswersBusy(_accept, _decline, busy);
}

void TeamInviteDialog::setError(const QString& error)
{
    _error = error;
    if (_errorLabel) {
        _errorLabel->setText(error);
        _errorLabel->setVisible(!error.isEmpty());
    }
}

void TeamInviteDialog::close()
{
    if (_route)
        _route->close(true);
}

QCoro::Task<void> TeamInviteDialog::accept()
{
    QPointer<TeamInviteDialog> self(this);
    setBusy(true);
    setError(QString());
    const Json result = co_await _answers.accept(_inviteId);
    if (!self || !self->_route)
        co_return;
    if (JsonRead::boolean(result, "success").value_or(false)) {
        std::optional<QString> teamId = inviteText(result, "teamId");
        if (!teamId)
            teamId = self->_teamId;
        StateContainer* state = self->_state;
        QPointer<PanelRoute> route = self->_route;
        // The switch belongs to the window, not to the dialog that closes now.
        spawn(followAcceptedInvite(*state, teamId), "teams.invite.follow");
        if (route)
            route->close(true);
        co_return;
    }
    self->setBusy(false);
    self->setError(inviteText(result, "error").value_or(QStringLiteral("Failed to accept invite")));
    self->rebuild();
}

QCoro::Task<void> TeamInviteDialog::decline()
{
    QPointer<TeamInviteDialog> self(this);
    setBusy(true);
    setError(QString());
    const bool declined = co_await _answers.decline(_inviteId);
    if (!self || !self->_route)
        co_return;
    if (declined) {
        self->_state->read(myInvitesProvider).reload();
        self->close();
        co_return;
    }
    self->setBusy(false);
    self->setError(QStringLiteral("Failed to decline invite"));
    self->rebuild();
}

} // namespace tolvik
