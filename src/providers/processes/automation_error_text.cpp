#include "providers/processes/automation_error_text.h"

#include "services/auth_http/dio_request.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

namespace tolvik {

QString automationErrorText(const std::exception& error, const QString& fallback)
{
    const auto* dio = dynamic_cast<const DioException*>(&error);
    if (!dio || !dio->response())
        return fallback;
    const std::optional<Json> body = parseJson(QByteArrayView(dio->response()->body));
    if (!body || !body->is_object())
        return fallback;
    const auto detail = body->find("detail");
    if (detail == body->end() || detail->is_null())
        return fallback;
    if (detail->is_string())
        return QString::fromStdString(detail->get<std::string>());
    // Validation refusals carry a list of problems; their compact JSON still tells the user what failed.
    return QString::fromStdString(detail->dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString automationErrorText(const std::exception_ptr& error, const QString& fallback)
{
    if (const auto* caught = failureAs<std::exception>(error))
        return automationErrorText(*caught, fallback);
    return fallback;
}

} // namespace tolvik
