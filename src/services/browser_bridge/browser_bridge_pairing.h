#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

// The install's secret that the browser extension shows back in its first
// frame before it is handed the session. Kept in the secure store only: with
// no keychain there is no secret and nothing ever pairs.
class BrowserBridgePairing
{
public:
    static QString storeKey() { return QStringLiteral("browser_bridge_pairing_secret"); }

    // The stored secret, or none (nothing stored, no keychain, a read error).
    [[nodiscard]] static QCoro::Task<std::optional<QString>> storedSecret();
    // Makes and stores a new random secret, replacing any earlier one; none
    // when it could not be stored.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> renew();
    // Compares in time independent of where the texts differ.
    static bool matches(const QString& expected, const QString& given);
};

} // namespace tolvik
