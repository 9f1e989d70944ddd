#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <memory>

namespace tolvik {

class StateContainer;
class WhatsAppApiService;

// What a pairing sheet speaks through to link a WhatsApp number: the given link, else
// one of its own (with no bridge, its start fails and says so).
class WhatsAppPairingLink
{
public:
    explicit WhatsAppPairingLink(WhatsAppApiService* link = nullptr);
    ~WhatsAppPairingLink();
    WhatsAppPairingLink(const WhatsAppPairingLink&) = delete;
    WhatsAppPairingLink& operator=(const WhatsAppPairingLink&) = delete;

    // Starts or continues the pairing: "status" "active" once linked, else the newest "qr".
    [[nodiscard]] QCoro::Task<Json> connect() const;

    // The sentence for a failed start: the bridge being down, an expired session, too
    // many requests, the link's own "detail", else a generic one.
    static QString failureText(const std::exception_ptr& error);

private:
    std::unique_ptr<WhatsAppApiService> _own;
    WhatsAppApiService* _link;
};

// A pairing link over the window's account's WhatsApp client (signed out, one that sends nothing).
std::shared_ptr<WhatsAppPairingLink> windowWhatsAppPairingLink(StateContainer& state);

} // namespace tolvik
