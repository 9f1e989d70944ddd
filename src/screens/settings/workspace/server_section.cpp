#include "screens/settings/workspace/server_section.h"

#include "core/theme/app_tokens.h"
#include "providers/admin/server_admin_notifiers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/settings/workspace/server_section_parts.h"
#include "screens/settings/workspace/server_workspaces_block.h"
#include "screens/settings/settings_section.h"
#include "utils/async/spawn.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/clock.h"
#include "widgets/display/amount_text.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_identity.h"
#include "widgets/people/person_name.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_nav.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

// Shared pieces

namespace server_section {

QWidget* heading(const QString& text, QWidget* parent)
{
    return new SectionLabel(text, SectionLabelDensity::panel, std::nullopt, parent);
}

QWidget* loading(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("server-loading"));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(16, 12, 16, 12);
    line->addWidget(new AppSpinner(AppSpinnerSize::sm, box), 0, Qt::AlignCenter);
    return box;
}

QWidget* errorText(const QString& text, QWidget* parent)
{
    auto* label = new SettingsText(text, SettingsText::Role::caption,
                                   [](const AppTokens& tokens) { return tokens.colors.destructive; }, parent);
    label->setObjectName(QStringLiteral("server-error"));
    label->setContentsMargins(16, 6, 16, 6);
    return label;
}

QWidget* note(const QString& text, QWidget* parent)
{
    auto* title = new SettingsText(text, SettingsText::Role::caption,
                                   [](const AppTokens& tokens) { return tokens.ink(40); });
    auto* row = new SettingsRow(title, nullptr, QString(), nullptr, SettingsRow::defaultPadding(), parent);
    row->setObjectName(QStringLiteral("server-note"));
    return row;
}

QWidget* ownerLabel(QWidget* parent)
{
    auto* label = new SettingsText(QStringLiteral("Owner"), SettingsText::Role::caption,
                                   [](const AppTokens& tokens) { return tokens.ink(40); }, parent);
    label->setObjectName(QStringLiteral("server-owner-label"));
    return label;
}

