#include "platform/linux/loopback_google_sign_in.h"

#include "core/links/desktop_links.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>

namespace tolvik {

namespace loopback_google_detail {

const QUrl kGoogleAuthorization(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
const QUrl kGoogleToken(QStringLiteral("https://oauth2.googleapis.com/token"));

// Unreserved characters only, from the system's secure generator.
QString randomToken(int length)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))]);
    return out;
}

QByteArray formEncoded(const QList<std::pair<QString, QString>>& fields)
{
    QByteArray out;
    for (const auto& [key, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

// What the browser brought back to the loopback address.
struct Redirect
{
    std::optional<QString> code;
    std::optional<QString> state;
    std::optional<QString> error;
};

std::optional<QString> queryValue(const QUrlQuery& query, const char* key)
{
    const QString name = QString::fromLatin1(key);
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

void answerBrowser(QTcpSocket* socket, int status, const QByteArray& text)
{
    const QByteArray page = "<!doctype html><meta charset=\"utf-8\"><title>Tolvik</title><p>" + text + "</p>";
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found")
                          + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close"
                            "\r\nContent-Length: "
                          + QByteArray::number(page.size()) + "\r\n\r\n" + page;
    // The socket outlives the server so the page still reaches the browser.
    socket->setParent(nullptr);
    socket->write(response);
    socket->disconnectFromHost();
}

// Waits for the one request to "/", which settles the wait; other paths (a
// favicon) are answered 404 and do not count.
void serveLoopback(QTcpServer* server, Completer<Redirect> settled)
{
    QObject::connect(server, &QTcpServer::newConnection, server, [server, settled] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, settled]() mutable {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n");
                if (end < 0) {
                    if (buffer->size() > 16384)
                        socket->abort();
                    return;
                }
                const QList<QByteArray> parts = buffer->left(end).split(' ');
                buffer->clear();
                const QUrl target(QString::fromLatin1(parts.value(1)));
                if (parts.size() != 3 || parts[0] != "GET" || target.path() != QLatin1String("/")) {
                    answerBrowser(socket, 404, "Not found.");
                    return;
                }
                const QUrlQuery query(target);
                Redirect redirect{queryValue(query, "code"), queryValue(query, "state"), queryValue(query, "error")};
                answerBrowser(socket, 200,
                              redirect.code ? "You are signed in. You can close this window and return to Tolvik."
                                            : "Google sign-in did not finish. You can close this window.");
                settled.complete(std::move(redirect));
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

// Reads the "email" claim of an ID token taken straight from the token
// endpoint over its own connection, for this client.
std::optional<QString> idTokenEmail(const QString& idToken, const QString& clientId)
{
    const QStringList parts = idToken.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!decoded)
        return std::nullopt;
    const std::optional<Json> claims = parseJson(QByteArrayView(*decoded));
    if (!claims || !claims->is_object())
        return std::nullopt;
    const auto aud = claims->find("aud");
    bool forUs = false;
    if (aud != claims->end() && aud->is_string())
        forUs = QString::fromStdString(aud->get<std::string>()) == clientId;
    if (aud != claims->end() && aud->is_array()) {
        for (const Json& each : *aud)
            forUs = forUs || (each.is_string() && QString::fromStdString(each.get<std::string>()) == clientId);
    }
    const auto email = claims->find("email");
    if (!forUs || email == claims->end() || !email->is_string())
        return std::nullopt;
    return QString::fromStdString(email->get<std::string>());
}

} // namespace loopback_google_detail

namespace lgd = loopback_google_detail;

LoopbackGoogleSignIn::LoopbackGoogleSignIn(Config config) : _config(std::move(config))
{
    if (_config.authorizationEndpoint.isEmpty())
        _config.authorizationEndpoint = lgd::kGoogleAuthorization;
    if (_config.tokenEndpoint.isEmpty())
        _config.tokenEndpoint = lgd::kGoogleToken;
    if (!_config.openUrl)
        _config.openUrl = [](const QUrl& url) { return openWebLink(url.toString(QUrl::FullyEncoded)); };
}

QString LoopbackGoogleSignIn::challengeFor(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<void> LoopbackGoogleSignIn::initialize(QString clientId, QString serverClientId)
{
    _clientId = clientId.trimmed();
    _serverClientId = serverClientId.trimmed();
    co_return;
}

QCoro::Task<void> LoopbackGoogleSignIn::signOut()
{
    co_return; // nothing is held between sign-ins
}

QCoro::Task<LoopbackGoogleSignIn::Grant> LoopbackGoogleSignIn::runFlow(QString clientId, QStringList scopes,
                                                                       std::optional<QString> loginHint, bool offline)
{
    if (clientId.isEmpty())
        throw GoogleSignInError(QStringLiteral("unavailable"), QStringLiteral("Google sign-in is not set up on this system."));
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::LocalHost, 0))
        throw GoogleSignInError(QStringLiteral("unavailable"),
                                QStringLiteral("Couldn't wait for Google's answer on this computer."));
    Grant grant;
    grant.redirectUri = QStringLiteral("http://127.0.0.1:") + QString::number(server->serverPort()) + QLatin1Char('/');
    grant.verifier = lgd::randomToken(64);
    const QString state = lgd::randomToken(32);

    QList<std::pair<QString, QString>> fields{{QStringLiteral("client_id"), clientId},
                                              {QStringLiteral("redirect_uri"), grant.redirectUri},
                                              {QStringLiteral("response_type"), QStringLiteral("code")},
                                              {QStringLiteral("scope"), scopes.join(QLatin1Char(' '))},
                                              {QStringLiteral("code_challenge"), challengeFor(grant.verifier)},
                                              {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                              {QStringLiteral("state"), state}};
    if (loginHint && !loginHint->trimmed().isEmpty())
        fields.push_back({QStringLiteral("login_hint"), loginHint->trimmed()});
    if (offline) {
        fields.push_back({QStringLiteral("access_type"), QStringLiteral("offline")});
        fields.push_back({QStringLiteral("include_granted_scopes"), QStringLiteral("true")});
        fields.push_back({QStringLiteral("prompt"), QStringLiteral("consent")});
    } else {
        fields.push_back({QStringLiteral("prompt"), QStringLiteral("select_account")});
    }
    QUrl page = _config.authorizationEndpoint;
    const QByteArray existing = page.query(QUrl::FullyEncoded).toLatin1();
    page.setQuery(QString::fromLatin1((existing.isEmpty() ? QByteArray() : existing + '&') + lgd::formEncoded(fields)),
                  QUrl::StrictMode);

    Completer<lgd::Redirect> settled;
    lgd::serveLoopback(server.get(), settled);
    TimerHandle limit = Scheduler::instance().singleShot(kWaitLimitMs, [settled]() mutable {
        settled.complete(lgd::Redirect{std::nullopt, std::nullopt, QStringLiteral("timeout")});
    });
    if (!_config.openUrl(page)) {
        limit.cancel();
        throw GoogleSignInError(QStringLiteral("no_browser"), QStringLiteral("Couldn't open Google's sign-in page in the browser."));
    }
    const lgd::Redirect redirect = co_await settled.task();
    limit.cancel();
    server->close();
    server.release()->deleteLater();
    if (redirect.error) {
        if (*redirect.error == QLatin1String("access_denied") || *redirect.error == QLatin1String("timeout"))
            throw GoogleSignInError(QStringLiteral("canceled"), QStringLiteral("Google sign-in was canceled."));
        throw GoogleSignInError(*redirect.error, QStringLiteral("Google sign-in failed: ") + *redirect.error);
    }
    // An answer without this sign-in's state may come from anyone on this computer.
    if (redirect.state != state)
        throw GoogleSignInError(QStringLiteral("state_mismatch"), QStringLiteral("Google's answer did not belong to this sign-in."));
    if (!redirect.code || redirect.code->isEmpty())
        throw GoogleSignInError(QStringLiteral("no_code"), QStringLiteral("Google did not send an authorization code."));
    grant.code = *redirect.code;
    co_return grant;
}

QCoro::Task<QString> LoopbackGoogleSignIn::emailFor(Grant grant, QString clientId)
{
    auto network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(_config.tokenEndpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(30000);
    const QByteArray body = lgd::formEncoded({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                              {QStringLiteral("code"), grant.code},
                                              {QStringLiteral("client_id"), clientId},
                                              {QStringLiteral("redirect_uri"), grant.redirectUri},
                                              {QStringLiteral("code_verifier"), grant.verifier}});
    QPointer<QNetworkReply> reply = network->post(request, body);
    Completer<void> finished;
    QObject::connect(reply.data(), &QNetworkReply::finished, reply.data(), [finished]() mutable { finished.complete(); });
    co_await finished.task();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    const std::optional<Json> json = parseJson(QByteArrayView(answer));
    std::optional<QString> email;
    if (status == 200 && json && json->is_object()) {
        const auto idToken = json->find("id_token");
        if (idToken != json->end() && idToken->is_string())
            email = lgd::idTokenEmail(QString::fromStdString(idToken->get<std::string>()), clientId);
    }
    if (!email || email->isEmpty())
        throw GoogleSignInError(QStringLiteral("no_email"), QStringLiteral("Google did not say which account was chosen."));
    co_return *email;
}

QCoro::Task<QString> LoopbackGoogleSignIn::authenticate(QStringList, std::optional<QString> loginHint)
{
    const QString clientId = _clientId.isEmpty() ? _serverClientId : _clientId;
    QStringList scopes;
    scopes << QStringLiteral("openid") << QStringLiteral("email");
    const Grant grant = co_await runFlow(clientId, std::move(scopes), std::move(loginHint), false);
    co_return co_await emailFor(grant, clientId);
}

QCoro::Task<std::optional<GoogleServerAuthorization>> LoopbackGoogleSignIn::authorizeServer(QString email,
                                                                                            QStringList scopes)
{
    const Grant grant = co_await runFlow(_serverClientId, std::move(scopes), std::move(email), true);
    co_return GoogleServerAuthorization{grant.code, grant.redirectUri, grant.verifier};
}

} // namespace tolvik
