#include "services/auth/base_supabase_service.h"

#include "services/auth/hosted_auth_client.h"

namespace tolvik {

HostedAuthClient* BaseSupabaseService::client() const
{
    return _client;
}

QString BaseSupabaseService::currentUserId() const
{
    HostedAuthClient* hosted = client();
    const std::optional<AuthSession> session = hosted ? hosted->currentSession() : std::nullopt;
    if (!session || !session->user || session->user->id.isEmpty())
        throw ApiError(QStringLiteral("User not authenticated"));
    return session->user->id;
}

QString BaseSupabaseService::handleError(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace tolvik
