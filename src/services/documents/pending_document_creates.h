#pragma once

#include "models/documents/document.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;

// A creation that was given up. `completion` completes once: true when a later
// attempt made the page after all, false when the page was discarded.
struct FailedDocumentCreate
{
    QString message;
    Completer<bool> completion;
};

// The pages shown with their final id while the server still creates them, so
// that their saves wait for the creation and their edits survive its failure.
// Nothing is stored: after a restart every page counts as created.
class PendingDocumentCreates
{
public:
    // The account's.
    static PendingDocumentCreates& of(AccountSession& session);
    PendingDocumentCreates();
    ~PendingDocumentCreates();
    PendingDocumentCreates(const PendingDocumentCreates&) = delete;
    PendingDocumentCreates& operator=(const PendingDocumentCreates&) = delete;

    // Registers one attempt (a retry replaces the attempt before it) and answers
    // its own result. A made page clears the page's failure and completes that
    // failure's completion with true.
    [[nodiscard]] QCoro::Task<std::optional<Document>> track(QString pageId, QCoro::Task<std::optional<Document>> attempt);
    // True at once for a page no creation runs for and none failed; during a
    // creation, whether that attempt made the page; false for a failed one.
    [[nodiscard]] QCoro::Task<bool> settled(QString pageId) const;
    // Records the failure; a page already failed keeps its first record and message.
    FailedDocumentCreate markFailed(const QString& pageId, const QString& message);
    std::optional<FailedDocumentCreate> failureOf(const QString& pageId) const;
    // Forgets the failure, completing its completion with false; nothing without one.
    void discard(const QString& pageId);
    bool isCreating(const QString& pageId) const;

    struct Registry;

private:
    std::shared_ptr<Registry> _registry;
};

} // namespace tolvik
