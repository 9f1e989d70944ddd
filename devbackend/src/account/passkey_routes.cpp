// The backend's passkey endpoints. The stand-in keeps the ceremony's shape
// (challenge, credential id) but checks no signatures: it serves development
// and tests only.
#include "api_context.h"
#include "json_util.h"
#include "signin_extra_routes.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QUuid>

#include <memory>

namespace tolvik::devbackend {

namespace {

struct PasskeyAccount
{
    QString userId;
    QString displayName;
    QString onboardingToken; // until the first passkey is registered
    QString challenge;
    QString credentialId;
};

struct PasskeyState
{
    QHash<QString, PasskeyAccount> byName; // normalised user name
};

QString passkeyRandom()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString passkeyNameOf(const PasskeyState& state, const QString& userId)
{
    for (auto it = state.byName.constBegin(); it != state.byName.constEnd(); ++it) {
        if (it->userId == userId)
            return it.key();
    }
    return {};
}

Json passkeySessionAnswer(ApiContext& context, const QString& userId, const QString& name)
{
    const auto record = context.store.userById(userId);
    Json session = context.auth.issueSession(*record);
    return Json{{"access_token", session.value("access_token", "")},
                {"refresh_token", session.value("refresh_token", "")},
                {"user_id", toStd(userId)},
                {"username", toStd(name)}};
}

} // namespace

void registerPasskeyRoutes(Router& router, ApiContext& context)
{
    auto state = std::make_shared<PasskeyState>();

    router.add("POST", QStringLiteral("/api/v1/auth/username/check"), [state](const HttpRequest& request) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString name = jsonString(*body, "username").trimmed().toLower();
        return HttpResponse::json(200, Json{{"available", !name.isEmpty() && !state->byName.contains(name)}});
    });

    router.add("POST", QStringLiteral("/api/v1/auth/register"), [state, &context](const HttpRequest& request) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString name = jsonString(*body, "username").trimmed().toLower();
        if (name.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("Username is required"));
        if (state->byName.contains(name))
            return HttpResponse::detailText(409, QStringLiteral("Username already taken"));
        QString displayName = jsonString(*body, "display_name");
        if (displayName.isEmpty())
            displayName = name;
        const UserRecord user = context.auth.createUser(name + QStringLiteral("@passkey.invalid"), passkeyRandom(),
                                                        Json{{"display_name", toStd(displayName)}, {"username", toStd(name)}});
        PasskeyAccount account{user.id, displayName, passkeyRandom(), {}, {}};
        state->byName.insert(name, account);
        return HttpResponse::json(200, Json{{"user_id", toStd(user.id)}, {"onboarding_token", toStd(account.onboardingToken)}});
    });

    router.add("POST", QStringLiteral("/api/v1/auth/webauthn/register/start"), [state](const HttpRequest& request) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString name = passkeyNameOf(*state, jsonString(*body, "user_id"));
        if (name.isEmpty() || state->byName[name].onboardingToken.isEmpty()
            || state->byName[name].onboardingToken != jsonString(*body, "onboarding_token"))
            return HttpResponse::detailText(403, QStringLiteral("Invalid onboarding token"));
        PasskeyAccount& account = state->byName[name];
        account.challenge = passkeyRandom();
        return HttpResponse::json(200, Json{{"publicKey",
                                             {{"challenge", toStd(account.challenge)},
                                              {"rp", {{"id", "localhost"}, {"name", "Tolvik"}}},
                                              {"user", {{"id", toStd(account.userId)}, {"name", toStd(name)},
                                                        {"displayName", toStd(account.displayName)}}}}}});
    });

    router.add("POST", QStringLiteral("/api/v1/auth/webauthn/register/complete"), [state, &context](const HttpRequest& request) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString userId = jsonString(*body, "user_id");
        const QString name = passkeyNameOf(*state, userId);
        const auto credential = body->find("credential");
        if (name.isEmpty() || state->byName[name].challenge.isEmpty()
            || state->byName[name].onboardingToken != jsonString(*body, "onboarding_token") || credential == body->end()
            || !credential->is_object() || jsonString(*credential, "id").isEmpty())
            return HttpResponse::detailText(400, QStringLiteral("Passkey could not be verified"));
        PasskeyAccount& account = state->byName[name];
        account.credentialId = jsonString(*credential, "id");
        account.challenge.clear();
        account.onboardingToken.clear();
        return HttpResponse::json(200, passkeySessionAnswer(context, userId, name));
    });

    router.add("POST", QStringLiteral("/api/v1/auth/webauthn/authenticate/start"), [state](const HttpRequest& request) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString name = jsonString(*body, "username").trimmed().toLower();
        if (!state->byName.contains(name) || state->byName[name].credentialId.isEmpty())
            return HttpResponse::detailText(404, QStringLiteral("No passkey for this user"));
        PasskeyAccount& account = state->byName[name];
        account.challenge = passkeyRandom();
        return HttpResponse::json(200, Json{{"publicKey",
                                             {{"challenge", toStd(account.challenge)},
                                              {"rpId", "localhost"},
                                              {"allowCredentials", {{{"id", toStd(account.credentialId)}, {"type", "public-key"}}}}}}});
    });

    router.add("POST", QStringLiteral("/api/v1/auth/webauthn/authenticate/complete"), [state, &context](const HttpRequest& request) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString name = jsonString(*body, "username").trimmed().toLower();
        const auto credential = body->find("credential");
        if (!state->byName.contains(name) || state->byName[name].challenge.isEmpty() || credential == body->end()
            || !credential->is_object() || jsonString(*credential, "id") != state->byName[name].credentialId)
            return HttpResponse::detailText(401, QStringLiteral("Passkey could not be verified"));
        PasskeyAccount& account = state->byName[name];
        account.challenge.clear();
        return HttpResponse::json(200, passkeySessionAnswer(context, account.userId, name));
    });
}

} // namespace tolvik::devbackend
