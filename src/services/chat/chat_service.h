#pragma once

#include "models/chat/chat_message.h"
#include "models/chat/mention_seating_outcome.h"
#include "models/chat/unreadable_links.h"
#include "services/chat/chat_service_errors.h"
#include "services/chat/send_permit.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tolvik {

class HttpTransport;

// Header name -> value: "Content-Type" always, "Authorization" with a token.
using ChatHeaders = QMap<QString, QString>;

// One answer of the chat client's HTTP wrappers.
struct ChatHttpResponse
{
    int status = 0;
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status <= 299; }
};

// The optional parts of ChatService::sendMessage.
struct ChatSendMessageOptions
{
    std::optional<QString> senderAvatar;
    // A storage path or URL; a path on this device is never sent.
    std::optional<QString> fileUrl;
    std::optional<QString> fileName;
    std::optional<qint64> fileSize;
    std::optional<QString> replyToId;
    QList<MessageMention> mentions;
    std::optional<Json> aiContext;
    // The client id; a new random UUID when none.
    std::optional<QString> withId;
    // "private", "external" or none (internal).
    std::optional<QString> audience;
    std::optional<QStringList> privateTo;
    // The creation time to claim; none: now, and no time is sent.
    std::optional<Instant> createdAt;
    bool isForwarded = false;
    // The server takes the sender's name and avatar from the account.
    bool nameFromAccount = false;
    std::optional<SendPermit> permit;
    QList<UnreadableShareRequest> shareUnreadable;
    std::optional<Json> turnContext;
};

// The text shown for a refused send ("Your message was not sent." above it).
QString sendRefusalDisplayText(const QString& reason);

// What ChatService talks through; empty members fall back to the hosted
// session and the shared transport.
struct ChatServiceOptions
{
    // The current session's access token, as it is (no refresh).
    std::function<std::optional<QString>()> currentToken;
    // A token that will not expire within a minute (refreshing when needed).
    std::function<QCoro::Task<std::optional<QString>>()> freshToken;
    // The signed-in user's id.
    std::function<std::optional<QString>()> signedInUserId;
    HttpTransport* transport = nullptr; // none: HttpTransport::instance()
    // No request waits longer than this for an answer; 0: 30 s.
    qint64 requestTimeoutMs = 0;
};

// The process's client of the backend's chat endpoints: who is signed in,
// request headers with the send-permit check, the HTTP wrappers and their
// error shapes, and the one mapping of the server's message row.
class ChatService : public QObject
{
    Q_OBJECT
public:
    // No request waits longer than this for an answer unless its operation
    // sets its own limit.
    static constexpr qint64 kDefaultRequestTimeoutMs = 30000;

    using Options = ChatServiceOptions;

    // Collaborators not given fall back to the hosted session and the shared transport.
    ChatService();
    explicit ChatService(Options options, QObject* parent = nullptr);

    static ChatService& instance();

    // Identity. Any failure while reading counts as nobody signed in.
    std::optional<QString> signedInUserId() const;
    // True for the signed-in user, and for anyone while nobody is signed in.
    bool isSignedInAs(const QString& userId) const;
    // Throws AccountChangedException unless isSignedInAs.
    void requireSignedInAs(const QString& userId) const;

    // This installation's device id; none when it cannot be read.
    [[nodiscard]] QCoro::Task<std::optional<QString>> senderDeviceId() const;

    // Mention seating: publishes non-empty outcomes on mentionSeatingOutcome.
    void reportMentionSeating(const MentionSeatingOutcome& outcome);

    // Headers. Fresh: a refreshed token, else the current one. Current: the
    // session's token unchanged; with a permit, the permit is checked against
    // it first (SendWithheldException, NotSignedInException).
    [[nodiscard]] QCoro::Task<ChatHeaders> freshAuthHeaders() const;
    ChatHeaders authHeaders() const;
    ChatHeaders headersFor(const std::optional<SendPermit>& permit) const;
    // The permit check against the token the headers carry.
    static void allow(const std::optional<SendPermit>& permit, const ChatHeaders& headers);

