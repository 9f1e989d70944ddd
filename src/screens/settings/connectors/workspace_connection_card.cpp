#include "screens/settings/connectors/workspace_connection_card.h"

#include "core/theme/app_tokens.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/settings/connectors/workspace_vendor_lists.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_tag.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QColor workspaceCardMuted(const AppTokens& tokens)
{
    return tokens.ink(50);
}

AppButton* workspaceCardButton(const QString& label, AppButtonVariant variant, const char* name, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setVariant(variant);
    button->setSize(AppButtonSize::sm);
    return button;
}

// The active workspace's own name; a workspace without one is "this workspace".
QString workspaceCardName(const ConnectionWorkspace& where)
{
    const QString name = where.shownWorkspaceId ? where.names.value(*where.shownWorkspaceId) : QString();
    return name.trimmed().isEmpty() ? QStringLiteral("this workspace") : name;
}

} // namespace

std::optional<QString> workspaceVendorDescription(const QString& vendor)
{
    if (vendor == QLatin1String("linear"))
        return QStringLiteral("Each issue in this workspace's public Linear teams appears here as a task that follows "
                              "it. A change to its title, description, status, priority or due date here is made in "
                              "Linear too.");
    if (vendor == QLatin1String("slack"))
        return QStringLiteral("Adds Tolvik to this workspace's Slack as an app. A channel you choose and a room here "
                              "become one conversation: what is written in either appears in the other, private "
                              "messages excepted.");
    if (vendor == QLatin1String("notion"))
        return QStringLiteral("Adds Tolvik to this workspace's Notion as an integration. The pages you choose for it "
                              "in Notion appear here as documents, and a change on either side reaches the other.");
    return std::nullopt;
}

std::optional<QString> workspaceVendorDisconnectNote(const QString& vendor)
{
    if (vendor == QLatin1String("linear"))
        return QStringLiteral("Tasks already brought in stay, and stop following their Linear issues.");
    if (vendor == QLatin1String("slack"))
        return QStringLiteral("The app stays in Slack until an admin removes it there.");
    if (vendor == QLatin1String("notion"))
        return QStringLiteral("Documents already brought in stay, and stop following their Notion pages.");
    return std::nullopt;
}

std::optional<QString> workspaceConnectionSince(const std::optional<QString>& connectedAt)
{
    if (!connectedAt)
        return std::nullopt;
    const std::optional<Instant> at = parseIsoLenient(*connectedAt);
    if (!at)
        return std::nullopt;
    return QStringLiteral("Since ") + formatDate(*at, QStringLiteral("yMMMd"));
}

// ---- section ----------------------------------------------------------------

WorkspaceConnectionSection::WorkspaceConnectionSection(StateContainer& state, ConnectorProvider provider, QString vendor,
                                                       bool alpha, QWidget* parent)
    : QWidget(parent), _state(&state), _provider(std::move(provider)), _vendor(std::move(vendor)), _alpha(alpha)
{
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    auto* header = new AppSectionHeader(headerTitle(), this);
    header->setObjectName(QStringLiteral("workspace-connection-header"));
    if (_alpha)
        header->setTag(new AlphaTag(true));
    _column->addWidget(header);

    auto* inside = new QWidget;
    auto* insideColumn = new QVBoxLayout(inside);
    insideColumn->setContentsMargins(0, 0, 0, 0);
    insideColumn->setSpacing(0);
    _body = new QWidget(inside);
    insideColumn->addWidget(_body);
    auto* lists = new QWidget(inside);
    _listColumn = new QVBoxLayout(lists);
    _listColumn->setContentsMargins(0, 0, 0, 0);
    _listColumn->setSpacing(0);
    insideColumn->addWidget(lists);
    _note = new QWidget(inside);
    insideColumn->addWidget(_note);
    _column->addWidget(new SettingsCard(inside, this));

    const auto follow = [this](StateNotifierBase& holder) {
        connect(&holder, &StateNotifierBase::changed, this, [this] { rebuild(); });
    };
    follow(state.read(connectorsProvider));
    follow(state.read(isOnlineProvider));
    follow(state.read(isActiveTeamAdminProvider));
    follow(state.read(connectionWorkspaceProvider));
    rebuild();
    // After construction: the read may place its answer at once, and the page
    // that is building this section rebuilds on that.
    QPointer<WorkspaceConnectionSection> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            spawn(self->refresh(), "workspace connection read");
    });
}

