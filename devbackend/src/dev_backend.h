#pragma once

#include "calls/call_media_tokens.h"
#include "contract_record.h"
#include "dev_backend_settings.h"
#include "http_message.h"
#include "json_util.h"

#include <QObject>
#include <QSet>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace tolvik::devbackend {

class AuthService;
class ChatService;
class EventHub;
class Gateway;
class HttpAnswer;
class Router;
class Store;
class TerminalLive;
class CaptureAudioLive;

// A scripted answer that replaces a route for a test.
struct ScriptedAnswer
{
    int status = 200;
    HeaderList headers;
    QByteArray body;
    qint64 delayMs = 0;          // answer later (a scheduler timer; FakeClock drives it in tests)
    bool dropConnection = false; // close the connection instead of answering
    bool neverAnswer = false;    // keep the connection open and silent
    int times = 1;               // how many requests it answers; 0 or less = every request
    // Let the route do its work, then close the connection instead of answering: a write that
    // lands while its answer is lost. Status, headers, body and delay are not used.
    bool handleThenDrop = false;

    static ScriptedAnswer json(int status, const Json& body);
};

// What the demo seed made (ids for printing and for tests).
struct SeedSummary
{
    QString demoUserId;
    QString demoPassword;        // empty when the account existed already
    bool created = false;
    QString workspaceId;
    // A second person of the demo workspace one can sign in as; the password only
    // when this run gave it (the demo password when one was given or made here).
    QString secondUserId;
    QString secondEmail;
    QString secondPassword;
};

// One line of the request log: method, the path as sent and the status
// ("-" when the connection was dropped or is kept silent). Never the query,
// headers or body, so no token or secret reaches the log; at most 200
// characters of the path, control characters escaped.
QString requestLogLine(const HttpRequest& request, int status);

// The loopback stand-in for the product backend, the hosted sign-in service,
// storage, analytics capture and the realtime gateway, on one port.
class DevBackend : public QObject
{
    Q_OBJECT
public:
    explicit DevBackend(DevBackendSettings settings = {}, QObject* parent = nullptr);
    ~DevBackend() override;

    // Opens the store and listens; false (with a reason) when that fails or
    // the host is not a loopback address.
    bool start(QString* error = nullptr);
    quint16 port() const;
    QUrl baseUrl() const;                // "http://127.0.0.1:<port>"
    QUrl gatewayUrl() const;             // "ws://127.0.0.1:<port>/ws/v1/stream"
    const DevBackendSettings& settings() const { return _settings; }

    // Direct access for tests and the seed.
    Store& store();
    AuthService& auth();
    ChatService& chat();
    EventHub& events();
    Gateway& gateway();
    // The terminal sessions' live streams and their scripted program.
    TerminalLive& terminals();
    // Meeting capture audio uplinks, their listening state and written transcripts.
    CaptureAudioLive& captureAudio();

    // Every request routes answered and every event published since the start (or the last
    // clear), for a run's contract summary. A record shared with shareContract outlives a restart.
    ContractRecord& contract();
    void shareContract(std::shared_ptr<ContractRecord> record);
    // Routes one request as the server does (without overrides, holds or the socket): the tests
    // that send every route a body.
    HttpResponse routeNow(HttpRequest request);
    // Every route as "METHOD pattern".
    QStringList routes() const;

    // Accounts and data without going through HTTP.
    QString createUser(const QString& email, const QString& password, const Json& metadata);
    // A fresh session's access token (a lifetime of 0 = the configured one).
    QString signIn(const QString& userId, qint64 lifetimeSeconds = 0);
    QString createTeam(const QString& name, const QString& teamType, const QString& ownerId);
    void addTeamMember(const QString& teamId, const QString& userId, const QString& role);
    QString createRoom(const QString& type, const QString& name, const QString& teamId, const QString& createdBy,
                       const QStringList& memberIds);
    QList<Json> roomMessages(const QString& roomId);
    QList<Json> analyticsEvents();

    SeedSummary seedDemo(const QString& password);

