#include "screens/teams/invite_deep_link_screen.h"

#include "core/links/internal_links.h"
#include "core/links/uri_encoding.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/team_providers.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/teams/invite_card_parts.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kInviteLinkAlertGlyph = 0xE077;

ThemedLabel* inviteLinkLabel(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent)
{
    ThemedLabel* label = teamsText(text, style, role, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

std::function<QColor()> inviteLinkRole(ColorRole role)
{
    return [role] { return currentTokens().color(role); };
}

// The alert mark of the invalid-invite state.
class InviteLinkAlertMark final : public QWidget
{
public:
    explicit InviteLinkAlertMark(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("inviteLinkAlert"));
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAppGlyph(painter, QRectF(rect()), kInviteLinkAlertGlyph, 40, currentTokens().color(ColorRole::Error));
    }
};

} // namespace

bool inviteIsExpired(const Json& invite)
{
    return JsonRead::boolean(invite, "is_expired").value_or(false)
           || JsonRead::text(invite, "status") == QStringLiteral("expired");
}

bool inviteAlreadyResponded(const Json& invite)
{
    const QString status = JsonRead::text(invite, "status").value_or(QString());
    return !inviteStatusPending(status) && status != u"accepted";
}

bool inviteAddressedToViewer(const Json& invite, const std::optional<InviteViewer>& viewer)
{
    if (const std::optional<bool> addressed = JsonRead::boolean(invite, "addressed_to_viewer"))
        return *addressed;
    const std::optional<QString> invitee = JsonRead::text(invite, "invitee_email");
    if (!invitee)
        return true;
    if (!viewer || !viewer->email)
        return false;
    return viewer->email->toLower() == invitee->toLower();
}

InviteCardOffer inviteCardOffer(const Json& invite, const std::optional<InviteViewer>& viewer)
{
    if (inviteIsExpired(invite))
        return InviteCardOffer::expired;
    if (inviteAlreadyResponded(invite))
        return InviteCardOffer::responded;
    if (!viewer)
        return InviteCardOffer::signIn;
    if (inviteAddressedToViewer(invite, viewer))
        return InviteCardOffer::answer;
    return InviteCardOffer::wrongAccount;
}

QString inviteWrongAccountText(const Json& invite, const std::optional<InviteViewer>& viewer)
{
    // Without an address on the invite, the banner still says whose account is in use.
    const QString invitee = inviteText(invite, "invitee_email").value_or(QStringLiteral("another account"));
    const QString signedInAs = viewer && viewer->email && !viewer->email->isEmpty() ? *viewer->email
                                                                                    : QStringLiteral("another account");
    return QStringLiteral("This invite is for ") + invitee + QStringLiteral(". You're signed in as ") + signedInAs
           + QLatin1Char('.');
}

QString inviteSignInLocation(const QString& token)
{
    return QStringLiteral("/auth?redirect=") + encodeQueryComponent(codeRoute(QStringLiteral("/invite"), token));
}

InviteDeepLinkScreen::InviteDeepLinkScreen(StateContainer& state, QString token,
                                           std::function<void(const QString&)> navigate, InviteLinkDeps deps, QWidget* parent)
    : QWidget(parent)
    , _state(&state)
    , _token(std::move(token))
    , _navigate(std::move(navigate))
    , _deps(std::move(deps))
    , _answers(_deps.answers ? _deps.answers : std::make_shared<InviteLinkAnswers>(state))
{
    setObjectName(QStringLiteral("inviteDeepLinkScreen"));
    _page = new QVBoxLayout(this);
    _page->setContentsMargins(0, 0, 0, 0);
    _page->addStretch(1);
    _row = new QHBoxLayout();
    _row->addStretch(1);
    _row->addStretch(1);
    _page->addLayout(_row);
    _page->addStretch(1);
    rebuild();
    // Once, after the first frame.
    QTimer::singleShot(0, this, [this] { spawn(resolve(), "teams.invite.resolve"); });
}

InviteDeepLinkScreen::~InviteDeepLinkScreen() = default;

std::optional<InviteViewer> InviteDeepLinkScreen::viewer() const
{
    if (_deps.viewer)
        return _deps.viewer();
    return _answers->viewer();
}

