#pragma once

#include "models/documents/document.h"
#include "models/documents/document_unavailable_reason.h"
#include "services/documents/document_service.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tolvik {

class Scheduler;

// A document to show or the reason there is none; exactly one is set.
struct DocumentOpenOutcome
{
    std::optional<Document> document;
    std::optional<DocumentUnavailableReason> reason;

    static DocumentOpenOutcome shown(Document document) { return {std::move(document), std::nullopt}; }
    static DocumentOpenOutcome unavailable(DocumentUnavailableReason why) { return {std::nullopt, why}; }
    bool operator==(const DocumentOpenOutcome&) const = default;
};

struct DocumentOpenInputs
{
    // The user's access; never throws (trouble is the outcome unknown).
    std::function<QCoro::Task<DocumentAccess>()> checkAccess;
    // A copy the app holds (an open pane's, else the list's), or none.
    std::optional<Document> cached;
    // The cached copy may be shown although the server gave nothing (the user owns it).
    bool trustCached = false;
    // A fresh read; none when the server gives none. May throw.
    std::function<QCoro::Task<std::optional<Document>>()> fetch;
    // Waits before the second read (waitOn(scheduler) in the app); none reads again at once.
    std::function<QCoro::Task<void>(qint64 ms)> wait;
};

// A wait on the scheduler's timers, for DocumentOpenInputs::wait; the scheduler outlives the waits.
std::function<QCoro::Task<void>(qint64 ms)> waitOn(Scheduler& scheduler);

inline constexpr qint64 kDocumentOpenRereadMs = 500;

// Decides between the server's copy, a cached copy and a reason. Never throws.
[[nodiscard]] QCoro::Task<DocumentOpenOutcome> resolveDocumentOpen(DocumentOpenInputs inputs);

} // namespace tolvik