QWidget* loadMore(bool busy, std::function<void()> onTap, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("server-load-more"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new SettingsDivider(SettingsDividerInset::none, box));
    auto* button = new AppButton(QStringLiteral("Load more"));
    button->setObjectName(QStringLiteral("server-load-more-button"));
    button->setVariant(AppButtonVariant::ghost);
    button->setSize(AppButtonSize::sm);
    button->setLoading(busy);
    button->setInteractionEnabled(!busy);
    QObject::connect(button, &AppInteraction::tapped, box, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    return box;
}

void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace server_section

// Sentences

namespace {

QString serverChangeName(const ServerAuditNames& names, const std::optional<QString>& id)
{
    if (!id)
        return QString();
    return names.value(*id).value_or(QString());
}

QString serverChangeAmount(const Json& detail, const char* key)
{
    const auto found = detail.is_object() ? detail.find(key) : detail.end();
    if (found != detail.end() && found->is_number())
        return formatInr(found->get<double>(), InrSmallAmounts::twoDecimals);
    return QStringLiteral("a new amount");
}

bool serverChangeHasAmount(const Json& detail, const char* key)
{
    const auto found = detail.is_object() ? detail.find(key) : detail.end();
    return found != detail.end() && !found->is_null();
}

} // namespace

QString describeServerChange(const ServerAuditEntry& entry, const ServerAuditNames& names)
{
    std::optional<QString> actor;
    if (entry.actorId) {
        const QString name = serverChangeName(names, entry.actorId);
        actor = name.isEmpty() ? QStringLiteral("Someone") : name;
    }
    const QString actorOrServer = actor.value_or(QStringLiteral("The server"));
    const QString entityName = serverChangeName(names, entry.entityId);
    const QString subject = entityName.isEmpty() ? QStringLiteral("someone") : entityName;
    const QString workspaces = entityName.isEmpty() ? QStringLiteral("a workspace's") : entityName + QStringLiteral("'s");
    const QString& action = entry.action;
    if (action == QLatin1String("server_admin.grant")) {
        if (actor)
            return *actor + QStringLiteral(" made ") + subject + QStringLiteral(" a server admin");
        return subject + QStringLiteral(" became a server admin");
    }
    if (action == QLatin1String("server_admin.revoke")) {
        if (actor)
            return *actor + QStringLiteral(" removed ") + subject + QStringLiteral(" as a server admin");
        return subject + QStringLiteral(" stopped being a server admin");
    }
    if (action == QLatin1String("ai_limit.global_override"))
        return actorOrServer + QStringLiteral(" set the server's monthly AI limit to ")
            + serverChangeAmount(entry.detail, "cap_inr");
    if (action == QLatin1String("ai_limit.user_override"))
        return actorOrServer + QStringLiteral(" set ") + subject + QStringLiteral("'s monthly AI limit to ")
            + serverChangeAmount(entry.detail, "cap_inr");
    if (action == QLatin1String("ai_limit.workspace_ceiling")) {
        if (!serverChangeHasAmount(entry.detail, "ceiling_inr"))
            return actorOrServer + QStringLiteral(" removed ") + workspaces + QStringLiteral(" AI ceiling");
        return actorOrServer + QStringLiteral(" set ") + workspaces + QStringLiteral(" AI ceiling to ")
            + serverChangeAmount(entry.detail, "ceiling_inr");
    }
    if (action == QLatin1String("ai_limit.workspace_limit")) {
        if (!serverChangeHasAmount(entry.detail, "limit_inr"))
            return actorOrServer + QStringLiteral(" removed ") + workspaces + QStringLiteral(" own AI limit");
        return actorOrServer + QStringLiteral(" set ") + workspaces + QStringLiteral(" own AI limit to ")
            + serverChangeAmount(entry.detail, "limit_inr");
    }
    return actorOrServer + QStringLiteral(" - ") + action;
}

namespace {

// The e-mail field and "Grant admin"; the typed e-mail stays until a grant succeeds.
class ServerGrantForm final : public QWidget
{
public:
    ServerGrantForm(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
    {
        setObjectName(QStringLiteral("server-grant-form"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        _email = new AppInput(AppInputVariant::standard, 1, this);
        _email->setObjectName(QStringLiteral("server-admin-grant-email"));
        _email->setHintText(QStringLiteral("Email"));
        if (auto* edit = qobject_cast<QLineEdit*>(_email->editor()))
            edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        connect(_email, &AppInput::textChanged, this, [this] { refresh(); });
        connect(_email, &AppInput::submitted, this, [this] { submit(); });
        line->addWidget(_email, 1);
        _button = new AppButton(QStringLiteral("Grant admin"));
        _button->setObjectName(QStringLiteral("server-admin-grant"));
        _button->setVariant(AppButtonVariant::primary);
        _button->setSize(AppButtonSize::sm);
        connect(_button, &AppInteraction::tapped, this, [this] { submit(); });
        line->addWidget(_button, 0, Qt::AlignVCenter);
        column->addLayout(line);
        _error = new SettingsText(QString(), SettingsText::Role::caption,
                                  [](const AppTokens& tokens) { return tokens.colors.destructive; }, this);
        _error->setObjectName(QStringLiteral("server-admin-grant-error"));
        _error->hide();
        column->addWidget(_error);
        listen(state.read(serverAdminsProvider), this, [this](const ServerAdminsState&) { refresh(); }, true);
    }

    void submit()
    {
        const QString email = _email->text().trimmed();
        if (email.isEmpty() || granting() || !_state)
            return;
        _lastError.reset();
        refresh();
        spawn([](QPointer<ServerGrantForm> self, ServerAdminsNotifier* admins, QString email) -> QCoro::Task<void> {
            const std::optional<QString> failure = co_await admins->grant(email);
            if (!self)
                co_return;
            self->_lastError = failure;
            if (!failure)
                self->_email->setText(QString());
            self->refresh();
        }(QPointer<ServerGrantForm>(this), &_state->read(serverAdminsProvider), email), "server admin grant");
    }

private:
    bool granting() const { return _state && _state->read(serverAdminsProvider).state().granting; }

    void refresh()
    {
        const bool busy = granting();
        _email->setFieldEnabled(!busy);
        _email->setInvalid(_lastError.has_value());
        _button->setLoading(busy);
        _button->setInteractionEnabled(!busy && !_email->text().trimmed().isEmpty());
        _error->setText(_lastError.value_or(QString()));
        _error->setVisible(_lastError.has_value());
    }

    QPointer<StateContainer> _state;
    AppInput* _email = nullptr;
    AppButton* _button = nullptr;
    SettingsText* _error = nullptr;
    std::optional<QString> _lastError;
};

QString serverAdminShownName(const ServerAdmin& admin)
{
    if (admin.name && !admin.name->trimmed().isEmpty())
        return *admin.name;
    if (admin.email && !admin.email->trimmed().isEmpty())
        return *admin.email;
    return QStringLiteral("Someone");
}

// The admins, the owners who have not signed up, the list's error and the grant form.
class ServerAdminsBlock final : public QWidget
{
public:
    ServerAdminsBlock(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
    {
        setObjectName(QStringLiteral("server-admins"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(8);
        outer->addWidget(server_section::heading(QStringLiteral("Admins"), this));
        auto* inside = new QWidget();
        auto* insideColumn = new QVBoxLayout(inside);
        insideColumn->setContentsMargins(0, 0, 0, 0);
        insideColumn->setSpacing(0);
        auto* rows = new QWidget(inside);
        _rows = new QVBoxLayout(rows);
        _rows->setContentsMargins(0, 0, 0, 0);
        _rows->setSpacing(0);
        insideColumn->addWidget(rows);
        insideColumn->addWidget(new ServerGrantForm(state, inside));
        outer->addWidget(new SettingsCard(inside, this));
        listen(state.read(serverAdminsProvider), this, [this](const ServerAdminsState&) { render(); }, true);
    }

private:
    void render()
    {
        server_section::clearLayout(_rows);
        if (!_state)
            return;
        const ServerAdminsState& state = _state->read(serverAdminsProvider).state();
        const std::optional<QString> ownId = _state->read(serverAdminsOwnerIdProvider).state();
        QWidget* holder = _rows->parentWidget();
        if (!state.list && !state.error)
            _rows->addWidget(server_section::loading(holder));
        if (state.list) {
            for (const ServerAdmin& admin : state.list->admins) {
                _rows->addWidget(adminRow(admin, state, ownId && *ownId == admin.id, holder));
                _rows->addWidget(new SettingsDivider(SettingsDividerInset::icon, holder));
            }
            for (const QString& email : state.list->unclaimedOwnerEmails) {
                InitialAvatarConfig avatar;
                avatar.size = personAvatarDiameter(PersonAvatarSize::xs);
                avatar.name = email;
                auto* title = new SettingsText(email, SettingsText::Role::body);
                title->setWordWrap(false);
                auto* row = new SettingsRow(title, new InitialAvatar(avatar), QStringLiteral("Configured, not signed up yet"),
                                            server_section::ownerLabel(nullptr), SettingsRow::defaultPadding(), holder);
                row->setObjectName(QStringLiteral("server-unclaimed-owner"));
                _rows->addWidget(row);
                _rows->addWidget(new SettingsDivider(SettingsDividerInset::icon, holder));
            }
        }
        if (state.error)
            _rows->addWidget(server_section::errorText(*state.error, holder));
    }

    QWidget* adminRow(const ServerAdmin& admin, const ServerAdminsState& state, bool own, QWidget* parent)
    {
        auto* box = new QWidget(parent);
        box->setObjectName(QStringLiteral("server-admin-") + admin.id);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const QString name = serverAdminShownName(admin);
        PersonNameConfig nameConfig;
        nameConfig.name = name;
        nameConfig.id = admin.id;
        if (own)
            nameConfig.format = [](const QString& resolved) -> std::optional<QString> {
                return resolved + QStringLiteral(" (You)");
            };
        auto* title = new PersonName(nameConfig);
        title->setObjectName(QStringLiteral("server-admin-name"));
        auto* avatar = new PersonAvatar({name, admin.id, admin.avatarUrl.value_or(QString()), PersonAvatarSize::xs});
        QWidget* trailing = nullptr;
        if (admin.isOwner) {
            trailing = server_section::ownerLabel(nullptr);
        } else {
            auto* remove = new AppButton(QStringLiteral("Remove"));
            remove->setObjectName(QStringLiteral("server-admin-remove-") + admin.id);
            remove->setVariant(AppButtonVariant::outline);
            remove->setSize(AppButtonSize::sm);
            remove->setLoading(state.revokingId == admin.id);
            remove->setInteractionEnabled(!state.revokingId);
            const ServerAdmin copy = admin;
            connect(remove, &AppInteraction::tapped, this, [this, copy, name, own] { confirmRevoke(copy, name, own); });
            trailing = remove;
        }
        auto* row = new SettingsRow(title, avatar, admin.email.value_or(QString()), trailing,
                                    SettingsRow::defaultPadding(), box);
        column->addWidget(row);
        if (state.revokeErrors.contains(admin.id))
            column->addWidget(server_section::errorText(state.revokeErrors.value(admin.id), box));
        return box;
    }

    void confirmRevoke(const ServerAdmin& admin, const QString& name, bool own)
    {
        if (!_state)
            return;
        const QString title = own ? QStringLiteral("Stop being a server admin?")
                                  : QStringLiteral("Remove ") + name + QStringLiteral(" as a server admin?");
        const QString message = own ? QStringLiteral("You lose the Server settings and Wendo Monitor.")
                                    : QStringLiteral("They lose the Server settings and Wendo Monitor.");
        QPointer<StateContainer> state = _state;
        const QString id = admin.id;
        ConfirmAdaptiveOptions options;
        options.destructive = true;
        options.run = [state, id]() -> QCoro::Task<void> {
            if (state)
                co_await state->read(serverAdminsProvider).revoke(id);
        };
        spawn([](QWidget* context, QString title, QString message, ConfirmAdaptiveOptions options) -> QCoro::Task<void> {
            co_await confirmAdaptive(context, std::move(title), std::move(message), QStringLiteral("Remove"),
                                     std::move(options));
        }(this, title, message, std::move(options)), "server admin remove");
    }

    QPointer<StateContainer> _state;
    QVBoxLayout* _rows = nullptr;
};

// The assistant monitor entry.
QWidget* serverMonitorLink(std::function<void()> onOpenMonitor, QWidget* parent)
{
    SettingsNavButton::Options options;
    options.kind = SettingsNavButton::Kind::listRow;
    options.icon = settingsSectionIcon(SettingsSection::wendoMonitor);
    options.label = QStringLiteral("Wendo Monitor");
    auto* button = new SettingsNavButton(options);
    button->setObjectName(QStringLiteral("server-monitor-link"));
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &SettingsNavButton::tapped, button, [onOpenMonitor = std::move(onOpenMonitor)] {
        if (onOpenMonitor)
            onOpenMonitor();
    });
    return new SettingsCard(button, parent);
}

// The audit log, newest first as the backend sends it.
class ServerRecentChanges final : public QWidget
{
public:
    ServerRecentChanges(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
    {
        setObjectName(QStringLiteral("server-recent-changes"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(8);
        outer->addWidget(server_section::heading(QStringLiteral("Recent changes"), this));
        auto* inside = new QWidget();
        _rows = new QVBoxLayout(inside);
        _rows->setContentsMargins(0, 0, 0, 0);
        _rows->setSpacing(0);
        outer->addWidget(new SettingsCard(inside, this));
        listen(state.read(serverAuditProvider), this, [this](const ServerAuditState&) { render(); }, true);
    }

private:
    void render()
    {
        server_section::clearLayout(_rows);
        if (!_state)
            return;
        const ServerAuditState& state = _state->read(serverAuditProvider).state();
        QWidget* holder = _rows->parentWidget();
        if ((!state.entries || state.entries->isEmpty()) && state.loading)
            _rows->addWidget(server_section::loading(holder));
        else if (state.entries && state.entries->isEmpty())
            _rows->addWidget(server_section::note(QStringLiteral("No changes yet"), holder));
        if (state.entries) {
            const Instant now = Clock::instance().now();
            bool first = true;
            for (const ServerAuditEntry& entry : *state.entries) {
                if (!first)
                    _rows->addWidget(new SettingsDivider(SettingsDividerInset::none, holder));
                first = false;
                auto* title = new SettingsText(describeServerChange(entry, state.names), SettingsText::Role::body);
                auto* row = new SettingsRow(title, nullptr, formatRelativeTime(entry.createdAt, now), nullptr,
                                            SettingsRow::defaultPadding(), holder);
                row->setObjectName(QStringLiteral("server-change"));
                _rows->addWidget(row);
            }
        }
        if (state.error)
            _rows->addWidget(server_section::errorText(*state.error, holder));
        if (state.cursor) {
            QPointer<StateContainer> container = _state;
            _rows->addWidget(server_section::loadMore(state.loadingMore, [container] {
                if (container)
                    spawn(container->read(serverAuditProvider).loadMore(), "server audit more");
            }, holder));
        }
    }

    QPointer<StateContainer> _state;
    QVBoxLayout* _rows = nullptr;
};

} // namespace

ServerSection::ServerSection(StateContainer& state, std::function<void()> onOpenMonitor, QWidget* parent)
    : QWidget(parent), _state(&state), _onOpenMonitor(std::move(onOpenMonitor))
{
    setObjectName(QStringLiteral("server-section"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("server-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    // The bottom keeps clear of the floating composer.
    centre->setContentsMargins(16, 16, 16, 136);
    auto* columnHolder = new QWidget(page);
    columnHolder->setMaximumWidth(640);
    centre->addStretch(0);
    centre->addWidget(columnHolder, 1, Qt::AlignTop);
    centre->addStretch(0);
    _column = new QVBoxLayout(columnHolder);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    listen(state.read(serverStandingProvider), this, [this](const ServerStandingState&) { renderGate(); }, true);
    ComputedNotifier<bool>& admin = state.read(isServerAdminProvider);
    _wasAdmin = admin.state();
    listen(admin, this, [this](bool now) {
        if (now && !_wasAdmin && _firstFrameDone)
            loadLists();
        _wasAdmin = now;
    });
    // The lists load after the first frame, for an admin.
    QTimer::singleShot(0, this, [this] {
        _firstFrameDone = true;
        if (_state && _state->read(isServerAdminProvider).state())
            loadLists();
    });
}

ServerSection::~ServerSection() = default;

void ServerSection::loadLists()
{
    if (!_state)
        return;
    spawn(_state->read(serverAdminsProvider).load(), "server admins load");
    spawn(_state->read(serverAuditProvider).load(), "server audit load");
    ServerWorkspacesNotifier& workspaces = _state->read(serverWorkspacesProvider);
    spawn(workspaces.load(workspaces.state().query), "server workspaces load");
}

void ServerSection::renderGate()
{
    if (!_state)
        return;
    const ServerStandingState& state = _state->read(serverStandingProvider).state();
    QString mode;
    if (!state.standing && state.error)
        mode = QStringLiteral("error");
    else if (!state.standing)
        mode = QStringLiteral("loading");
    else if (state.standing->isServerAdmin)
        mode = QStringLiteral("content");
    else
        mode = QStringLiteral("not_admin");
    const QString error = mode == QLatin1String("error") ? *state.error : QString();
    if (mode == _mode && error == _shownError)
        return;
    _mode = mode;
    _shownError = error;
    server_section::clearLayout(_column);
    QWidget* holder = _column->parentWidget();
    if (mode == QLatin1String("loading")) {
        _column->addWidget(server_section::loading(holder));
    } else if (mode == QLatin1String("error") || mode == QLatin1String("not_admin")) {
        auto* panel = new AppEmptyState(mode == QLatin1String("error") ? error : QString::fromLatin1(kNotAdmin),
                                        AppEmptyStateVariant::list, holder);
        panel->setObjectName(QStringLiteral("server-gate-panel"));
        panel->setIcon(settingsSectionIcon(SettingsSection::server));
        if (mode == QLatin1String("error")) {
            auto* retry = new AppButton(QStringLiteral("Retry"));
            retry->setObjectName(QStringLiteral("server-retry"));
            retry->setVariant(AppButtonVariant::outline);
            retry->setSize(AppButtonSize::sm);
            QPointer<StateContainer> container = _state;
            connect(retry, &AppInteraction::tapped, this, [container] {
                if (container)
                    spawn(container->read(serverStandingProvider).load(), "server standing retry");
            });
            panel->setAction(retry);
        }
        _column->addWidget(panel);
    } else {
        _column->addWidget(new ServerAdminsBlock(*_state, holder));
        _column->addSpacing(24);
        _column->addWidget(new ServerWorkspacesBlock(*_state, holder));
        _column->addSpacing(24);
        _column->addWidget(serverMonitorLink(_onOpenMonitor, holder));
        _column->addSpacing(24);
        _column->addWidget(new ServerRecentChanges(*_state, holder));
    }
    _column->addStretch(1);
}

} // namespace tolvik