QString WorkspaceConnectionSection::headerTitle() const
{
    return _provider.name + QStringLiteral(" for this workspace");
}

void WorkspaceConnectionSection::rebuild()
{
    const ConnectorsState& connectors = _state->read(connectorsProvider).state();
    const bool online = _state->read(isOnlineProvider).state();
    const bool admin = _state->read(isActiveTeamAdminProvider).state();
    const auto held = connectors.workspaceConnections.constFind(_vendor);
    const std::optional<WorkspaceConnection> known =
        held != connectors.workspaceConnections.cend() ? std::optional<WorkspaceConnection>(*held) : std::nullopt;
    QPointer<WorkspaceConnectionSection> self(this);

    if (QLayout* old = _body->layout()) {
        discardLayoutItems(old);
        delete old;
    }
    _connect = _sync = _disconnect = _retry = nullptr;
    _failureText.clear();
    _checking = false;
    _statusTitle.clear();
    _statusSince.clear();

    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The explanation, with connect beside it for owners and admins.
    auto* intro = new QWidget;
    intro->setObjectName(QStringLiteral("workspace-connection-intro"));
    auto* introLine = new QHBoxLayout(intro);
    introLine->setContentsMargins(16, 12, 16, 12);
    introLine->setSpacing(12);
    QString explanation = QStringLiteral("For the whole workspace, set up once by an owner or admin.");
    if (const std::optional<QString> description = workspaceVendorDescription(_vendor))
        explanation += QLatin1Char(' ') + *description;
    auto* text = new SettingsText(explanation, SettingsText::Role::body, workspaceCardMuted, intro);
    text->setObjectName(QStringLiteral("workspace-connection-explanation"));
    text->setWordWrap(true);
    introLine->addWidget(text, 1);
    if (admin && known && !known->connected) {
        _connect = workspaceCardButton(known->needsReconnect ? QStringLiteral("Reconnect")
                                                              : QStringLiteral("Connect for this workspace"),
                                       AppButtonVariant::primary, "workspace-connection-connect", intro);
        _connect->setLoading(_connecting);
        _connect->setInteractionEnabled(online && !_connecting);
        connect(_connect, &AppInteraction::tapped, this, [self] {
            if (self && !self->_connecting)
                spawn(self->connectVendor(), "workspace connect");
        });
        introLine->addWidget(_connect, 0, Qt::AlignTop);
    }
    column->addWidget(intro);

    if (_failed) {
        _failureText = known ? QStringLiteral("Couldn't refresh — showing what we saw last.")
                             : QStringLiteral("Couldn't check whether ") + _provider.name + QStringLiteral(" is connected.");
        auto* failureRow = new QWidget;
        auto* failureLine = new QVBoxLayout(failureRow);
        failureLine->setContentsMargins(16, 0, 16, 12);
        auto* failure = new SettingsLoadFailure(_failureText, _refreshing, true, failureRow);
        failureRow->setObjectName(QStringLiteral("workspace-connection-failure"));
        failureLine->addWidget(failure);
        _retry = failure->retryButton();
        connect(failure, &SettingsLoadFailure::retryRequested, this, [self] {
            if (self && !self->_refreshing)
                spawn(self->refresh(), "workspace connection retry");
        });
        column->addWidget(failureRow);
    }

    column->addWidget(new SettingsDivider(SettingsDividerInset::none));

    if (!known) {
        if (!_failed) {
            _checking = true;
            auto* checking = new QWidget;
            checking->setObjectName(QStringLiteral("workspace-connection-checking"));
            auto* line = new QHBoxLayout(checking);
            line->setContentsMargins(16, 12, 16, 12);
            line->setSpacing(8);
            line->addWidget(new AppSpinner(AppSpinnerSize::xs, checking), 0, Qt::AlignVCenter);
            line->addWidget(new SettingsText(QStringLiteral("Checking…"), SettingsText::Role::caption, workspaceCardMuted,
                                             checking),
                            1);
            column->addWidget(checking);
        }
    } else {
        const bool live = known->connected || known->needsReconnect;
        if (known->needsReconnect)
            _statusTitle = _provider.name + QStringLiteral(" stopped accepting this connection");
        else if (known->connected)
            _statusTitle = QStringLiteral("Connected to ") + known->accountLabel.value_or(_provider.name);
        else
            _statusTitle = QStringLiteral("Not connected");
        if (live)
            _statusSince = workspaceConnectionSince(known->connectedAt).value_or(QString());
        QWidget* trailing = nullptr;
        if (admin && live) {
            trailing = new QWidget;
            auto* buttons = new QHBoxLayout(trailing);
            buttons->setContentsMargins(0, 0, 0, 0);
            buttons->setSpacing(8);
            if (known->connected && known->parts.contains(QStringLiteral("sync"))) {
                _sync = workspaceCardButton(QStringLiteral("Sync now"), AppButtonVariant::outline,
                                            "workspace-connection-sync", trailing);
                _sync->setLoading(_syncing);
                _sync->setInteractionEnabled(online && !_syncing);
                connect(_sync, &AppInteraction::tapped, this, [self] {
                    if (self && !self->_syncing)
                        spawn(self->sync(), "workspace sync");
                });
                buttons->addWidget(_sync);
            }
            _disconnect = workspaceCardButton(QStringLiteral("Disconnect"), AppButtonVariant::outline,
                                              "workspace-connection-disconnect", trailing);
            _disconnect->setInteractionEnabled(online);
            connect(_disconnect, &AppInteraction::tapped, this, [self] {
                if (self)
                    spawn(self->askDisconnect(), "workspace disconnect");
            });
            buttons->addWidget(_disconnect);
        }
        auto* title = new SettingsText(_statusTitle, SettingsText::Role::body);
        auto* status = new SettingsRow(title, nullptr, _statusSince, trailing);
        status->setObjectName(QStringLiteral("workspace-connection-status"));
        column->addWidget(status);
    }

    QStringList parts;
    if (known && known->connected) {
        if (known->parts.contains(QStringLiteral("teams")))
            parts << QStringLiteral("teams");
        else if (known->parts.contains(QStringLiteral("home")))
            parts << QStringLiteral("home");
        if (known->parts.contains(QStringLiteral("channels")))
            parts << QStringLiteral("channels");
    }
    placeLists(parts, admin);

    _memberNote = admin ? QString() : QStringLiteral("Only a workspace owner or admin can connect or disconnect it.");
    if (QLayout* old = _note->layout()) {
        discardLayoutItems(old);
        delete old;
    }
    if (!admin) {
        auto* noteLine = new QVBoxLayout(_note);
        noteLine->setContentsMargins(16, 12, 16, 12);
        auto* note = new SettingsText(_memberNote, SettingsText::Role::caption, workspaceCardMuted, _note);
        note->setObjectName(QStringLiteral("workspace-connection-member-note"));
        note->setWordWrap(true);
        noteLine->addWidget(note);
    }
    _note->setVisible(!admin);
}

