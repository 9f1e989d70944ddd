#include "services/auth/google_auth_service.h"

#include "core/config/app_constants.h"
#include "platform/secure_store.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "services/http/transport_error.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

#include <QUrl>

namespace tolvik {

// Named, not anonymous: these build what the coroutines send.
namespace google_auth_detail {

const QStringList kGoogleApps{QStringLiteral("gmail"), QStringLiteral("calendar"), QStringLiteral("drive")};

struct ProcessGoogleIds
{
    QString web;
    QString ios;
    std::shared_ptr<GoogleSignInPlatform> signIn;
};

ProcessGoogleIds& processGoogleIds()
{
    static ProcessGoogleIds ids;
    return ids;
}

QString bracketList(const QStringList& items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool readFlag(const Json& value, const char* key, bool fallback)
{
    const Json* field = JsonRead::field(value, key);
    if (!field)
        return fallback;
    if (!field->is_boolean())
        throw JsonFormatError(std::string("mistyped ") + key);
    return field->get<bool>();
}

std::optional<QString> readOptionalText(const Json& value, const char* key)
{
    const Json* field = JsonRead::field(value, key);
    if (!field)
        return std::nullopt;
    if (!field->is_string())
        throw JsonFormatError(std::string("mistyped ") + key);
    return QString::fromStdString(field->get<std::string>());
}

HttpRequest googleRequest(const QByteArray& method, const QString& url, const QString& token, qint64 timeoutMs)
{
    HttpRequest request;
    request.method = method;
    request.url = QUrl(url);
    request.connectTimeoutMs = timeoutMs;
    request.receiveTimeoutMs = timeoutMs;
    request.bearerToken = token;
    return request;
}

QByteArray callbackBody(const GoogleServerAuthorization& grant, const QString& email, const QStringList& apps,
                        const std::optional<QString>& teamId)
{
    Json list = Json::array();
    for (const QString& app : apps)
        list.push_back(app.toStdString());
    Json body{{"auth_code", grant.code.toStdString()},
              {"google_email", email.toStdString()},
              {"apps", list},
              {"team_id", teamId ? Json(teamId->toStdString()) : Json()}};
    // A redirect flow's code is redeemed only with its address and verifier.
    if (grant.redirectUri)
        body["redirect_uri"] = grant.redirectUri->toStdString();
    if (grant.codeVerifier)
        body["code_verifier"] = grant.codeVerifier->toStdString();
    return QByteArray::fromStdString(body.dump());
}

Json appsBody(const QString& email, std::optional<bool> gmail, std::optional<bool> calendar, std::optional<bool> drive)
{
    Json body{{"google_email", email.toStdString()}};
    if (gmail)
        body["gmail"] = *gmail;
    if (calendar)
        body["calendar"] = *calendar;
    if (drive)
        body["drive"] = *drive;
    return body;
}

Json parseGoogleAnswer(const QByteArray& bytes)
{
    return parseJson(QByteArrayView(bytes)).value_or(Json());
}

} // namespace google_auth_detail

using google_auth_detail::kGoogleApps;

GoogleConnectionItem GoogleConnectionItem::fromJson(const Json& value)
{
    if (!value.is_object())
        throw JsonFormatError("expected a JSON object");
    GoogleConnectionItem item;
    item.googleEmail = google_auth_detail::readOptionalText(value, "google_email").value_or(QString());
    item.connectedAt = google_auth_detail::readOptionalText(value, "connected_at");
    item.gmailEnabled = google_auth_detail::readFlag(value, "gmail_enabled", true);
    item.calendarEnabled = google_auth_detail::readFlag(value, "calendar_enabled", true);
    item.driveEnabled = google_auth_detail::readFlag(value, "drive_enabled", false);
    item.isPrimary = google_auth_detail::readFlag(value, "is_primary", false);
    item.teamId = google_auth_detail::readOptionalText(value, "team_id");
    return item;
}

Json GoogleConnectionItem::toJson() const
{
    const auto textOrNull = [](const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(); };
    return Json{{"google_email", googleEmail.toStdString()},
                {"connected_at", textOrNull(connectedAt)},
                {"gmail_enabled", gmailEnabled},
                {"calendar_enabled", calendarEnabled},
                {"drive_enabled", driveEnabled},
                {"is_primary", isPrimary},
                {"team_id", textOrNull(teamId)}};
}

GoogleConnectionItem GoogleConnectionItem::copyWith(std::optional<bool> gmail, std::optional<bool> calendar,
                                                    std::optional<bool> drive, bool setTeam,
                                                    std::optional<QString> team) const
{
    GoogleConnectionItem copy = *this;
    copy.gmailEnabled = gmail.value_or(gmailEnabled);
    copy.calendarEnabled = calendar.value_or(calendarEnabled);
    copy.driveEnabled = drive.value_or(driveEnabled);
    if (setTeam)
        copy.teamId = std::move(team);
    return copy;
}

GoogleConnectionItem GoogleConnectionItem::withApp(const QString& app) const
{
    if (app == QLatin1String("gmail"))
        return copyWith(false);
    if (app == QLatin1String("calendar"))
        return copyWith(std::nullopt, false);
    if (app == QLatin1String("drive"))
        return copyWith(std::nullopt, std::nullopt, false);
    return *this;
}

GoogleConnectionState GoogleConnectionState::fromJson(const Json& value)
{
    if (!value.is_object())
        throw JsonFormatError("expected a JSON object");
    GoogleConnectionState state;
    // Not kept, but a mistyped flag means the answer cannot be trusted.
    google_auth_detail::readFlag(value, "connected", false);
    google_auth_detail::readFlag(value, "drive_connected", false);
    state.googleEmail = google_auth_detail::readOptionalText(value, "google_email");
    state.connectedAt = google_auth_detail::readOptionalText(value, "connected_at");
    state.gmailConnected = google_auth_detail::readFlag(value, "gmail_connected", false);
    state.calendarConnected = google_auth_detail::readFlag(value, "calendar_connected", false);
    if (const Json* list = JsonRead::field(value, "connections")) {
        if (!list->is_array())
            throw JsonFormatError("mistyped connections");
        for (const Json& entry : *list)
            state.connections.push_back(GoogleConnectionItem::fromJson(entry));
    }
    return state;
}

GoogleConnectionState GoogleConnectionState::failed(QString error)
{
    GoogleConnectionState state;
    state.error = std::move(error);
    return state;
}

GoogleAppsChange GoogleAppsChange::fromJson(const Json& value)
{
    GoogleAppsChange change;
    change.gmailEnabled = JsonRead::boolean(value, "gmail_enabled").value_or(false);
    change.calendarEnabled = JsonRead::boolean(value, "calendar_enabled").value_or(false);
    change.driveEnabled = JsonRead::boolean(value, "drive_enabled").value_or(false);
    change.teamId = JsonRead::text(value, "team_id");
    change.needsConsent = JsonRead::stringList(value, "needs_consent");
    return change;
}

GoogleAuthService::GoogleAuthService(Config config, std::shared_ptr<GoogleSignInPlatform> platform, SecureStore* store)
    : _config(std::move(config))
    , _platform(platform ? std::move(platform) : std::make_shared<UnavailableGoogleSignIn>())
    , _store(store)
{
}

GoogleAuthService::~GoogleAuthService() = default;

void GoogleAuthService::setProcessClientIds(QString webClientId, QString iosClientId)
{
    google_auth_detail::processGoogleIds().web = webClientId.trimmed();
    google_auth_detail::processGoogleIds().ios = iosClientId.trimmed();
}

void GoogleAuthService::setProcessSignIn(std::shared_ptr<GoogleSignInPlatform> platform)
{
    google_auth_detail::processGoogleIds().signIn = std::move(platform);
}

std::unique_ptr<GoogleAuthService> GoogleAuthService::forAccount(std::function<std::optional<QString>()> accessToken)
{
    return std::make_unique<GoogleAuthService>(Config{[] { return google_auth_detail::processGoogleIds().web; },
                                                      [] { return google_auth_detail::processGoogleIds().ios; },
                                                      std::move(accessToken),
                                                      {}},
                                               google_auth_detail::processGoogleIds().signIn);
}

QString GoogleAuthService::backendUrl() const
{
    QString url = _config.backendUrl ? _config.backendUrl() : AppConstants::backendUrl();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QStringList GoogleAuthService::scopesFor(const QStringList& apps, const QSet<QString>& keep)
{
    QStringList scopes{QStringLiteral("openid"), QStringLiteral("email"), QStringLiteral("profile")};
    const QString base = QStringLiteral("https://www.googleapis.com/auth/");
    for (const QString& app : kGoogleApps) {
        if (!apps.contains(app) && !keep.contains(app))
            continue;
        if (app == QLatin1String("gmail"))
            scopes << base + QStringLiteral("gmail.readonly") << base + QStringLiteral("gmail.modify");
        else if (app == QLatin1String("calendar"))
            scopes << base + QStringLiteral("calendar.readonly") << base + QStringLiteral("calendar");
        else
            scopes << base + QStringLiteral("drive");
    }
    return scopes;
}

QSet<QString> GoogleAuthService::keepFor(const std::vector<GoogleConnectionItem>& connections, const QString& email)
{
    const QString wanted = email.trimmed().toLower();
    for (const GoogleConnectionItem& item : connections) {
        if (item.googleEmail.trimmed().toLower() != wanted)
            continue;
        QSet<QString> keep;
        if (item.gmailEnabled)
            keep.insert(QStringLiteral("gmail"));
        if (item.calendarEnabled)
            keep.insert(QStringLiteral("calendar"));
        if (item.driveEnabled)
            keep.insert(QStringLiteral("drive"));
        return keep;
    }
    return {};
}

namespace google_auth_detail {

[[nodiscard]] QCoro::Task<void> googleAlreadyInitialized()
{
    co_return;
}

} // namespace google_auth_detail

// Not a coroutine: the one initialisation starts (or is joined) right here.
QCoro::Task<void> GoogleAuthService::ensureInitialized()
{
    if (_initialized)
        return google_auth_detail::googleAlreadyInitialized();
    return _initializing.run([this]() { return initializeOnce(); });
}

QCoro::Task<void> GoogleAuthService::initializeOnce()
{
    std::shared_ptr<GoogleSignInPlatform> platform = _platform;
    const QString clientId = _config.iosClientId ? _config.iosClientId() : QString();
    const QString serverId = _config.webClientId ? _config.webClientId() : QString();
    co_await platform->initialize(clientId, serverId);
    _initialized = true;
}

QCoro::Task<std::vector<GoogleConnectionItem>> GoogleAuthService::connectedAccounts(QString token)
{
    const QString failure = QStringLiteral(
        "Couldn't read your Google connections, so nothing was changed. Check your connection and try again.");
    std::vector<GoogleConnectionItem> items;
    bool ok = false;
    try {
        HttpRequest request =
            google_auth_detail::googleRequest("GET", backendUrl() + QStringLiteral("/api/v1/google/connection"), token, 10000);
        const HttpResponse response = co_await HttpTransport::instance().send(std::move(request));
        const Json answer = google_auth_detail::parseGoogleAnswer(response.body);
        if (response.isSuccess() && answer.is_object() && !answer.empty()) {
            const Json* list = JsonRead::field(answer, "connections");
            if (list && !list->is_array())
                throw JsonFormatError("mistyped connections");
            if (list) {
                for (const Json& entry : *list)
                    items.push_back(GoogleConnectionItem::fromJson(entry));
            }
            ok = true;
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        throw GoogleConnectException(failure);
    co_return items;
}

QCoro::Task<GoogleConnectionState> GoogleAuthService::connectionState()
{
    const std::optional<QString> token = _config.accessToken ? _config.accessToken() : std::nullopt;
    if (!token || token->isEmpty())
        co_return GoogleConnectionState{};
    try {
        // A plain request: no refresh, no retry, only the bearer token.
        HttpRequest request = google_auth_detail::googleRequest(
            "GET", backendUrl() + QStringLiteral("/api/v1/google/connection"), *token, 30000);
        const HttpResponse response = co_await HttpTransport::instance().send(std::move(request));
        const std::optional<Json> answer = parseJson(QByteArrayView(response.body));
        if (!response.isSuccess())
            throw BackendJsonClient::refusal(response.status, answer.value_or(Json()));
        if (response.status != 200 || response.body.trimmed().isEmpty())
            co_return GoogleConnectionState{};
        if (!answer || !answer->is_object())
            throw JsonFormatError("expected a JSON object");
        co_return GoogleConnectionState::fromJson(*answer);
    } catch (const BackendApiException& error) {
        co_return GoogleConnectionState::failed(error.message());
    } catch (const std::exception& error) {
        co_return GoogleConnectionState::failed(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<bool> GoogleAuthService::connect(QStringList apps, std::optional<QString> teamId, std::optional<QString> account)
{
    bool known = !apps.isEmpty();
    for (const QString& app : apps)
        known = known && kGoogleApps.contains(app);
    if (!known) {
        const QString message = QStringLiteral("apps must be some of ") + google_auth_detail::bracketList(kGoogleApps)
                                + QStringLiteral(", got: ") + google_auth_detail::bracketList(apps);
        throw std::invalid_argument(message.toStdString());
    }
    const QString webId = _config.webClientId ? _config.webClientId() : QString();
    if (webId.trimmed().isEmpty())
        throw GoogleConnectException(QStringLiteral("GOOGLE_WEB_CLIENT_ID not configured. Add it to .env"));
    const std::optional<QString> token = _config.accessToken ? _config.accessToken() : std::nullopt;
    if (!token || token->isEmpty())
        throw GoogleConnectException(QStringLiteral("Not logged in. Please sign in to Tolvik first."));

    const std::vector<GoogleConnectionItem> connections = co_await connectedAccounts(*token);
    std::shared_ptr<GoogleSignInPlatform> platform = _platform;
    co_await ensureInitialized();
    co_await platform->signOut();

    QString chosen;
    std::optional<GoogleServerAuthorization> code;
    try {
        chosen = co_await platform->authenticate(scopesFor(apps), account);
        if (account && chosen.trimmed().toLower() != account->trimmed().toLower()) {
            // Leave the wrong account signed out before telling.
            co_await platform->signOut();
            throw GoogleConnectException(QStringLiteral("You chose ") + chosen + QStringLiteral(". Choose ") + *account
                                         + QStringLiteral(" to connect it."));
        }
        const QStringList scopes = scopesFor(apps, keepFor(connections, chosen));
        code = co_await platform->authorizeServer(chosen, scopes);
    } catch (const GoogleSignInError& error) {
        if (error.isCancel())
            co_return false;
        throw;
    }
    if (!code || code->code.isEmpty())
        throw GoogleConnectException(QStringLiteral("Could not get authorization code from Google. Please try again."));
    if (chosen.isEmpty())
        throw GoogleConnectException(QStringLiteral("Could not get email from Google account."));

    HttpRequest request =
        google_auth_detail::googleRequest("POST", backendUrl() + QStringLiteral("/api/v1/google/auth/callback"), *token, 60000);
    request.connectTimeoutMs = 30000;
    request.setHeader("Content-Type", "application/json");
    request.body = google_auth_detail::callbackBody(*code, chosen, apps, teamId);
    const HttpResponse response = co_await HttpTransport::instance().send(std::move(request));
    const Json answer = google_auth_detail::parseGoogleAnswer(response.body);
    if (!response.isSuccess())
        throw BackendJsonClient::refusal(response.status, answer);
    if (response.status == 200) {
        if (JsonRead::boolean(answer, "success").value_or(false)) {
            co_await refreshTokenViaBackend();
            co_return true;
        }
        throw GoogleConnectException(QStringLiteral("Backend did not accept the connection"));
    }
    throw GoogleConnectException(JsonRead::text(answer, "detail").value_or(QStringLiteral("Failed to connect Google account")));
}

QCoro::Task<std::optional<QString>> GoogleAuthService::refreshTokenViaBackend()
{
    const std::optional<QString> token = _config.accessToken ? _config.accessToken() : std::nullopt;
    if (!token)
        co_return std::nullopt;
    SecureStore& keychain = _store ? *_store : SecureStore::instance();
    try {
        HttpRequest request =
            google_auth_detail::googleRequest("POST", backendUrl() + QStringLiteral("/api/v1/google/refresh"), *token, 30000);
        const HttpResponse response = co_await HttpTransport::instance().send(std::move(request));
        if (response.status != 200)
            co_return std::nullopt;
        const Json answer = google_auth_detail::parseGoogleAnswer(response.body);
        const auto access = JsonRead::text(answer, "access_token");
        const auto expiryText = JsonRead::text(answer, "expiry");
        if (!access || !expiryText)
            co_return std::nullopt;
        const auto expiry = parseIsoLenient(*expiryText);
        if (!expiry)
            co_return std::nullopt;
        co_await keychain.write(QString::fromLatin1(kAccessTokenKey), *access);
        co_await keychain.write(QString::fromLatin1(kExpiryKey), formatWireTime(*expiry));
        co_return access;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<void> GoogleAuthService::disconnect(std::optional<QString> googleEmail)
{
    const std::optional<QString> token = _config.accessToken ? _config.accessToken() : std::nullopt;
    if (!token || token->isEmpty())
        throw BackendApiException::notAuthenticated();
    QString url = backendUrl() + QStringLiteral("/api/v1/google/disconnect");
    if (googleEmail)
        url += QStringLiteral("?google_email=") + QString::fromLatin1(QUrl::toPercentEncoding(*googleEmail));
    HttpRequest request = google_auth_detail::googleRequest("DELETE", url, *token, 30000);
    HttpResponse response;
    try {
        response = co_await HttpTransport::instance().send(std::move(request));
    } catch (const TransportError& error) {
        throw BackendApiException::networkError(error.message());
    }
    if (!response.isSuccess())
        throw BackendJsonClient::refusal(response.status, google_auth_detail::parseGoogleAnswer(response.body));
    SecureStore& keychain = _store ? *_store : SecureStore::instance();
    co_await keychain.remove(QString::fromLatin1(kAccessTokenKey));
    co_await keychain.remove(QString::fromLatin1(kExpiryKey));
    if (!googleEmail) {
        std::shared_ptr<GoogleSignInPlatform> platform = _platform;
        co_await platform->signOut();
    }
}

QCoro::Task<GoogleAppsChange> GoogleAuthService::setApps(QString googleEmail, std::optional<bool> gmail,
                                                         std::optional<bool> calendar, std::optional<bool> drive)
{
    // The account's own token, like every other call of this service.
    const BackendJsonClient client = BackendJsonClient(
        _config.accessToken ? _config.accessToken : AccessTokenSource([] { return std::optional<QString>(); }));
    Json body = google_auth_detail::appsBody(googleEmail, gmail, calendar, drive);
    const Json answer = co_await client.patch(QStringLiteral("/google/connections/apps"), std::move(body));
    co_return GoogleAppsChange::fromJson(answer);
}

} // namespace tolvik
