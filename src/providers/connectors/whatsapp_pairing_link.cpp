#include "providers/connectors/whatsapp_pairing_link.h"

#include "providers/connectors/connector_services.h"
#include "providers/state/state_container.h"

#include "services/connectors/whatsapp_api_service.h"
#include "services/http/transport_error.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"

namespace tolvik {
namespace {

bool whatsAppPairingConnectionFailure(const TransportError& error)
{
    switch (error.kind()) {
    case TransportErrorKind::ConnectionRefused:
    case TransportErrorKind::HostNotFound:
    case TransportErrorKind::NetworkUnreachable:
        return true;
    default:
        return false;
    }
}

QString whatsAppPairingBridgeDown()
{
    return QStringLiteral("WhatsApp bridge is not running.\nStart it locally with:\ngo run . (in whatsapp-bridge/)");
}

} // namespace

WhatsAppPairingLink::WhatsAppPairingLink(WhatsAppApiService* link) : _link(link)
{
    if (!_link) {
        _own = std::make_unique<WhatsAppApiService>();
        _link = _own.get();
    }
}

WhatsAppPairingLink::~WhatsAppPairingLink() = default;

QCoro::Task<Json> WhatsAppPairingLink::connect() const
{
    WhatsAppApiService* link = _link;
    co_return co_await link->connect();
}

QString WhatsAppPairingLink::failureText(const std::exception_ptr& error)
{
    if (const auto* transport = failureAs<TransportError>(error)) {
        if (whatsAppPairingConnectionFailure(*transport))
            return whatsAppPairingBridgeDown();
    } else if (const auto* failure = failureAs<WhatsAppLinkHttpError>(error)) {
        if (failure->connectionFailed() || failure->status() == 502)
            return whatsAppPairingBridgeDown();
        if (failure->status() == 401)
            return QStringLiteral("Session expired — please log in again.");
        if (failure->status() == 429)
            return QStringLiteral("Too many requests. Wait a moment and retry.");
        const Json& body = failure->body();
        if (body.is_object()) {
            const auto detail = body.find("detail");
            if (detail != body.end())
                return displayText(*detail);
        }
    } else if (error) {
        // Not a failure of the exchange: the generic message below.
        logStoredFailure(logCategory("connectors.whatsapp"), "starting a pairing", error, QtDebugMsg);
    }
    return QStringLiteral("Something went wrong. Please retry.");
}

std::shared_ptr<WhatsAppPairingLink> windowWhatsAppPairingLink(StateContainer& state)
{
    return std::make_shared<WhatsAppPairingLink>(state.read(whatsAppApiServiceProvider).state());
}

} // namespace tolvik
