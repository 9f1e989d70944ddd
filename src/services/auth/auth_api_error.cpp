#include "services/auth/auth_api_error.h"

namespace tolvik {

AuthApiError::AuthApiError(int status, QString code, QString message)
    : std::runtime_error(message.toStdString()), _status(status), _code(std::move(code)), _message(std::move(message))
{
}

} // namespace tolvik
