#pragma once

#include "models/documents/document.h"
#include "models/documents/qa_evidence_screenshot.h"
#include "services/documents/document_exceptions.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class BackendJsonClient;
class Clock;
class DioService;
class SearchService;
class ShareService;
struct BackendAnswer;

// A file already stored somewhere, registered as an imported document.
struct ImportedFileRegistration
{
    QString fileName;
    std::optional<qint64> fileSize;
    QString fileUrl;
    QString mimeType;
    QString teamId;
    std::optional<QString> title;
    // The room whose message the file came from.
    std::optional<QString> sourceRoomId;
};

// What a new page is made with beyond its text; each field is sent only when given.
struct DocumentCreateOptions
{
    std::optional<QString> id; // the caller's own id for a page it already shows
    std::optional<QString> parentId;
    std::optional<QString> kind;
    std::optional<QString> role;
    std::optional<QString> lifecycle;
};

// What the signed-in user may do with one document.
struct DocumentAccess
{
    enum class Outcome { ok, missing, unauthenticated, unknown };
    Outcome outcome = Outcome::unknown;
    bool canRead = false;
    bool canEdit = false;
    bool canManage = false;
    bool operator==(const DocumentAccess&) const = default;
};

struct RawTranscript
{
    QByteArray bytes;
    QString fileName;
    bool truncated = false;
};

struct RestoredDocument
{
    Document document;
    bool wasTrashed = false;
};

struct SavedDocumentCopy
{
    bool alreadySaved = false;
    Document doc;
};

struct SourceRefresh
{
    std::optional<QString> content;
    bool removed = false;
    std::optional<QString> title;
};

// The documents endpoints as one signed-in user speaks them. Refusals below 500
// arrive as DocumentRequestException (or DocumentModifiedException for a stale
// save); 5xx and transport failures as the client's BackendApiException.
// Signed file addresses are cached per user until five minutes before they expire.
class DocumentService
{
public:
    using UserIdSource = std::function<std::optional<QString>()>;

    // The account's: its session's tokens and user, on the process clock (made in
    // src/services/session/account_services.cpp).
    static DocumentService& of(AccountSession& session);
    // `grants`: the account's signed client for its grant calls (none: nobody's, which refuse
    // before sending).
    DocumentService(std::function<std::optional<QString>()> tokens, UserIdSource userId, const Clock& clock,
                    std::shared_ptr<DioService> grants = nullptr);
    virtual ~DocumentService();

    // Reads.
    // The document, or none when the backend does not know it (404, 204).
    [[nodiscard]] virtual QCoro::Task<std::optional<Document>> getDocument(QString id);
    // The team's documents (every team's without one), most recently changed first,
    // at most `limit`, read in pages of up to 200 while a next cursor comes.
    [[nodiscard]] virtual QCoro::Task<QList<Document>> getDocuments(int limit, std::optional<QString> teamId);
    // The ten most recently opened.
    [[nodiscard]] virtual QCoro::Task<QList<Document>> getRecentDocuments(std::optional<QString> teamId);
    // The documents of those ids the user may read (duplicates asked once), sent in chunks of 200
    // one after the other; unknown ids are simply absent. No ids: no request.
    [[nodiscard]] virtual QCoro::Task<QList<Document>> getDocumentsByIds(QStringList ids);
    // The documents a search finds for the query (trimmed; blank: nothing asked), in search
    // order, the ones the user may read. Failures of the search and of the loading reach the caller.
    [[nodiscard]] QCoro::Task<QList<Document>> searchDocuments(QString query, std::optional<QString> teamId);
    // Closes the documents search if one was made.
    void dispose();
    // Never fails: no session is unauthenticated, 403 ok with no rights, failures unknown.
    [[nodiscard]] QCoro::Task<DocumentAccess> getAccess(QString documentId);
    // A fetchable address of the document's file: the cached signed one while it
    // lasts. Failures answer the stored address, or reach the caller with `orThrow`.
    [[nodiscard]] QCoro::Task<QString> getSignedUrlForDocumentFile(Document document, bool orThrow = false);
    void forgetFileUrl(const QString& documentId);
    void clearFileUrlCache();
    // The screenshots saved with a browser test report, unreadable ones
    // dropped; empty when the answer holds no list. Fails with "Not signed in"
    // without a session.
    [[nodiscard]] virtual QCoro::Task<QList<QaEvidenceScreenshot>> getQaEvidence(QString documentId);
    [[nodiscard]] QCoro::Task<RawTranscript> downloadRawTranscript(QString documentId);
    [[nodiscard]] QCoro::Task<Json> linkedWork(QString documentId);
    [[nodiscard]] QCoro::Task<Json> roomLinkedWork(QString roomId, QString kind);

