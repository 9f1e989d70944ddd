#include "support/search_stand_in.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/search/search_service.h"
#include "support/process_tokens.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

namespace tolvik::test {

SearchStandIn::SearchStandIn()
{
    SearchService::resetPostRefusedForTesting();
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    user = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana Lind"));
    test::showProcessTokens([token = user.accessToken] { return std::optional<QString>(token); });
}

SearchStandIn::~SearchStandIn()
{
    SearchService::resetPostRefusedForTesting();
    test::hideProcessTokens();
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

void SearchStandIn::answerSearch(const Json& body, int status, bool never)
{
    devbackend::ScriptedAnswer scripted = devbackend::ScriptedAnswer::json(status, body);
    scripted.neverAnswer = never;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/search"), scripted);
}

QList<devbackend::HttpRequest> SearchStandIn::searchRequests()
{
    return backend->requestsTo(QStringLiteral("/api/v1/search"));
}

} // namespace tolvik::test