QCoro::Task<void> InviteDeepLinkScreen::resolve()
{
    QPointer<InviteDeepLinkScreen> self(this);
    std::optional<Json> record;
    if (_deps.resolve) {
        QCoro::Task<std::optional<Json>> resolving = _deps.resolve(_token);
        record = co_await std::move(resolving);
    } else {
        const std::shared_ptr<InviteLinkAnswers> answers = _answers;
        record = co_await answers->resolve(_token);
    }
    if (!self)
        co_return;
    self->_loading = false;
    if (!record) {
        self->_error = QStringLiteral("This invite link is invalid or has been cancelled.");
        self->rebuild();
        co_return;
    }
    self->_invite = record;
    self->rebuild();
    const bool accepted = JsonRead::text(*record, "status") == QStringLiteral("accepted");
    const bool notForOthers = JsonRead::boolean(*record, "addressed_to_viewer") != std::optional<bool>(false);
    if (accepted && notForOthers && self->viewer()) {
        StateContainer* state = self->_state;
        if (const std::optional<QString> teamId = inviteText(*record, "team_id")) {
            co_await activateWorkspace(*state, *teamId);
            if (!self)
                co_return;
        }
        startTeamsRefresh(*state);
        self->_navigate(QStringLiteral("/home"));
    }
}

std::optional<QString> InviteDeepLinkScreen::startAnswer()
{
    if (!_invite || _busy)
        return std::nullopt;
    setBusy(true);
    return JsonRead::text(*_invite, "id").value_or(QString());
}

QCoro::Task<void> InviteDeepLinkScreen::accept()
{
    const std::optional<QString> inviteId = startAnswer();
    if (!inviteId)
        co_return;
    QPointer<InviteDeepLinkScreen> self(this);
    const std::shared_ptr<InviteLinkAnswers> answers = _answers;
    const Json result = co_await answers->accept(*inviteId);
    if (!self)
        co_return;
    if (JsonRead::boolean(result, "success").value_or(false)) {
        std::optional<QString> teamId = inviteText(result, "teamId");
        if (!teamId)
            teamId = inviteText(*self->_invite, "team_id");
        co_await followAcceptedInvite(*self->_state, teamId);
        if (self)
            self->_navigate(QStringLiteral("/home"));
        co_return;
    }
    self->_busy = false;
    if (JsonRead::boolean(result, "wrongAccount").value_or(false)) {
        Json copy = *self->_invite;
        copy["addressed_to_viewer"] = false;
        self->_invite = copy;
        self->_error.clear();
    } else {
        self->_error = inviteText(result, "error").value_or(QStringLiteral("Couldn't accept the invite. Please try again."));
    }
    self->rebuild();
}

QCoro::Task<void> InviteDeepLinkScreen::decline()
{
    const std::optional<QString> inviteId = startAnswer();
    if (!inviteId)
        co_return;
    QPointer<InviteDeepLinkScreen> self(this);
    const std::shared_ptr<InviteLinkAnswers> answers = _answers;
    const bool declined = co_await answers->decline(*inviteId);
    if (!self)
        co_return;
    if (!declined) {
        // A failed decline is said, and the invite stays to answer again.
        self->_busy = false;
        self->_error = QStringLiteral("Failed to decline invite");
        self->rebuild();
        co_return;
    }
    self->_navigate(QStringLiteral("/home"));
}

void InviteDeepLinkScreen::signIn()
{
    _navigate(inviteSignInLocation(_token));
}

QCoro::Task<void> InviteDeepLinkScreen::signInWithDifferentAccount()
{
    QPointer<InviteDeepLinkScreen> self(this);
    if (_deps.signOut) {
        QCoro::Task<void> signingOut = _deps.signOut();
        co_await std::move(signingOut);
    } else {
        const std::shared_ptr<InviteLinkAnswers> answers = _answers;
        co_await answers->signOut();
    }
    if (self)
        self->signIn();
}

void InviteDeepLinkScreen::setBusy(bool busy)
{
    _busy = busy;
    setInviteAnswersBusy(_accept, _decline, busy);
}

