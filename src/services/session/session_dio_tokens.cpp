#include "services/session/session_dio_tokens.h"

#include "services/session/account_session.h"

namespace tolvik {

DioTokens sessionDioTokens(const SessionCredentials& credentials)
{
    return DioTokens::over(credentials.freshToken, credentials.refreshedToken, credentials.currentToken);
}

} // namespace tolvik
