#include "auth_service.h"

#include "jwt.h"
#include "password_hash.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QRegularExpression>

namespace tolvik::devbackend {

namespace {

qint64 authNowMicros()
{
    return Clock::instance().now().micros();
}

QByteArray authTokenHash(const QString& token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

AuthError authInvalidCredentials()
{
    return AuthError{400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"),
                     QStringLiteral("invalid_grant"), Json::object()};
}

} // namespace

Json AuthError::body() const
{
    Json out = {{"code", status}, {"error_code", toStd(errorCode)}, {"msg", toStd(message)}};
    if (!oauthError.isEmpty()) {
        out["error"] = toStd(oauthError);
        out["error_description"] = toStd(message);
    }
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it)
            out[it.key()] = it.value();
    }
    return out;
}

AuthService::AuthService(Store& store, const DevBackendSettings& settings, QByteArray jwtSecret)
    : _store(store), _settings(settings), _secret(std::move(jwtSecret))
{
}

bool AuthService::plausibleEmail(const QString& email)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([^@\s]+@[^@\s]+\.[^@\s]+)")));
    return pattern.match(email).hasMatch();
}

std::optional<AuthError> AuthService::checkPassword(const QString& password) const
{
    if (password.size() >= _settings.minPasswordLength)
        return std::nullopt;
    return AuthError{422, QStringLiteral("weak_password"),
                     QStringLiteral("Password should be at least %1 characters.").arg(_settings.minPasswordLength),
                     QString(), Json{{"weak_password", {{"reasons", Json::array({"length"})}}}}};
}

UserRecord AuthService::createUser(const QString& email, const QString& password, const Json& metadata)
{
    const qint64 now = authNowMicros();
    UserRecord user;
    user.id = newUuid();
    user.email = email.trimmed().toLower();
    user.passwordHash = PasswordHash::make(password, _settings.passwordIterations);
    user.metadata = metadata.is_object() ? metadata : Json::object();
    user.createdAt = now;
    user.updatedAt = now;
    _store.insertUser(user);
    return user;
}

