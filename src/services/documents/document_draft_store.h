#pragma once

#include "utils/async/alive_token.h"

#include "database/sql_value.h"
#include "models/documents/document.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class DocumentCacheHelper;
class SqlRow;

// Where an unsent edit stands: waiting to be sent, refused because the document
// changed elsewhere, or failed to be resent for another reason.
enum class DocumentDraftState { pending, conflict, failed };

QString documentDraftStateName(DocumentDraftState state);
// Any text that names no state reads as pending.
DocumentDraftState documentDraftStateFromName(const QString& name);

// One document's unsent edit of one user ("document_drafts").
struct DocumentDraft
{
    QString docId;
    QString userId;
    std::optional<QString> title;
    QString content;
    std::optional<QString> baseContentSha256;
    DocumentDraftState state = DocumentDraftState::pending;
    Instant updatedAt;

    // Column name -> value, the time written as ISO-8601 in UTC.
    QMap<QString, SqlValue> toRow() const;
    // Throws std::runtime_error on a missing column or an "updated_at" that is not strict ISO-8601.
    static DocumentDraft fromRow(const SqlRow& row);
    bool operator==(const DocumentDraft&) const = default;
};

// The user's last known rights to a document ("document_access").
struct CachedDocumentAccess
{
    bool canEdit = false;
    bool canManage = false;
    bool operator==(const CachedDocumentAccess&) const = default;
};

// The unsent edits and cached rights of documents, in the document cache
// database. It keeps nothing itself: every write is one statement on the
// database's own queue and is on disk when its task completes, so a draft whose
// write finished survives the app being killed. Database errors reach the caller.
class DocumentDraftStore
{
public:
    // The account's, over its DocumentCacheHelper.
    static DocumentDraftStore& of(AccountSession& session);
    explicit DocumentDraftStore(DocumentCacheHelper& database) : _database(database) {}

    // Inserts or replaces the draft of (document, user).
    [[nodiscard]] QCoro::Task<void> put(DocumentDraft draft);
    [[nodiscard]] QCoro::Task<std::optional<DocumentDraft>> get(QString docId, QString userId);
    // The user's pending drafts, oldest first.
    [[nodiscard]] QCoro::Task<QList<DocumentDraft>> pending(QString userId);
    [[nodiscard]] QCoro::Task<void> remove(QString docId, QString userId);
    // After a save of `savedText` and `savedTitle` (as the saver had them): deletes
    // the draft unless it has grown since (another text, or a title of its own that
    // differs) and answers whether a newer draft was kept. No draft answers false.
    [[nodiscard]] QCoro::Task<bool> removeIfSaved(QString docId, QString savedText, std::optional<QString> savedTitle,
                                                  QString userId);
    // A pending draft's new base hash; a conflict or failed draft keeps its own.
    [[nodiscard]] QCoro::Task<void> rebase(QString docId, QString baseContentSha256, QString userId);
    [[nodiscard]] QCoro::Task<void> setState(QString docId, DocumentDraftState state, QString userId);

    // None for a document whose rights were never stored.
    [[nodiscard]] QCoro::Task<std::optional<CachedDocumentAccess>> access(QString docId, QString userId);
    [[nodiscard]] QCoro::Task<void> saveAccess(QString docId, CachedDocumentAccess access, QString userId);

private:
    DocumentCacheHelper& _database;
    // A read and the write after it may outlive the account's session.
    AliveToken _alive;
};

// One save as the editor makes it: document id, patch ("title", "content"),
// base content hash or none; answers the saved document.
using DocumentDraftSave =
    std::function<QCoro::Task<Document>(QString docId, Json patch, std::optional<QString> baseContentSha256)>;
// A draft the replay could not land (its new state: conflict or failed) and the save's failure.
using DocumentDraftRefused = std::function<void(const DocumentDraft&, DocumentDraftState, std::exception_ptr)>;

// Sends the user's pending drafts of documents not open in an editor, oldest
// first. A saved draft is removed unless it grew meanwhile, and `onSaved` gets
// the saved copy; a refused stale base marks it conflict, any other failure
// failed, and `onRefused` hears it once its state is stored. The first save that
// cannot reach the server ends the replay with every later draft untouched. Answers
// how many were saved; nothing is sent for an empty user id. A failing first read of
// the drafts reaches the caller.
[[nodiscard]] QCoro::Task<int> replayDocumentDrafts(DocumentDraftStore& store, std::function<void(const Document&)> onSaved,
                                                    DocumentDraftSave save, QSet<QString> openInEditor, QString userId,
                                                    DocumentDraftRefused onRefused = {});

} // namespace tolvik
