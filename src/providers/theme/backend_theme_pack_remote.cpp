#include "providers/theme/backend_theme_pack_remote.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

namespace tolvik {

bool BackendThemePackRemote::hasSession() const
{
    const std::optional<QString> token = _tokens ? _tokens() : std::nullopt;
    return token && !token->isEmpty();
}

QCoro::Task<void> BackendThemePackRemote::sendThemePack(QString id)
{
    const std::optional<QString> token = _tokens ? _tokens() : std::nullopt;
    if (!token || token->isEmpty())
        co_return;
    HttpRequest request;
    request.method = QByteArrayLiteral("PUT");
    request.url = QUrl(AppConstants::backendUrl() + path());
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = QByteArray::fromStdString(body(id).dump());
    request.bearerToken = *token;
    co_await HttpTransport::instance().send(std::move(request));
}

} // namespace tolvik
