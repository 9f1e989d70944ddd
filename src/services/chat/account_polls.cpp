#include "services/chat/account_polls.h"

#include "services/backend/backend_api_exception.h"
#include "services/chat/poll_service.h"
#include "utils/logging/logging.h"

namespace tolvik {

namespace {

PollFailure accountPollFailureOf(const BackendApiException& error)
{
    if (error.status() == 404)
        return PollFailure::notFound;
    return error.status() ? PollFailure::refused : PollFailure::unreachable;
}

// Runs one request of the poll client and turns its failure into an answer.
template <typename T, typename Request>
QCoro::Task<PollAnswer<T>> accountPollAnswer(Request request, const char* what)
{
    PollAnswer<T> answer;
    try {
        answer.value = co_await request();
    } catch (const BackendApiException& error) {
        answer.failure = accountPollFailureOf(error);
    } catch (...) {
        logCaughtFailure(logCategory("chat.polls"), what, QtDebugMsg);
    }
    co_return answer;
}

class AccountPollStore final : public PollStore
{
public:
    explicit AccountPollStore(PollService& service) : _service(service)
    {
        connect(&_service, &PollService::pollChanged, this, &PollStore::pollChanged);
    }

    QCoro::Task<PollAnswer<Poll>> read(QString pollId) override
    {
        PollService* service = &_service;
        return accountPollAnswer<Poll>([service, pollId] { return service->getPoll(pollId); }, "loading a poll");
    }

    QCoro::Task<PollAnswer<Poll>> vote(QString optionId, QString pollId, bool selected) override
    {
        PollService* service = &_service;
        return accountPollAnswer<Poll>(
            [service, optionId, pollId, selected] { return service->vote(optionId, pollId, selected); }, "voting");
    }

    QCoro::Task<PollAnswer<PollVoters>> voters(QString pollId) override
    {
        PollService* service = &_service;
        return accountPollAnswer<PollVoters>([service, pollId] { return service->getVoters(pollId); },
                                             "loading a poll's votes");
    }

    std::optional<Poll> held(const QString& pollId) const override { return _service.heldPoll(pollId); }
    void followChanges() override { _service.ensureGatewayPolls(); }

private:
    PollService& _service;
};

} // namespace

std::shared_ptr<PollStore> accountPolls(PollService& service)
{
    return std::make_shared<AccountPollStore>(service);
}

} // namespace tolvik