    // Writes.
    // A Markdown page (an editor JSON document is sent as its Markdown); throws typed.
    [[nodiscard]] virtual QCoro::Task<Document> createDocument(std::optional<QString> content,
                                                               std::optional<QString> teamId, QString title,
                                                               DocumentCreateOptions options = {});
    // A document that refers to the file where it already is; nothing is uploaded.
    [[nodiscard]] virtual QCoro::Task<Document> registerImportedFile(ImportedFileRegistration file);
    // Uploads a local file through an upload grant, then registers it.
    [[nodiscard]] virtual QCoro::Task<Document> createImportedDocument(QString filePath, QString teamId, QString title);
    // An outside document by its address, under an id made here (a repeat stays one document).
    [[nodiscard]] QCoro::Task<Document> createLinkedDocument(QString url, QString teamId, QString title);
    // Saves "title", "content" and "is_pinned" only (anything else: std::invalid_argument,
    // nothing sent). A content save passes the hash its edit started from.
    [[nodiscard]] virtual QCoro::Task<Document> updateDocument(QString id, Json updates,
                                                               std::optional<QString> baseContentSha256 = std::nullopt);
    // Failures are ignored.
    [[nodiscard]] QCoro::Task<void> updateLastAccessed(QString id);
    // A document already gone counts as trashed.
    [[nodiscard]] virtual QCoro::Task<void> trashDocument(QString id);
    [[nodiscard]] virtual QCoro::Task<RestoredDocument> restoreDocument(QString id);
    [[nodiscard]] QCoro::Task<Document> duplicateDocument(QString id);
    [[nodiscard]] QCoro::Task<SavedDocumentCopy> saveSharedDocumentCopy(QString id, QString teamId);
    [[nodiscard]] QCoro::Task<SourceRefresh> refreshFromSource(QString id);
    // The document's discussion room id (made on first use); "No discussion room returned"
    // for an answer without one.
    [[nodiscard]] virtual QCoro::Task<QString> openDiscussionRoom(QString id);
    [[nodiscard]] QCoro::Task<std::optional<QString>> followDocument(QString id);
    [[nodiscard]] QCoro::Task<void> unfollowDocument(QString id);
    // Read access for each of them but the signed-in user; fails naming how many
    // could not be given it, after the others were.
    [[nodiscard]] QCoro::Task<void> shareDocumentWithUsers(QString id, QStringList userIds);


protected:
    // The base of a stand-in (a test's, a gallery's) that answers for itself: it speaks as nobody.
    DocumentService();

private:
    struct RequestOptions;
    struct FileUrlEntry
    {
        qint64 expiryMs = 0;
        QString source;
        QString url;
    };

    // The one request path of the documents endpoints: refuses without a session,
    // reads 204 and the gone statuses as an empty object, maps refusals to the
    // documents' exceptions. The "data" object of an enveloped answer.
    [[nodiscard]] QCoro::Task<Json> request(QString path, Json body, RequestOptions options);
    [[nodiscard]] QCoro::Task<QList<Document>> pagedList(int limit, std::optional<QString> teamId, QString order);
    static RequestOptions postOptions();
    QString fileUrlKey(const QString& documentId) const;
    Document read(const Json& data) const;
    ShareService& shares();

    std::unique_ptr<BackendJsonClient> _client;
    UserIdSource _userId;
    const Clock* _clock;
    QHash<QString, FileUrlEntry> _fileUrls; // by user and document
    std::shared_ptr<DioService> _grants;
    std::unique_ptr<ShareService> _shares;  // made on first use
    std::unique_ptr<SearchService> _search; // made on first use
    // A window's service goes with the window while a save it sent may still be answered.
    AliveToken _alive;
};

// Whether to offer "Save to my Library": someone is signed in and owns none of it.
bool shouldShowSaveToLibrary(const std::optional<QString>& userId, const QString& ownerId);

} // namespace tolvik
