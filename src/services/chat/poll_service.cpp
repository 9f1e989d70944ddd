#include "services/chat/poll_service.h"

#include "services/auth/hosted_auth_client.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/chat_inbox_router.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QPointer>
#include <QUuid>

#include <stdexcept>

namespace tolvik {
namespace {

QString pollServiceKey(const std::optional<QString>& userId, const QString& pollId)
{
    return userId.value_or(QString()) + QLatin1Char(':') + pollId;
}

// Bodies are built outside the coroutines: GCC 12 cannot keep brace-initialised
// string arrays in a coroutine frame.
Json pollServiceCreateBody(const NewPoll& poll)
{
    Json body = Json::object();
    body["room_id"] = poll.roomId;
    body["question"] = poll.question;
    body["options"] = poll.optionTexts;
    body["allow_multiple"] = poll.allowMultiple;
    body["message_id"] = poll.messageId;
    body["poll_id"] = poll.pollId;
    body["option_ids"] = poll.optionIds;
    if (poll.privateTo) {
        body["audience"] = "private";
        body["private_to"] = *poll.privateTo;
    }
    return body;
}

Json pollServiceVoteBody(const QString& optionId, bool selected)
{
    Json body = Json::object();
    body["option_id"] = optionId;
    body["selected"] = selected;
    return body;
}

} // namespace

PollService::PollService(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
{
    if (!_options.gateway || !_options.router)
        throw std::invalid_argument("PollService needs a gateway and an inbox router");
    if (!_options.signedInUserId)
        _options.signedInUserId = [] { return std::optional<QString>(); };
}

BackendJsonClient PollService::client() const
{
    if (!_options.accessToken)
        return BackendJsonClient::signedOut(QStringLiteral("/api/v1/polls"));
    return BackendJsonClient(_options.accessToken, QStringLiteral("/api/v1/polls"));
}

PollService::~PollService()
{
    if (_reconnectHook)
        _reconnectHook();
}

QString PollService::newClientId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

ChatGateway& PollService::gateway() const
{
    return *_options.gateway;
}

std::optional<QString> PollService::currentUserId() const
{
    try {
        return _options.signedInUserId();
    } catch (const std::exception& error) {
        logWarning("chat.polls", QStringLiteral("reading the signed-in user failed: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

void PollService::hold(const std::optional<QString>& userId, const Poll& poll)
{
    if (!_reconnectHook) {
        // Results may have changed while disconnected.
        _reconnectHook = gateway().onReconnect([this] { _held.clear(); });
    }
    _held.insert(pollServiceKey(userId, poll.id), poll);
}

std::optional<Poll> PollService::heldPoll(const QString& pollId) const
{
    const auto it = _held.constFind(pollServiceKey(currentUserId(), pollId));
    if (it == _held.constEnd())
        return std::nullopt;
    return *it;
}

void PollService::notifyPollChanged(const QString& pollId)
{
    Q_EMIT pollChanged(pollId);
}

void PollService::ensureGatewayPolls()
{
    ChatInboxRouter& router = *_options.router;
    if (const std::optional<QString> userId = currentUserId())
        router.start(*userId);
    if (_followsPolls)
        return;
    _followsPolls = true;
    connect(&router, &ChatInboxRouter::polls, this, [this](const InboxEvent& event) {
        if (const auto pollId = JsonRead::text(event.data, "poll_id"))
            notifyPollChanged(*pollId);
    });
}

QCoro::Task<Poll> PollService::createPoll(NewPoll poll)
{
    Json body = pollServiceCreateBody(poll);
    const BackendJsonClient polls = client();
    const Json answer = co_await polls.post(QString(), std::move(body));
    const Json* created = JsonRead::object(answer, "poll");
    if (!created)
        throw JsonFormatError("expected a \"poll\" object");
    co_return Poll::fromJson(*created);
}

QCoro::Task<Poll> PollService::vote(QString optionId, QString pollId, bool selected)
{
    const std::optional<QString> userId = currentUserId();
    const QString path = QLatin1Char('/') + BackendJsonClient::pathPart(pollId) + QStringLiteral("/vote");
    // The service may be gone when the answer comes (signed out, closed): the answer is still the caller's.
    QPointer<PollService> self(this);
    const BackendJsonClient polls = client();
    const Json answer = co_await polls.post(path, pollServiceVoteBody(optionId, selected));
    Poll poll = Poll::fromJson(answer);
    if (self)
        self->hold(userId, poll);
    co_return poll;
}

QCoro::Task<Poll> PollService::getPoll(QString pollId)
{
    const std::optional<QString> userId = currentUserId();
    QPointer<PollService> self(this);
    const BackendJsonClient polls = client();
    const Json answer = co_await polls.get(QLatin1Char('/') + BackendJsonClient::pathPart(pollId));
    Poll poll = Poll::fromJson(answer);
    if (self)
        self->hold(userId, poll);
    co_return poll;
}

QCoro::Task<PollVoters> PollService::getVoters(QString pollId)
{
    const BackendJsonClient polls = client();
    const Json answer
        = co_await polls.get(QLatin1Char('/') + BackendJsonClient::pathPart(pollId) + QStringLiteral("/voters"));
    co_return PollVoters::fromJson(answer);
}

} // namespace tolvik