    // Test hooks. An override matches method and path (and the query when
    // one is given); the newest override wins; a used-up one is removed.
    void overrideRoute(const QByteArray& method, const QString& path, const ScriptedAnswer& answer,
                       const std::optional<QString>& query = std::nullopt);
    void clearOverrides();
    QList<HttpRequest> requestLog() const { return _requestLog; }
    // The logged requests to one path (any method when empty).
    QList<HttpRequest> requestsTo(const QString& path, const QByteArray& method = {}) const;
    void clearRequestLog() { _requestLog.clear(); }
    // Holds the answers to requests of `method` (any, when empty) whose path begins with `pathPrefix` (after
    // overrides): each is logged at once but routed only when released, so a test can see how
    // many wait side by side. Held requests are answered by their routes, as sent.
    void holdAnswers(const QByteArray& method, const QString& pathPrefix);
    qsizetype heldCount() const;
    // Routes and answers up to `count` held requests, oldest first (all of them when negative).
    void releaseHeld(qsizetype count = -1);
    // Routes and answers the newest held request first: requests on connections of their own may
    // reach a server in any order.
    void releaseNewestHeld();
    // Holds nothing more and answers every request still held.
    void stopHolding();
    // Answers 426 to every "/api/v1" request and gateway upgrade while set.
    void setUpgradeRequired(bool required) { _upgradeRequired = required; }
    void setMinBuild(int build) { _settings.minBuild = build; }
    void setMaxUploadBytes(qint64 bytes) { _settings.maxUploadBytes = bytes; }
    // Calls made from now on that nobody answers are missed after `ms`.
    void setRingExpiryMs(int ms) { _settings.ringExpiryMs = ms; }
    // Calls' media blocks name `url` (the forwarding media stand-in's) from now on.
    void setMediaUrl(const QString& url) { _settings.mediaUrl = url; }
    // Who a media join token admits now (or at `atMicros`): see admitMediaToken.
    std::optional<MediaTokenGrant> admitMediaToken(const QString& token,
                                                   std::optional<qint64> atMicros = std::nullopt);
    int pushFrame(const QString& userId, const Json& frame);
    void setAcknowledgeSends(bool acknowledge);
    int closeSockets(const QString& userId, int code, const QString& reason = {});
    // A cut link to one client: the user's realtime sockets close and its new upgrades are dropped
    // unanswered until mended (its HTTP is the client's to cut; the tour's transport does).
    void cutLinkOf(const QString& userId);
    void mendLinks() { _cutUsers.clear(); }
    QString publishInbox(const QString& userId, const QString& type, const QString& scope, const Json& data);

Q_SIGNALS:
    void requestReceived(const QByteArray& method, const QString& path);
    // Every request once its answer is decided: the status, or 0 when the
    // connection is dropped or never answered.
    void requestAnswered(const HttpRequest& request, int status);
    // A request a route itself answered (not a scripted answer), after the answer went out.
    void routeAnswered(const HttpRequest& request, int status);

private:
    struct Override
    {
        QByteArray method;
        QString path;
        std::optional<QString> query;
        ScriptedAnswer answer;
        int used = 0;
    };
    struct Held;
    void handleHttp(HttpRequest request, HttpAnswer answer);
    void answerByRoute(HttpRequest request, HttpAnswer answer);
    bool applyOverride(const HttpRequest& request, HttpAnswer answer);
    void sendAnswer(const HttpRequest& request, HttpAnswer answer, const HttpResponse& response);
    HttpResponse route(HttpRequest& request);
    QString upgradeUserOf(const HttpRequest& request) const;
    void registerRoutes();
    // Wires the demo's scripted agent to this start's chat, at most once however often it is asked.
    void scriptDemoAgentOnce(const QString& agentId);

    DevBackendSettings _settings;
    struct Parts;
    std::unique_ptr<Parts> _parts;
    QList<Override> _overrides;
    struct Hold
    {
        QByteArray method;
        QString pathPrefix;
    };
    std::optional<Hold> _hold;
    std::vector<Held> _held; // complete in the .cpp, which alone uses it
    QList<HttpRequest> _requestLog;
    bool _upgradeRequired = false;
    QSet<QString> _cutUsers;
};

} // namespace tolvik::devbackend
