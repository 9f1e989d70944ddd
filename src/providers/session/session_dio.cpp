#include "providers/session/session_dio.h"

#include "services/auth_http/dio_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_dio_tokens.h"
#include "services/session/session_service.h"

namespace tolvik {
namespace {

struct SessionDioHolder
{
    std::shared_ptr<DioService> dio;
};

} // namespace

std::shared_ptr<DioService> sessionDio(AccountSession& session)
{
    return sessionService<SessionDioHolder>(session, [](AccountSession& owner) {
        auto holder = std::make_unique<SessionDioHolder>();
        holder->dio = std::make_shared<DioService>(DioService::defaultOptions(), &owner.process().transport,
                                                   sessionDioTokens(owner.credentials()));
        return holder;
    }).dio;
}

} // namespace tolvik