AuthService::Outcome AuthService::signUp(const QString& email, const QString& password, const Json& metadata)
{
    const QString address = email.trimmed().toLower();
    if (address.isEmpty() || !plausibleEmail(address))
        return {std::nullopt, AuthError{400, QStringLiteral("validation_failed"),
                                        QStringLiteral("Unable to validate email address: invalid format"), {}, {}}};
    if (password.isEmpty())
        return {std::nullopt, AuthError{422, QStringLiteral("validation_failed"),
                                        QStringLiteral("Signup requires a valid password"), {}, {}}};
    if (auto weak = checkPassword(password))
        return {std::nullopt, weak};
    if (_store.userByEmail(address))
        return {std::nullopt, AuthError{422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"), {}, {}}};
    const UserRecord user = createUser(address, password, metadata);
    return {issueSession(user), std::nullopt};
}

AuthService::Outcome AuthService::signInWithPassword(const QString& email, const QString& password)
{
    const auto user = _store.userByEmail(email.trimmed());
    // The same answer for an unknown address and a wrong password.
    if (!user || password.isEmpty() || !PasswordHash::matches(password, user->passwordHash))
        return {std::nullopt, authInvalidCredentials()};
    return {issueSession(*user), std::nullopt};
}

AuthService::Outcome AuthService::refresh(const QString& refreshToken)
{
    const QByteArray hash = authTokenHash(refreshToken);
    const auto record = refreshToken.isEmpty() ? std::nullopt : _store.refreshToken(hash);
    if (!record)
        return {std::nullopt, AuthError{400, QStringLiteral("refresh_token_not_found"),
                                        QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"),
                                        QStringLiteral("invalid_grant"), {}}};
    // As the hosted service does, a token used moments ago is taken once more: the client whose
    // process ended (say, killed) between our answer and keeping the new token stays signed in.
    // Later, a used token is refused.
    const bool reusedInTime = record->used && authNowMicros() - record->usedAt <= kRefreshReuseSeconds * 1000000;
    if ((record->used && !reusedInTime) || !_store.sessionActive(record->sessionId)
        || (!record->used && !_store.consumeRefreshToken(hash, authNowMicros())))
        return {std::nullopt, AuthError{400, QStringLiteral("refresh_token_already_used"),
                                        QStringLiteral("Invalid Refresh Token: Already Used"),
                                        QStringLiteral("invalid_grant"), {}}};
    auto user = _store.userById(record->userId);
    if (!user)
        return {std::nullopt, AuthError{400, QStringLiteral("user_not_found"), QStringLiteral("User not found"),
                                        QStringLiteral("invalid_grant"), {}}};

    const qint64 now = authNowMicros();
    const QString token = randomToken(32);
    _store.insertRefreshToken(authTokenHash(token), user->id, record->sessionId, now);
    const qint64 nowSeconds = now / 1000000;
    Json session = {{"access_token", accessTokenFor(*user, record->sessionId, _settings.tokenLifetimeSeconds).toStdString()},
                    {"token_type", "bearer"},
                    {"expires_in", _settings.tokenLifetimeSeconds},
                    {"expires_at", nowSeconds + _settings.tokenLifetimeSeconds},
                    {"refresh_token", toStd(token)},
                    {"user", userJson(*user)}};
    return {session, std::nullopt};
}

void AuthService::logout(const AuthContext& context, const QString& scope)
{
    const qint64 now = authNowMicros();
    if (scope == QLatin1String("others")) {
        _store.endUserSessions(context.userId, now, context.sessionId);
    } else if (scope == QLatin1String("local")) {
        _store.endSession(context.sessionId, now);
    } else {
        _store.endUserSessions(context.userId, now, QString());
    }
}

std::optional<AuthContext> AuthService::verifyAccessToken(const QByteArray& token) const
{
    if (token.isEmpty())
        return std::nullopt;
    const auto claims = Jwt::verify(token, _secret, authNowMicros() / 1000000);
    if (!claims)
        return std::nullopt;
    AuthContext context{jsonString(*claims, "sub"), jsonString(*claims, "session_id"), jsonString(*claims, "email")};
    if (context.userId.isEmpty() || jsonString(*claims, "role") != QLatin1String("authenticated"))
        return std::nullopt;
    if (!context.sessionId.isEmpty() && !_store.sessionActive(context.sessionId))
        return std::nullopt;
    if (!_store.userById(context.userId))
        return std::nullopt;
    return context;
}

std::variant<UserRecord, AuthError> AuthService::updateUser(const QString& userId, const Json& changes)
{
    auto user = _store.userById(userId);
    if (!user)
        return AuthError{404, QStringLiteral("user_not_found"), QStringLiteral("User not found"), {}, {}};
    if (!changes.is_object())
        return AuthError{400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"), {}, {}};
    if (hasString(changes, "email")) {
        const QString email = jsonString(changes, "email").trimmed().toLower();
        if (!plausibleEmail(email))
            return AuthError{400, QStringLiteral("validation_failed"),
                             QStringLiteral("Unable to validate email address: invalid format"), {}, {}};
        const auto other = _store.userByEmail(email);
        if (other && other->id != user->id)
            return AuthError{422, QStringLiteral("email_exists"),
                             QStringLiteral("A user with this email address has already been registered"), {}, {}};
        user->email = email;
    }
    if (hasString(changes, "password")) {
        const QString password = jsonString(changes, "password");
        if (auto weak = checkPassword(password))
            return *weak;
        user->passwordHash = PasswordHash::make(password, _settings.passwordIterations);
    }
    const auto data = changes.find("data");
    if (data != changes.end() && data->is_object()) {
        // Merge: a key set to null is removed, the others replace what was there.
        for (auto it = data->begin(); it != data->end(); ++it) {
            if (it.value().is_null())
                user->metadata.erase(it.key());
            else
                user->metadata[it.key()] = it.value();
        }
    }
    user->updatedAt = authNowMicros();
    _store.updateUser(*user);
    return *user;
}

QByteArray AuthService::accessTokenFor(const UserRecord& user, const QString& sessionId, qint64 lifetimeSeconds) const
{
    const qint64 now = authNowMicros() / 1000000;
    Json claims = {{"aud", "authenticated"},
                   {"exp", now + lifetimeSeconds},
                   {"iat", now},
                   {"sub", toStd(user.id)},
                   {"email", toStd(user.email)},
                   {"role", "authenticated"},
                   {"aal", "aal1"},
                   {"session_id", toStd(sessionId)},
                   {"user_metadata", user.metadata}};
    return Jwt::sign(claims, _secret);
}

Json AuthService::issueSession(const UserRecord& user, qint64 lifetimeSeconds)
{
    const qint64 lifetime = lifetimeSeconds > 0 ? lifetimeSeconds : _settings.tokenLifetimeSeconds;
    const qint64 now = authNowMicros();
    UserRecord signedIn = user;
    signedIn.lastSignInAt = now;
    _store.updateUser(signedIn);
    const QString sessionId = newUuid();
    const QString refreshToken = randomToken(32);
    _store.transaction([&] {
        _store.insertSession(sessionId, user.id, now);
        _store.insertRefreshToken(authTokenHash(refreshToken), user.id, sessionId, now);
    });
    const qint64 nowSeconds = now / 1000000;
    return Json{{"access_token", accessTokenFor(signedIn, sessionId, lifetime).toStdString()},
                {"token_type", "bearer"},
                {"expires_in", lifetime},
                {"expires_at", nowSeconds + lifetime},
                {"refresh_token", toStd(refreshToken)},
                {"user", userJson(signedIn)}};
}

Json AuthService::userJson(const UserRecord& user) const
{
    const std::string created = toStd(isoFromMicros(user.createdAt));
    Json out = {{"id", toStd(user.id)},
                {"aud", "authenticated"},
                {"role", "authenticated"},
                {"email", toStd(user.email)},
                {"email_confirmed_at", created},
                {"phone", ""},
                {"confirmed_at", created},
                {"last_sign_in_at", user.lastSignInAt > 0 ? Json(toStd(isoFromMicros(user.lastSignInAt))) : Json()},
                {"app_metadata", {{"provider", "email"}, {"providers", Json::array({"email"})}}},
                {"user_metadata", user.metadata.is_object() ? user.metadata : Json::object()},
                {"identities", Json::array()},
                {"created_at", created},
                {"updated_at", toStd(isoFromMicros(user.updatedAt))},
                {"is_anonymous", false}};
    return out;
}

} // namespace tolvik::devbackend
