#include "services/documents/pending_document_creates.h"

#include <exception>

namespace tolvik {

struct PendingDocumentCreates::Registry
{
    struct InFlight
    {
        quint64 attempt = 0;
        Completer<bool> outcome;
    };
    QHash<QString, InFlight> inFlight;
    QHash<QString, FailedDocumentCreate> failed;
    quint64 nextAttempt = 0;
};

namespace {

// Runs one attempt to its end and tells its waiters. The registry may be gone by
// then (the account signed out): the attempt's own result still reaches them.
QCoro::Task<void> pendingCreateRun(std::weak_ptr<PendingDocumentCreates::Registry> weak, QString pageId, quint64 attempt,
                                   QCoro::Task<std::optional<Document>> work, Completer<bool> outcome,
                                   Completer<std::optional<Document>> result)
{
    std::optional<Document> page;
    std::exception_ptr failure;
    try {
        page = co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool made = !failure && page.has_value();
    if (const std::shared_ptr<PendingDocumentCreates::Registry> registry = weak.lock()) {
        if (made) {
            const auto failedBefore = registry->failed.find(pageId);
            if (failedBefore != registry->failed.end()) {
                Completer<bool> completion = failedBefore->completion;
                registry->failed.erase(failedBefore);
                completion.complete(true);
            }
        }
        const auto running = registry->inFlight.find(pageId);
        if (running != registry->inFlight.end() && running->attempt == attempt)
            registry->inFlight.erase(running);
    }
    outcome.complete(made);
    if (failure)
        result.fail(failure);
    else
        result.complete(std::move(page));
}

} // namespace

PendingDocumentCreates::PendingDocumentCreates() : _registry(std::make_shared<Registry>()) {}

PendingDocumentCreates::~PendingDocumentCreates() = default;

QCoro::Task<std::optional<Document>> PendingDocumentCreates::track(QString pageId,
                                                                     QCoro::Task<std::optional<Document>> attempt)
{
    const quint64 id = ++_registry->nextAttempt;
    Completer<bool> outcome;
    Completer<std::optional<Document>> result;
    _registry->inFlight.insert(pageId, Registry::InFlight{id, outcome});
    // Runs on its own; its waiters hear through the two completers.
    static_cast<void>(pendingCreateRun(_registry, pageId, id, std::move(attempt), outcome, result));
    return result.task();
}

QCoro::Task<bool> PendingDocumentCreates::settled(QString pageId) const
{
    const auto running = _registry->inFlight.constFind(pageId);
    if (running != _registry->inFlight.cend()) {
        const Completer<bool> outcome = running->outcome;
        co_return co_await outcome.task();
    }
    co_return !_registry->failed.contains(pageId);
}

FailedDocumentCreate PendingDocumentCreates::markFailed(const QString& pageId, const QString& message)
{
    const auto earlier = _registry->failed.constFind(pageId);
    if (earlier != _registry->failed.cend())
        return *earlier;
    FailedDocumentCreate record{message, Completer<bool>()};
    _registry->failed.insert(pageId, record);
    return record;
}

std::optional<FailedDocumentCreate> PendingDocumentCreates::failureOf(const QString& pageId) const
{
    const auto found = _registry->failed.constFind(pageId);
    if (found == _registry->failed.cend())
        return std::nullopt;
    return *found;
}

void PendingDocumentCreates::discard(const QString& pageId)
{
    const auto found = _registry->failed.find(pageId);
    if (found == _registry->failed.end())
        return;
    Completer<bool> completion = found->completion;
    _registry->failed.erase(found);
    completion.complete(false);
}

bool PendingDocumentCreates::isCreating(const QString& pageId) const
{
    return _registry->inFlight.contains(pageId);
}

} // namespace tolvik
