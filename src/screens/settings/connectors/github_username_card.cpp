#include "screens/settings/connectors/github_username_card.h"

#include "core/features/feature_policy.h"
#include "core/theme/app_tokens.h"
#include "models/connectors/github_names.h"
#include "providers/connectors/github_identity_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/controls/app_tag.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kGitHubUsernameGlyph = 0xE19F;

GitHubIdentityNotifier& githubUsernameHolder(StateContainer& state, const QString& userId)
{
    return state.read(githubIdentityProvider(userId));
}

std::optional<QString> githubUsernameLoginOf(const GitHubIdentityState& state)
{
    return state.identity ? state.identity->login : std::nullopt;
}

QString githubUsernameErrorText(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what());
    if (const qsizetype at = text.indexOf(QStringLiteral("Exception: ")); at >= 0)
        text.remove(at, 11);
    return text;
}

} // namespace

GitHubUsernameBody::GitHubUsernameBody(StateContainer& state, QString userId, const QString& heading, QWidget* parent)
    : QWidget(parent), _state(&state), _userId(std::move(userId))
{
    setObjectName(QStringLiteral("github-username-body"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(6);
    if (!heading.isEmpty())
        headerRow->addWidget(new SectionLabel(heading, SectionLabelDensity::panel, std::nullopt, this));
    headerRow->addWidget(new AlphaTag(true, this));
    headerRow->addStretch(1);
    column->addLayout(headerRow);

    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(16, 12, 16, 12);
    inner->setSpacing(6);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    _field = new AppInput(AppInputVariant::standard, 1, content);
    _field->setObjectName(QStringLiteral("github-username-field"));
    _field->setHintText(QStringLiteral("GitHub username"));
    _field->setPrefixIcon(kGitHubUsernameGlyph);
    fieldRow->addWidget(_field, 1);
    _save = new AppButton(QStringLiteral("Save"), content);
    _save->setObjectName(QStringLiteral("github-username-save"));
    _save->setVariant(AppButtonVariant::primary);
    _save->setSize(AppButtonSize::md);
    fieldRow->addWidget(_save, 0, Qt::AlignTop);
    inner->addLayout(fieldRow);
    inner->addWidget(new SettingsText(QStringLiteral("So Wendo can match GitHub activity (pull requests, merges, CI runs) to you."),
                                      SettingsText::Role::caption, [](const AppTokens& tokens) { return tokens.ink(50); },
                                      content));
    _suggestion = new AppButton(QString(), content);
    _suggestion->setObjectName(QStringLiteral("github-username-suggestion"));
    _suggestion->setVariant(AppButtonVariant::ghost);
    _suggestion->setSize(AppButtonSize::xs);
    inner->addWidget(_suggestion, 0, Qt::AlignLeft);
    column->addWidget(new SettingsCard(content, this));

    GitHubIdentityNotifier& holder = githubUsernameHolder(state, _userId);
    // Filled once from what the holder has now; later changes go through follow().
    _previousLogin = githubUsernameLoginOf(holder.state());
    fill(_previousLogin.value_or(QString()));

    connect(_field, &AppInput::textChanged, this, [this](const QString&) {
        if (_filling)
            return;
        _edited = true;
        if (!_error.isEmpty()) {
            _error.clear();
            _field->setErrorText(QString());
        }
        renderControls();
    });
    connect(_field, &AppInput::submitted, this, [this](const QString&) { spawn(save(), "github username save"); });
    connect(_save, &AppButton::tapped, this, [this] { spawn(save(), "github username save"); });
    connect(_suggestion, &AppButton::tapped, this, [this] {
        const GitHubIdentityState& now = githubUsernameHolder(*_state, _userId).state();
        if (now.identity && now.identity->connectedLogin)
            spawn(save(*now.identity->connectedLogin), "github username suggestion");
    });
    listen(holder, this, [this](const GitHubIdentityState& next) { follow(next); });
    renderControls();
}

void GitHubUsernameBody::fill(const QString& text)
{
    _filling = true;
    _field->setText(text);
    _filling = false;
}

void GitHubUsernameBody::follow(const GitHubIdentityState& next)
{
    const std::optional<QString> login = githubUsernameLoginOf(next);
    // Never overwrite what the user is typing, nor the field while it saves.
    if (!_edited && !next.saving && login != _previousLogin)
        fill(login.value_or(QString()));
    _previousLogin = login;
    renderControls();
}

void GitHubUsernameBody::renderControls()
{
    if (!_state)
        return;
    const GitHubIdentityState& now = githubUsernameHolder(*_state, _userId).state();
    _field->setFieldEnabled(!now.saving);
    _save->setLoading(now.saving);
    _save->setInteractionEnabled(!now.saving);
    const std::optional<QString> connected = now.identity ? now.identity->connectedLogin : std::nullopt;
    const bool offer = connected && normalizeGitHubLogin(_field->text()).toLower() != connected->toLower();
    if (offer)
        _suggestion->setLabel(QStringLiteral("Use @") + *connected + QStringLiteral(" from your connected GitHub"));
    _suggestion->setVisible(offer);
    _suggestion->setInteractionEnabled(!now.saving);
}

QCoro::Task<void> GitHubUsernameBody::save(std::optional<QString> suggested)
{
    // A save already running owns the field.
    if (!_state || githubUsernameHolder(*_state, _userId).state().saving)
        co_return;
    if (suggested) {
        fill(*suggested);
        _edited = true;
    }
    _error.clear();
    _field->setErrorText(QString());
    QPointer<GitHubUsernameBody> self(this);
    GitHubIdentityNotifier& holder = githubUsernameHolder(*_state, _userId);
    QPointer<GitHubIdentityNotifier> alive(&holder);
    renderControls();
    try {
        co_await holder.save(_field->text());
        if (!self || !alive)
            co_return;
        self->fill(githubUsernameLoginOf(alive->state()).value_or(QString()));
        self->_edited = false;
        self->_previousLogin = githubUsernameLoginOf(alive->state());
        self->renderControls();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        self->_error = githubUsernameErrorText(error);
        self->_field->setErrorText(self->_error);
        self->renderControls();
    }
}

GitHubUsernameCard::GitHubUsernameCard(StateContainer& state, const QString& userId, const QString& heading,
                                       QWidget* parent)
    : QWidget(parent), _state(state), _userId(userId), _heading(heading)
{
    setObjectName(QStringLiteral("github-username-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::githubTeamAccess)), this,
           [this](const FeaturePolicyDecision& decision) { rebuild(decision.available); }, true);
}

void GitHubUsernameCard::rebuild(bool available)
{
    if (!available) {
        delete _body;
        setVisible(false);
        return;
    }
    if (!_body) {
        _body = new GitHubUsernameBody(_state, _userId, _heading, this);
        layout()->addWidget(_body);
    }
    setVisible(true);
}

} // namespace tolvik