void InviteDeepLinkScreen::rebuild()
{
    if (_content) {
        _row->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _accept = nullptr;
    _decline = nullptr;
    if (_loading) {
        _content = new QWidget(this);
        _content->setObjectName(QStringLiteral("inviteLinkLoading"));
        auto* layout = new QVBoxLayout(_content);
        layout->addWidget(new AppSpinner(AppSpinnerSize::lg, _content), 0, Qt::AlignCenter);
    } else if (!_invite) {
        _content = new QWidget(this);
        _content->setObjectName(QStringLiteral("inviteLinkInvalid"));
        _content->setMaximumWidth(400);
        auto* layout = new QVBoxLayout(_content);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(12);
        layout->addWidget(new InviteLinkAlertMark(_content), 0, Qt::AlignHCenter);
        layout->addWidget(inviteLinkLabel(QStringLiteral("Invalid invite"), AppleTypography::headingStyle(),
                                          ColorRole::TextPrimary, _content));
        auto* text = inviteLinkLabel(_error, AppleTypography::bodyStyle(), ColorRole::TextSecondary,
                                     _content);
        text->setObjectName(QStringLiteral("inviteLinkErrorText"));
        layout->addWidget(text);
        auto* home = new AppButton(QStringLiteral("Go home"), _content);
        home->setObjectName(QStringLiteral("inviteLinkGoHome"));
        connect(home, &AppInteraction::tapped, this, [this] { _navigate(QStringLiteral("/home")); });
        layout->addWidget(home, 0, Qt::AlignHCenter);
    } else {
        _content = buildCard();
    }
    // Centred, at most 400 points of column (and its margins) wide.
    _content->setMaximumWidth(400 + 48);
    _content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _row->insertWidget(1, _content, 100);
    _content->show();
}

QWidget* InviteDeepLinkScreen::buildCard()
{
    const Json& invite = *_invite;
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("inviteLinkCard"));
    card->setMaximumWidth(400 + 48);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    const QString name = inviteTeamName(invite);
    layout->addWidget(new InviteTeamAvatar(inviteAvatarLetter(name), 64, card), 0, Qt::AlignHCenter);
    auto* title = inviteLinkLabel(QStringLiteral("Join ") + name, AppleTypography::headingStyle(),
                                  ColorRole::TextPrimary, card);
    title->setObjectName(QStringLiteral("inviteLinkTitle"));
    layout->addWidget(title);
    auto* invited = inviteLinkLabel(inviteInvitedLine(invite, false), AppleTypography::bodyStyle(),
                                    ColorRole::TextSecondary, card);
    invited->setObjectName(QStringLiteral("inviteLinkInvitedLine"));
    layout->addWidget(invited);
    if (const std::optional<QString> message = inviteText(invite, "message"))
        layout->addWidget(new InviteMessageBox(*message, card));

    const std::optional<InviteViewer> who = viewer();
    switch (inviteCardOffer(invite, who)) {
    case InviteCardOffer::expired:
        layout->addWidget(new InviteBanner(QStringLiteral("This invite has expired."),
                                           [] { return currentTokens().colors.accentAmber; }, card));
        break;
    case InviteCardOffer::responded:
        layout->addWidget(new InviteBanner(QStringLiteral("This invite has already been responded to."),
                                           inviteLinkRole(ColorRole::TextSecondary), card));
        break;
    case InviteCardOffer::signIn: {
        auto* signIn = new AppButton(QStringLiteral("Sign in to accept"), card);
        signIn->setObjectName(QStringLiteral("inviteLinkSignIn"));
        signIn->setFullWidth(true);
        connect(signIn, &AppInteraction::tapped, this, [this] { this->signIn(); });
        layout->addWidget(signIn);
        if (const std::optional<QString> email = inviteText(invite, "invitee_email")) {
            TextStyle small = AppleTypography::captionStyle();
            auto* sentTo = inviteLinkLabel(QStringLiteral("Invite sent to ") + *email, small,
                                           ColorRole::TextSecondary, card);
            sentTo->setObjectName(QStringLiteral("inviteLinkSentTo"));
            layout->addWidget(sentTo);
        }
        break;
    }
    case InviteCardOffer::answer: {
        if (!_error.isEmpty()) {
            auto* error = inviteLinkLabel(_error, AppleTypography::bodySmStyle(), ColorRole::Error, card);
            error->setObjectName(QStringLiteral("inviteLinkError"));
            layout->addWidget(error);
        }
        _accept = new AppButton(QStringLiteral("Accept invite"), card);
        _accept->setObjectName(QStringLiteral("inviteLinkAccept"));
        _accept->setFullWidth(true);
        connect(_accept, &AppInteraction::tapped, this, [this] { spawn(accept(), "teams.invite.accept"); });
        layout->addWidget(_accept);
        _decline = new AppButton(QStringLiteral("Decline"), card);
        _decline->setObjectName(QStringLiteral("inviteLinkDecline"));
        _decline->setVariant(AppButtonVariant::ghost);
        _decline->setFullWidth(true);
        connect(_decline, &AppInteraction::tapped, this, [this] { spawn(decline(), "teams.invite.decline"); });
        layout->addWidget(_decline);
        setBusy(_busy);
        break;
    }
    case InviteCardOffer::wrongAccount: {
        auto* banner = new InviteBanner(inviteWrongAccountText(invite, who), inviteLinkRole(ColorRole::Error), card);
        banner->setObjectName(QStringLiteral("inviteLinkWrongAccount"));
        layout->addWidget(banner);
        auto* other = new AppButton(QStringLiteral("Sign in with a different account"), card);
        other->setObjectName(QStringLiteral("inviteLinkOtherAccount"));
        other->setVariant(AppButtonVariant::outline);
        other->setFullWidth(true);
        connect(other, &AppInteraction::tapped, this,
                [this] { spawn(signInWithDifferentAccount(), "teams.invite.other account"); });
        layout->addWidget(other);
        break;
    }
    }
    return card;
}

} // namespace tolvik
