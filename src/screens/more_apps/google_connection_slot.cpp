#include "screens/more_apps/google_connection_slot.h"

#include "providers/connectors/google_connection_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/more_apps/connect_google.h"
#include "utils/async/alive_token.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/ui/controls/app_button.h"

#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace tolvik {

GoogleConnectionSlot::GoogleConnectionSlot(StateContainer& container, GoogleConnectionSlotSpec spec,
                                           AccountsCard accounts, QWidget* parent)
    : QWidget(parent), _container(container), _spec(std::move(spec)), _accounts(std::move(accounts)),
      _slot(new QVBoxLayout(this))
{
    _slot->setContentsMargins(0, 0, 0, 0);
    listen(_container.read(googleConnectionProvider), this, [this](const GoogleConnectionView&) { render(); });
    render();
}

void GoogleConnectionSlot::render()
{
    if (_shown) {
        _shown->hide();
        _shown->deleteLater();
    }
    const GoogleConnectionView view = _container.read(googleConnectionProvider).state();
    const auto prompt = [this](const std::optional<QString>& error) {
        return moreAppsConnectPrompt(_spec.names, _spec.fill, error, _spec.promptText, _connecting,
                                     [this] { spawn(connectAccount(), _spec.connectWork); });
    };
    if (view.loading) {
        _shown = moreAppsLoading(_spec.loadingName);
    } else if (view.value.error) {
        _shown = prompt(view.value.error);
    } else {
        bool anyAccount = false;
        for (const GoogleConnectionItem& item : view.value.connections)
            anyAccount = anyAccount || item.*_spec.accountUses;
        _shown = view.value.*_spec.appConnected && anyAccount ? _accounts(*this, view) : prompt(std::nullopt);
    }
    _slot->addWidget(_shown);
}

QWidget* GoogleConnectionSlot::accountRow(const GoogleConnectionItem& item, char32_t glyph, double glyphSize)
{
    const QString email = item.googleEmail;
    return moreAppsAccountRow(_spec.names, glyph, glyphSize, email, item.isPrimary, _disconnecting,
                              [this, email] { spawn(disconnectAccount(email), _spec.disconnectWork); });
}

AppButton* GoogleConnectionSlot::addAccountButton(const QString& name, char32_t glyph)
{
    auto* add = new AppButton(QStringLiteral("Add account"));
    add->setObjectName(name);
    add->setVariant(AppButtonVariant::ghost);
    add->setIcon(glyph);
    add->setInteractionEnabled(!_connecting && !_disconnecting);
    connect(add, &AppInteraction::tapped, this, [this] { spawn(connectAccount(), _spec.connectWork); });
    return add;
}

QCoro::Task<void> GoogleConnectionSlot::connectAccount()
{
    if (_connecting)
        co_return;
    const AliveGuard alive(this);
    _connecting = true;
    render();
    StateContainer& container = _container;
    const bool connected = co_await connectGoogleMailAndCalendar(this, container, _spec.connectedText);
    if (!alive)
        co_return;
    _connecting = false;
    render();
    if (connected)
        Q_EMIT accountConnected();
}

QCoro::Task<void> GoogleConnectionSlot::disconnectAccount(QString email)
{
    const AliveGuard alive(this);
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    const bool yes = co_await confirmAdaptive(this, QStringLiteral("Disconnect account?"),
                                              QStringLiteral("Disconnect ") + email + QStringLiteral(" from ") + _spec.app
                                                  + QStringLiteral(" in ") + QStringLiteral("Tolvik") + QStringLiteral("?"),
                                              QStringLiteral("Disconnect"), options);
    if (!yes || !alive)
        co_return;
    _disconnecting = true;
    render();
    std::shared_ptr<GoogleConnections> connections = _container.read(googleConnectionProvider).connections();
    std::exception_ptr failure;
    try {
        co_await connections->disconnect(email);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // A refused disconnect leaves the account connected on the backend and listed here.
    SnackBarHost* snacks = SnackBarHost::forWidget(this);
    if (failure) {
        if (snacks)
            snacks->show(SnackBarRequest{QStringLiteral("Failed to disconnect: ")
                                         + GoogleConnectionNotifier::disconnectFailureText(failure)});
    } else {
        _container.read(googleConnectionProvider).invalidate();
        if (snacks)
            snacks->show(SnackBarRequest{email + QStringLiteral(" disconnected")});
    }
    _disconnecting = false;
    render();
}

} // namespace tolvik