void WorkspaceConnectionSection::placeLists(const QStringList& parts, bool admin)
{
    // The block keeps its lists' own state (reads, busy marks, refusals) across
    // rebuilds; other parts or other rights make a new one.
    _listParts = parts;
    const QString key = parts.join(QLatin1Char(',')) + (admin ? QStringLiteral("/admin") : QStringLiteral("/member"));
    if (key == _listsKey && (_lists || parts.isEmpty()))
        return;
    _listsKey = key;
    delete _lists.data();
    _lists = parts.isEmpty() ? nullptr
                             : makeWorkspaceVendorLists(*_state, _vendor, parts, _provider.name, admin, nullptr);
    if (_lists) {
        // Inside the card the lists take its rows' inset.
        _lists->setContentsMargins(16, 0, 16, 12);
        _listColumn->addWidget(_lists);
    }
}

QCoro::Task<void> WorkspaceConnectionSection::refresh()
{
    QPointer<WorkspaceConnectionSection> self(this);
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    _refreshing = true;
    rebuild();
    bool read = false;
    if (holder)
        read = co_await holder->loadWorkspaceConnection(_vendor);
    if (!self)
        co_return;
    self->_refreshing = false;
    self->_failed = !read;
    self->rebuild();
}

QCoro::Task<void> WorkspaceConnectionSection::connectVendor()
{
    QPointer<WorkspaceConnectionSection> self(this);
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    const QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    const QString name = _provider.name;
    _connecting = true;
    rebuild();
    std::exception_ptr failure;
    bool connected = false;
    try {
        if (holder)
            connected = co_await holder->connectWorkspace(_vendor);
    } catch (...) {
        failure = std::current_exception();
    }
    if (snacks) {
        if (failure)
            snacks->show(SnackBarRequest{ConnectorsNotifier::failureText(failure), {}, {}, 4000});
        else if (connected)
            snacks->show(SnackBarRequest{name + QStringLiteral(" connected for this workspace"), {}, {}, 4000});
    }
    if (!self)
        co_return;
    self->_connecting = false;
    self->rebuild();
}

