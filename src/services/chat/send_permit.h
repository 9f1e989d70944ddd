#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// Binds one send attempt to the account that wrote it, so a message never
// goes out under another account or after the writer withdrew it.
struct SendPermit
{
    QString ownerUserId;
    std::function<bool()> maySend;
    std::function<bool()> isRefused;
    // Awaited before anything is sent when present; only `true` lets it go.
    std::function<QCoro::Task<bool>()> preSendCheck;

    // Throws SendWithheldException when sending is not allowed now or the
    // token belongs to another account, NotSignedInException without a token.
    void check(const std::optional<QString>& token) const;
    // After a refusal: throws SendWithheldException when the permit was
    // refused meanwhile, then the same owner check as `check`.
    void checkRefusal(const std::optional<QString>& token) const;

private:
    void checkOwner(const std::optional<QString>& token) const;
};

} // namespace tolvik
