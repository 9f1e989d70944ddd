#include "services/auth/onboarding_seed.h"

#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

namespace tolvik {

namespace {

QUrl onboardingSeedUrl(QString base, const char* path)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QLatin1String(path));
}

HttpRequest onboardingSeedRequest(const QString& backendUrl, const QString& accessToken)
{
    HttpRequest seed;
    seed.method = "POST";
    seed.url = onboardingSeedUrl(backendUrl, "/api/v1/onboarding/seed");
    seed.bearerToken = accessToken;
    seed.setHeader("Content-Type", "application/json");
    return seed;
}

// The one way the seed calls leave the machine.
QCoro::Task<HttpResponse> onboardingSeedSend(HttpRequest request)
{
    auto call = HttpTransport::instance().send(std::move(request));
    co_return co_await std::move(call);
}

} // namespace

QCoro::Task<OnboardingSeedOutcome> ensureOnboardingSeeded(QString backendUrl, QString accessToken)
{
    try {
        HttpRequest status;
        status.method = "GET";
        status.url = onboardingSeedUrl(backendUrl, "/api/v1/onboarding/seed/status");
        status.bearerToken = accessToken;
        auto statusCall = onboardingSeedSend(status);
        const HttpResponse answer = co_await std::move(statusCall);
        if (answer.status != 200)
            co_return OnboardingSeedOutcome::failed;
        const Json body = Json::parse(answer.body.toStdString());
        const auto it = body.is_object() ? body.find("seed_status") : body.end();
        const std::string seedStatus = it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
        if (seedStatus != "not_started" && seedStatus != "failed")
            co_return OnboardingSeedOutcome::alreadySeeded;

        auto seedCall = onboardingSeedSend(onboardingSeedRequest(backendUrl, accessToken));
        co_await std::move(seedCall);
        co_return OnboardingSeedOutcome::seeded;
    } catch (const std::exception&) {
        // No network, a time-out or an answer that is not JSON: the page goes on.
    }
    co_return OnboardingSeedOutcome::failed;
}

QCoro::Task<void> requestOnboardingSeed(QString backendUrl, QString accessToken)
{
    try {
        auto seedCall = onboardingSeedSend(onboardingSeedRequest(backendUrl, accessToken));
        co_await std::move(seedCall);
    } catch (const std::exception&) {
        // Nothing waits for the seed: the post-login sync asks again when it is missing.
    }
}

} // namespace tolvik