    // The backend's address plus an absolute path ("/api/v1/..."); variable
    // segments of `path` go through BackendJsonClient::pathPart first.
    static QUrl backendUrl(const QString& path);

    // One request each, no retry; transport failures propagate.
    [[nodiscard]] QCoro::Task<ChatHttpResponse> httpGet(QUrl url) const;
    [[nodiscard]] QCoro::Task<ChatHttpResponse> httpPost(QUrl url, ChatHeaders headers,
                                                         std::optional<QByteArray> body = std::nullopt) const;
    [[nodiscard]] QCoro::Task<ChatHttpResponse> httpPatch(QUrl url, QByteArray body, ChatHeaders headers) const;
    [[nodiscard]] QCoro::Task<ChatHttpResponse> httpPut(QUrl url, QByteArray body, ChatHeaders headers) const;
    [[nodiscard]] QCoro::Task<ChatHttpResponse> httpDelete(QUrl url, ChatHeaders headers,
                                                           std::optional<QByteArray> body = std::nullopt) const;
    // The decoded object of a 2xx answer; ChatHttpException "GET|POST <path>
    // failed: <status>" otherwise, JsonFormatError for a body that is no object.
    [[nodiscard]] QCoro::Task<Json> getBackendJson(QUrl url) const;
    [[nodiscard]] QCoro::Task<Json> postBackendJson(QUrl url, Json body) const;

    // Message rows.
    static std::optional<ChatMessage> mapServerRow(const Json& row);
    // The mapping without the server sequence.
    static std::optional<ChatMessage> mapToChatMessage(const Json& row);
    // Absent stays absent; objects and lists as they are; text decoded as JSON.
    static std::optional<Json> parseJsonField(const Json& value);
    // Object rows that map, in order; everything else is dropped.
    static QList<ChatMessage> mapMessageRows(const Json& rows);
    // The "messages" of a history answer (decoded off the UI thread when large).
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> messageRowsFrom(ChatHttpResponse response, QUrl url) const;

    // Message marks: one request each; a refusal fails with a plain error
    // naming the method, the path, the status and the body.
    [[nodiscard]] QCoro::Task<void> starMessage(QString messageId) const;
    [[nodiscard]] QCoro::Task<void> unstarMessage(QString messageId) const;
    [[nodiscard]] QCoro::Task<void> pinMessage(QString messageId) const;
    [[nodiscard]] QCoro::Task<void> unpinMessage(QString messageId) const;

    // Sending messages: one POST "/api/v1/chat/send" through the message
    // source's HTTP send; the sent message (status pending, the server
    // sequence when answered). Without a permit another signed-in account
    // fails with AccountChangedException before any request.
    [[nodiscard]] QCoro::Task<ChatMessage> sendMessage(QString content, MessageType messageType, QString roomId,
                                                       QString senderId, QString senderName,
                                                       ChatSendMessageOptions options = {});
    // The links of `content` some members of the room cannot open, from a dry
    // run that sends nothing; "dry-run send failed: <status>" otherwise.
    [[nodiscard]] QCoro::Task<QList<UnreadableLink>> checkUnreadableLinks(QString roomId, QString content) const;

Q_SIGNALS:
    // Outcomes published while nobody listens are lost.
    void mentionSeatingOutcome(const tolvik::MentionSeatingOutcome& outcome);

private:
    [[nodiscard]] QCoro::Task<ChatHttpResponse> send(QByteArray method, QUrl url, ChatHeaders headers,
                                                     std::optional<QByteArray> body) const;
    [[nodiscard]] QCoro::Task<void> messageMark(QByteArray method, QString messageId, QString mark) const;
    std::optional<QString> currentToken() const;

    Options _options;
};

} // namespace tolvik
