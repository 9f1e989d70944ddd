#pragma once

#include "models/connectors/connector_rows.h"
#include "screens/settings/connectors/whatsapp_pairing_modal.h"

#include <qcoro/qcorotask.h>

#include <QString>

class QWidget;

namespace tolvik {

class StateContainer;

// Seams of the connect actions (the OAuth pages go through the window's connectors holder).
struct ConnectActionServices
{
    WhatsAppPairingDeps whatsApp;
};

// What "Connect" on a provider says once it worked: "GitHub connected".
QString connectedProviderText(const QString& providerId);

// The built-in connection of a provider: Google through the connectors state,
// the others through their OAuth page; then the connectors load again. Does
// nothing while another built-in connection runs.
[[nodiscard]] QCoro::Task<void> connectBuiltIn(QWidget* context, StateContainer& state, QString providerId,
                                               ConnectActionServices services = {});

// Runs a row's or page's connect action: the built-in connection, the WhatsApp
// pairing sheet, or the tools store's page of a tool.
[[nodiscard]] QCoro::Task<void> runConnectAction(QWidget* context, StateContainer& state, ConnectAction action,
                                                 ConnectActionServices services = {});

} // namespace tolvik
