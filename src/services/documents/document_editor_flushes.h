#pragma once

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tolvik {

class AccountSession;

// The document pages open right now, by document id, each with its flush (editor text into the
// saving session, draft written, pending save sent). The draft replay skips these documents, so
// one draft never has two writers. The page that registered last owns a document's entry.
class DocumentEditorFlushes
{
public:
    using Flush = std::shared_ptr<std::function<QCoro::Task<void>()>>;

    // The account's (made in src/services/session/account_services.cpp).
    static DocumentEditorFlushes& of(AccountSession& session);

    // Replaces any entry of `id`; answers `flush`.
    Flush add(const QString& id, Flush flush);
    // Removes the entry only while it is still this flush: a later page's entry stays.
    void remove(const QString& id, const Flush& flush);
    // A snapshot: later changes do not reach it.
    QSet<QString> openDocumentIds() const;
    // None when no page of `id` is open.
    Flush find(const QString& id) const;

private:
    // First registration order; an id appears once.
    std::vector<std::pair<QString, Flush>> _flushers;
};

} // namespace tolvik
