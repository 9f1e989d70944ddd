#include "services/documents/document_open.h"

#include "utils/async/completer.h"
#include "utils/time/clock.h"

#include <exception>

namespace tolvik {

namespace {

QCoro::Task<void> documentOpenWait(Scheduler* scheduler, qint64 ms)
{
    Completer<void> done;
    // The handle is kept until the wait ends, so the callback cannot outlive the completer's waiter.
    TimerHandle timer = scheduler->singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

QCoro::Task<std::optional<Document>> documentOpenFetch(const std::function<QCoro::Task<std::optional<Document>>()>& fetch,
                                              bool& failed)
{
    failed = false;
    try {
        std::optional<Document> document = co_await fetch();
        co_return document;
    } catch (const std::exception&) {
        failed = true;
    }
    co_return std::nullopt;
}

} // namespace

std::function<QCoro::Task<void>(qint64 ms)> waitOn(Scheduler& scheduler)
{
    return [scheduler = &scheduler](qint64 ms) { return documentOpenWait(scheduler, ms); };
}

QCoro::Task<DocumentOpenOutcome> resolveDocumentOpen(DocumentOpenInputs inputs)
{
    const auto fallBack = [&inputs](DocumentUnavailableReason reason) {
        return inputs.cached ? DocumentOpenOutcome::shown(*inputs.cached) : DocumentOpenOutcome::unavailable(reason);
    };
    bool failed = false;
    std::optional<Document> fresh = co_await documentOpenFetch(inputs.fetch, failed);
    if (failed)
        co_return fallBack(DocumentUnavailableReason::unreachable);
    if (fresh)
        co_return DocumentOpenOutcome::shown(*std::move(fresh));
    if (inputs.cached && inputs.trustCached)
        co_return DocumentOpenOutcome::shown(*inputs.cached);

    DocumentAccess access;
    if (inputs.checkAccess) {
        try {
            access = co_await inputs.checkAccess();
        } catch (const std::exception&) {
            access = DocumentAccess{};
        }
    }
    switch (access.outcome) {
    case DocumentAccess::Outcome::ok: {
        if (!access.canRead)
            co_return DocumentOpenOutcome::unavailable(DocumentUnavailableReason::noAccess);
        // Readable but not read: the document may be seconds old; one more read.
        if (inputs.wait)
            co_await inputs.wait(kDocumentOpenRereadMs);
        std::optional<Document> again = co_await documentOpenFetch(inputs.fetch, failed);
        if (again)
            co_return DocumentOpenOutcome::shown(*std::move(again));
        co_return fallBack(DocumentUnavailableReason::unreachable);
    }
    case DocumentAccess::Outcome::missing:
        co_return fallBack(DocumentUnavailableReason::missing);
    case DocumentAccess::Outcome::unauthenticated:
        co_return fallBack(DocumentUnavailableReason::signedOut);
    case DocumentAccess::Outcome::unknown:
        break;
    }
    co_return fallBack(DocumentUnavailableReason::unreachable);
}

} // namespace tolvik
