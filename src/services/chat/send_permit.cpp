#include "services/chat/send_permit.h"

#include "core/auth/jwt_claims.h"
#include "services/auth_http/send_withheld_exception.h"

namespace tolvik {

void SendPermit::check(const std::optional<QString>& token) const
{
    if (!maySend || !maySend())
        throw SendWithheldException();
    checkOwner(token);
}

void SendPermit::checkRefusal(const std::optional<QString>& token) const
{
    if (isRefused && isRefused())
        throw SendWithheldException();
    checkOwner(token);
}

void SendPermit::checkOwner(const std::optional<QString>& token) const
{
    if (!token || token->isEmpty())
        throw NotSignedInException();
    if (jwtSubject(*token) != std::optional<QString>(ownerUserId))
        throw SendWithheldException();
}

} // namespace tolvik