QCoro::Task<void> WorkspaceConnectionSection::sync()
{
    QPointer<WorkspaceConnectionSection> self(this);
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    const QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    _syncing = true;
    rebuild();
    QString said;
    try {
        if (!holder)
            throw std::runtime_error("The connectors state is gone.");
        said = co_await holder->syncWorkspace(_vendor);
    } catch (...) {
        said = ConnectorsNotifier::failureText(std::current_exception());
    }
    if (snacks)
        snacks->show(SnackBarRequest{said, {}, {}, 4000});
    if (!self)
        co_return;
    self->_syncing = false;
    self->rebuild();
}

QString WorkspaceConnectionSection::disconnectTitle() const
{
    return QStringLiteral("Disconnect ") + _provider.name + QStringLiteral(" from ")
           + workspaceCardName(_state->read(connectionWorkspaceProvider).state()) + QStringLiteral("?");
}

QString WorkspaceConnectionSection::disconnectMessage() const
{
    const QString message =
        workspaceVendorDisconnectNote(_vendor).value_or(QString()) + QStringLiteral(" Only an owner or admin can connect it again.");
    return message.trimmed();
}

QCoro::Task<void> WorkspaceConnectionSection::askDisconnect()
{
    QPointer<WorkspaceConnectionSection> self(this);
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    const QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    const QString vendor = _vendor;
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    options.run = [holder, snacks, vendor]() -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            if (!holder)
                throw std::runtime_error("The connectors state is gone.");
            co_await holder->disconnectWorkspace(vendor);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && snacks)
            snacks->show(SnackBarRequest{ConnectorsNotifier::failureText(failure), {}, {}, 4000});
    };
    co_await confirmAdaptive(this, disconnectTitle(), disconnectMessage(), QStringLiteral("Disconnect"),
                             std::move(options));
}

// ---- card -------------------------------------------------------------------

WorkspaceConnectionCard::WorkspaceConnectionCard(StateContainer& state, ConnectorProvider provider, QString vendor,
                                                 QWidget* parent)
    : QWidget(parent), _state(&state), _provider(std::move(provider)), _vendor(std::move(vendor))
{
    setObjectName(QStringLiteral("workspace-connection-card"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    connect(&state.read(connectionWorkspaceProvider), &StateNotifierBase::changed, this, [this] { follow(); });
    if (_provider.feature)
        connect(&state.read(featurePolicyDecisionProvider(*_provider.feature)), &StateNotifierBase::changed, this,
                [this] { follow(); });
    follow();
}

void WorkspaceConnectionCard::follow()
{
    const bool allowed =
        !_provider.feature || _state->read(featurePolicyDecisionProvider(*_provider.feature)).state().available;
    const ConnectionWorkspace where = _state->read(connectionWorkspaceProvider).state();
    const bool shared = where.shownWorkspaceId && where.shownWorkspaceId != where.personalWorkspaceId;
    const QString key = allowed && shared ? QStringLiteral("workspace-connection-") + _vendor + QLatin1Char('-')
                                                + *where.shownWorkspaceId
                                          : QString();
    if (_section && _section->objectName() == key)
        return;
    delete _section.data();
    if (key.isEmpty())
        return;
    _section = new WorkspaceConnectionSection(*_state, _provider, _vendor, _provider.isAlpha(), this);
    _section->setObjectName(key);
    _column->addWidget(_section);
}

} // namespace tolvik
