#include "services/auth/web_authn_service.h"

#include "core/config/app_constants.h"
#include "platform/secure_store.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <nlohmann/json.hpp>

#include <QUrl>

namespace tolvik {

// Named, not anonymous: these build what the coroutines send.
namespace web_authn_detail {

QByteArray webAuthnBody(const Json& body)
{
    return QByteArray::fromStdString(body.dump());
}

QByteArray usernameBody(const QString& username)
{
    return webAuthnBody(Json{{"username", username.toStdString()}});
}

QByteArray registerBody(const QString& username, const QString& displayName)
{
    return webAuthnBody(Json{{"username", username.toStdString()}, {"display_name", displayName.toStdString()}});
}

Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

QByteArray registerStartBody(const QString& userId, const QString& username, const QString& displayName,
                             const std::optional<QString>& onboardingToken)
{
    return webAuthnBody(Json{{"user_id", userId.toStdString()},
                             {"username", username.toStdString()},
                             {"display_name", displayName.toStdString()},
                             {"onboarding_token", textOrNull(onboardingToken)}});
}

QByteArray registerCompleteBody(const QString& userId, const Json& credential, const std::optional<QString>& onboardingToken)
{
    return webAuthnBody(Json{{"user_id", userId.toStdString()},
                             {"credential", credential},
                             {"onboarding_token", textOrNull(onboardingToken)}});
}

QByteArray authenticateCompleteBody(const QString& username, const Json& credential)
{
    return webAuthnBody(Json{{"username", username.toStdString()}, {"credential", credential}});
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace web_authn_detail

struct WebAuthnService::Answer
{
    int status = 0;
    Json body;
};

PasskeyUnsupportedError::PasskeyUnsupportedError() : std::runtime_error(PasskeyPlatform::kUnsupportedMessage) {}

QCoro::Task<Json> UnsupportedPasskeyPlatform::createPasskey(Json)
{
    throw PasskeyUnsupportedError();
    co_return Json();
}

QCoro::Task<Json> UnsupportedPasskeyPlatform::assertPasskey(Json)
{
    throw PasskeyUnsupportedError();
    co_return Json();
}

WebAuthnService::WebAuthnService(std::shared_ptr<PasskeyPlatform> platform, SecureStore* store,
                                 std::function<QString()> backendUrl)
    : _platform(platform ? std::move(platform) : std::make_shared<UnsupportedPasskeyPlatform>())
    , _store(store)
    , _backendUrl(std::move(backendUrl))
{
}

QString WebAuthnService::normalise(const QString& username)
{
    return username.trimmed().toLower();
}

bool WebAuthnService::canUsePasskeys() const
{
    return _platform->isSupported();
}

SecureStore& WebAuthnService::store() const
{
    return _store ? *_store : SecureStore::instance();
}

QCoro::Task<WebAuthnService::Answer> WebAuthnService::post(QString path, QByteArray body) const
{
    QString base = _backendUrl ? _backendUrl() : AppConstants::backendUrl();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(base + path);
    request.setHeader("Content-Type", "application/json");
    request.body = std::move(body);
    const HttpResponse response = co_await HttpTransport::instance().send(std::move(request));
    Answer answer;
    answer.status = response.status;
    answer.body = parseJson(QByteArrayView(response.body)).value_or(Json());
    co_return answer;
}

QCoro::Task<bool> WebAuthnService::isUsernameAvailable(QString username)
{
    try {
        const Answer answer = co_await post(QStringLiteral("/api/v1/auth/username/check"),
                                            web_authn_detail::usernameBody(normalise(username)));
        co_return answer.status == 200 && JsonRead::boolean(answer.body, "available").value_or(false);
    } catch (const std::exception&) {
    }
    co_return false;
}

QCoro::Task<RegisterResult> WebAuthnService::registerWithPasskey(QString username, std::optional<QString> displayName)
{
    const QString name = normalise(username);
    const QString shownName = displayName.value_or(name);
    RegisterResult result;
    // Without a ceremony the account could never get a passkey: reserve no
    // user name for it.
    if (!_platform->isSupported()) {
        result.detail = QStringLiteral("Registration failed: ") + QString::fromLatin1(PasskeyPlatform::kUnsupportedMessage);
        co_return result;
    }
    try {
        result = co_await runRegistration(name, shownName);
    } catch (const std::exception& error) {
        result = RegisterResult{};
        result.detail = QStringLiteral("Registration failed: ") + web_authn_detail::errorText(error);
    }
    co_return result;
}

QCoro::Task<RegisterResult> WebAuthnService::runRegistration(QString name, QString displayName)
{
    RegisterResult result;
    const Answer registered =
        co_await post(QStringLiteral("/api/v1/auth/register"), web_authn_detail::registerBody(name, displayName));
    if (registered.status != 200) {
        result.detail = JsonRead::text(registered.body, "detail").value_or(QStringLiteral("Registration failed"));
        co_return result;
    }
    const auto userId = JsonRead::text(registered.body, "user_id");
    if (!userId)
        throw std::runtime_error("the registration answer has no user id");
    const std::optional<QString> onboardingToken = JsonRead::text(registered.body, "onboarding_token");

    const Answer started = co_await post(QStringLiteral("/api/v1/auth/webauthn/register/start"),
                                         web_authn_detail::registerStartBody(*userId, name, displayName, onboardingToken));
    if (started.status != 200) {
        result.detail = QStringLiteral("Failed to start passkey setup");
        co_return result;
    }
    std::shared_ptr<PasskeyPlatform> platform = _platform;
    const Json credential = co_await platform->createPasskey(started.body);
    const Answer completed = co_await post(QStringLiteral("/api/v1/auth/webauthn/register/complete"),
                                           web_authn_detail::registerCompleteBody(*userId, credential, onboardingToken));
    if (completed.status != 200) {
        result.detail = QStringLiteral("Passkey setup failed");
        co_return result;
    }
    SecureStore& keychain = store();
    co_await keychain.write(QString::fromLatin1(kUsernameKey), name);
    co_await keychain.write(QString::fromLatin1(kUserIdKey), *userId);
    co_await keychain.write(QString::fromLatin1(kHasCredentialKey), QStringLiteral("true"));
    result.accessToken = JsonRead::text(completed.body, "access_token");
    result.refreshToken = JsonRead::text(completed.body, "refresh_token");
    result.userId = *userId;
    co_return result;
}

QCoro::Task<std::optional<AuthResult>> WebAuthnService::authenticateWithPasskey(QString username)
{
    const QString name = normalise(username);
    if (!_platform->isSupported())
        co_return std::nullopt;
    try {
        const Answer started =
            co_await post(QStringLiteral("/api/v1/auth/webauthn/authenticate/start"), web_authn_detail::usernameBody(name));
        if (started.status != 200)
            co_return std::nullopt;
        std::shared_ptr<PasskeyPlatform> platform = _platform;
        const Json credential = co_await platform->assertPasskey(started.body);
        const Answer completed = co_await post(QStringLiteral("/api/v1/auth/webauthn/authenticate/complete"),
                                               web_authn_detail::authenticateCompleteBody(name, credential));
        if (completed.status != 200)
            co_return std::nullopt;
        const auto userId = JsonRead::text(completed.body, "user_id");
        SecureStore& keychain = store();
        co_await keychain.write(QString::fromLatin1(kUsernameKey), name);
        co_await keychain.write(QString::fromLatin1(kUserIdKey), userId.value_or(QString()));
        co_await keychain.write(QString::fromLatin1(kHasCredentialKey), QStringLiteral("true"));
        const auto access = JsonRead::text(completed.body, "access_token");
        const auto answeredName = JsonRead::text(completed.body, "username");
        if (!access || !userId || !answeredName)
            co_return std::nullopt;
        const Json* refresh = JsonRead::field(completed.body, "refresh_token");
        if (refresh && !refresh->is_null() && !refresh->is_string())
            co_return std::nullopt;
        AuthResult result;
        result.accessToken = *access;
        result.refreshToken = JsonRead::text(completed.body, "refresh_token");
        result.userId = *userId;
        co_return result;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> WebAuthnService::getSavedUsername()
{
    const SecureStoreRead read = co_await store().read(QString::fromLatin1(kUsernameKey));
    if (!read.ok())
        co_return std::nullopt;
    co_return read.secret;
}

QCoro::Task<bool> WebAuthnService::hasExistingCredential()
{
    const SecureStoreRead read = co_await store().read(QString::fromLatin1(kHasCredentialKey));
    co_return read.ok() && read.secret == QLatin1String("true");
}

} // namespace tolvik
