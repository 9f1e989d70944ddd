#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/clock.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace tolvik {

struct SpeakingSpan;

// One request read off the loopback socket.
struct BridgeRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QString path;      // without the query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Case-insensitive; none when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

struct BridgeResponse
{
    int status = 204;
    QByteArray contentType; // empty: no Content-Type
    QByteArray body;
};

// What the extension is handed once it paired.
struct BridgeSession
{
    QString accessToken;
    QString userId;
};

// The loopback server programs on this computer reach the app through: the
// health check, the browser extension's socket (keep-alive, the session once
// it paired, who speaks in a browser meeting) and local hook routes.
class BrowserBridgeLocalServer final : public QObject
{
public:
    static constexpr quint16 kDefaultPort = 19876;
    static constexpr qint64 kPingIntervalMs = 20000;
    static constexpr int kMaxSpans = 200;

    // Gets the request and the rest of the path after its prefix; a thrown
    // failure answers 500.
    using Handler = std::function<QCoro::Task<BridgeResponse>(BridgeRequest request, QString rest)>;

    struct Options
    {
        quint16 port = kDefaultPort;
        // None: the .env's comma-separated "BROWSER_EXTENSION_IDS".
        std::optional<QStringList> allowedExtensionIds;
        // None: the token of the account start-up handed over (setAccountToken) and its subject.
        std::function<std::optional<BridgeSession>()> session;
        // None: AppConstants::backendUrl().
        std::function<QString()> backendUrl;
        // None: the stored pairing secret.
        std::function<QCoro::Task<std::optional<QString>>()> pairingSecret;
        // None: MeetingCaptureService::noteSpeaking.
        std::function<void(const QString& meetingUrl, const QList<SpeakingSpan>& spans)> speaking;
    };

    explicit BrowserBridgeLocalServer(Options options, QObject* parent = nullptr);
    ~BrowserBridgeLocalServer() override;

    // The process's server on port 19876, made on first use.
    static BrowserBridgeLocalServer& instance();

    // Binds 127.0.0.1 once; a taken port leaves it unbound, silently, for a later try.
    [[nodiscard]] QCoro::Task<void> start();
    bool started() const { return _started; }
    quint16 port() const { return _options.port; }

    // Replaces an earlier handler of the same prefix; first registered, first matched.
    void route(const QString& prefix, Handler handler);
    bool extensionConnected() const { return !_extension.isNull(); }
    // Closes the current extension socket (its pairing secret was reset).
    void dropExtension();
    // The signed-in account's token, handed over when its session begins; none when it ends.
    void setAccountToken(std::function<std::optional<QString>()> token) { _accountToken = std::move(token); }

    static QStringList extensionIdsFromEnvironment();

private:
    void onNewTcpConnection();
    void readRequest(QTcpSocket* socket);
    void dispatch(QTcpSocket* socket, BridgeRequest request);
    [[nodiscard]] QCoro::Task<void> runHandler(QPointer<QTcpSocket> socket, Handler handler, BridgeRequest request,
                                               QString rest);
    bool hostAllowed(const BridgeRequest& request) const;
    bool originAllowed(const BridgeRequest& request) const;
    void takeExtension(QWebSocket* socket);
    void onExtensionMessage(QWebSocket* socket, const QString& text);
    [[nodiscard]] QCoro::Task<void> pair(QPointer<QWebSocket> socket, QString given);
    void sendSession(QWebSocket* socket);
    void noteSpeaking(const Json& message);
    void clearExtension(QWebSocket* socket);

    Options _options;
    std::function<std::optional<QString>()> _accountToken;
    QStringList _allowedIds;
    QTcpServer* _server = nullptr;
    QWebSocketServer* _upgrader = nullptr;
    QList<QPair<QString, Handler>> _routes;
    QPointer<QWebSocket> _extension;
    TimerHandle _pingTimer;
    bool _started = false;
    bool _starting = false;
    AliveToken _alive;
};

} // namespace tolvik
