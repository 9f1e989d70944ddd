#pragma once

#include "models/chat/messages/poll.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/chat_gateway.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class ChatInboxRouter;

// A poll to create. Every id is made by the client before the request
// (PollService::newClientId), so the optimistic message and the poll agree.
struct NewPoll
{
    QString roomId;
    QString messageId;
    QString pollId;
    QString question;
    QStringList optionIds;   // one per option text, same order
    QStringList optionTexts;
    bool allowMultiple = false;
    // Members of a message private to some of them; none for everyone.
    std::optional<QStringList> privateTo;
};

// What PollService reaches: one account's gateway and inbox router (required) and user.
struct PollServiceOptions
{
    ChatGateway* gateway = nullptr;
    ChatInboxRouter* router = nullptr;
    std::function<std::optional<QString>()> signedInUserId; // none: nobody signed in
    std::function<std::optional<QString>()> accessToken;    // that user's; none: nothing is sent
};

// The backend client of polls: create, vote, read, voters. Keeps the last
// answer of each poll for the signed-in user (emptied at every gateway
// reconnect) and announces poll ids whose results changed, from the inbox's
// "chat.poll" events and from this client. Refusals are BackendApiException.
class PollService : public QObject
{
    Q_OBJECT
public:
    using Options = PollServiceOptions;

    // Throws std::invalid_argument without the gateway or the router.
    explicit PollService(Options options, QObject* parent = nullptr);
    ~PollService() override;

    // The session's polls, over its gateway and inbox, as its user.
    static PollService& of(AccountSession& session);

    // A random version-4 UUID text.
    static QString newClientId();

    // The created poll; not held.
    [[nodiscard]] QCoro::Task<Poll> createPoll(NewPoll poll);
    // selected false takes the vote back; the answer is held.
    [[nodiscard]] QCoro::Task<Poll> vote(QString optionId, QString pollId, bool selected);
    // Held.
    [[nodiscard]] QCoro::Task<Poll> getPoll(QString pollId);
    // Not held.
    [[nodiscard]] QCoro::Task<PollVoters> getVoters(QString pollId);

    // The signed-in user's last answer of the poll, if still held.
    std::optional<Poll> heldPoll(const QString& pollId) const;

    void notifyPollChanged(const QString& pollId);
    // Starts the inbox router for the signed-in user and, once, follows its
    // "chat.poll" stream.
    void ensureGatewayPolls();

Q_SIGNALS:
    void pollChanged(const QString& pollId);

private:
    std::optional<QString> currentUserId() const;
    // A client of the service's account, kept by each request for its whole exchange (the
    // service may go before the answer comes).
    BackendJsonClient client() const;
    ChatGateway& gateway() const;
    void hold(const std::optional<QString>& userId, const Poll& poll);

    Options _options;
    QHash<QString, Poll> _held; // "<user id>:<poll id>"
    ChatGateway::Remover _reconnectHook;
    bool _followsPolls = false;
};

} // namespace tolvik
