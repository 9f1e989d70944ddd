#pragma once

#include "models/documents/detected_task.h"
#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileInfo;

namespace tolvik {

class AccountSlots;
class DocumentCacheHelper;
class DocumentService;
class SyncRegistry;
class StateContainer;
template<typename T>
class SharedResult;

// The documents service the window's document state uses: one of its own (it holds nothing
// between calls but signed file addresses, per user) unless a test or a scope puts another in.
// Signing out empties those addresses (through `slots`; none outside a window: nothing to clear).
class DocumentServiceHolder final : public StateNotifier<int>
{
public:
    // The given service (a session's, or a test's), its file addresses forgotten in `slots`.
    explicit DocumentServiceHolder(DocumentService* service, AccountSlots* slots = nullptr);
    // A service of its own (the signed-out window's).
    DocumentServiceHolder(std::unique_ptr<DocumentService> own, AccountSlots* slots);
    ~DocumentServiceHolder() override;
    DocumentService& service() const;

private:
    DocumentServiceHolder(std::unique_ptr<DocumentService> own, DocumentService* service, AccountSlots* slots);
    void onDispose() override;

    std::unique_ptr<DocumentService> _own;
    DocumentService* _service;
    std::function<void()> _removeForget;
};

// The documents the application shows; `isLoading` until the first list (cached or fetched).
struct DocumentsListState
{
    QList<Document> allDocuments;
    bool isLoading = true;
    // The last failed refresh's text; the list before it stays.
    std::optional<QString> error;

    struct Changes
    {
        std::optional<QList<Document>> allDocuments;
        std::optional<bool> isLoading;
        std::optional<QString> error;
        bool clearError = false;
    };
    DocumentsListState copyWith(Changes changes) const;
    bool operator==(const DocumentsListState&) const = default;
};

// What the list reads through: each asked at the moment of use, so a switch of account or
// workspace is seen by the next step. A null service or cache: nothing to fetch or write.
struct AllDocumentsDeps
{
    std::function<DocumentService*()> service;
    std::function<DocumentCacheHelper*()> cache;
    std::function<std::optional<QString>()> userId;
    std::function<std::optional<QString>()> workspaceId;
    SyncRegistry* registry = nullptr; // none: not a sync domain
};

// The documents list of the signed-in user's active workspace: the cached rows of that scope
// at once, then the service's first page. A change of user or workspace empties it before the
// next scope's rows come; an answer for a scope left meanwhile is dropped.
class AllDocumentsNotifier final : public StateNotifier<DocumentsListState>
{
public:
    static constexpr int kLimit = 100;
    static constexpr const char* kSyncDomain = "documents";

    explicit AllDocumentsNotifier(AllDocumentsDeps deps);
    ~AllDocumentsNotifier() override;

    // Fetches the active workspace's list; true when it was also written to the cache.
    [[nodiscard]] QCoro::Task<bool> refreshDocuments();
    // Shows the cached documents of the active scope when there are any.
    [[nodiscard]] QCoro::Task<void> hydrate();
    // Returns once the active scope's list has been fetched (or failed): at once when it has,
    // or when no workspace is active.
    [[nodiscard]] QCoro::Task<void> loaded();
    // Whether a fetch for the present user and workspace has landed.
    bool holdsActiveList() const;
    // Rises with every published change of the list (readers keep indexes of it).
    quint64 listChanges() const { return changeCount(); }

    void patchDocument(const QString& id, const std::function<Document(const Document&)>& transform);
    // Puts the document at the head once; a listed id changes nothing.
    void addDocumentOptimistic(const Document& document);
    // Many server copies in one change: each replaces its listed copies; the unlisted go to the
    // head, the first given first. One copy of the list however many there are.
    void upsertDocuments(const QList<Document>& documents);
    void removeDocumentOptimistic(const QString& id);
    // The document now lives in another workspace: off this list, cached under its own.
    void moveToOtherWorkspace(const Document& document);

    // Called when the user or the workspace may have changed: a new (user, scope) empties the
    // list, shows that scope's cached rows and fetches it.
    void scopeChanged();

    std::optional<QString> cacheUser() const;
    QString cacheScope() const;
    static QString scopeOf(const std::optional<QString>& workspaceId);

private:
    struct Scope
    {
        std::optional<QString> user;
        QString scope;
        bool operator==(const Scope&) const = default;
    };
    Scope currentScope() const;
    bool alive() const;
    bool hasWorkspace() const;
    void registerSyncDomain();
    void writeAside(QCoro::Task<void> write, const char* what);

    AllDocumentsDeps _deps;
    Scope _scope;
    // Bumped by every reset: work begun before it lands nowhere.
    quint64 _epoch = 0;
    bool _fetched = false;
    std::unique_ptr<SharedResult<bool>> _load;
};

// The key of `documentsProvider`: a document type, or none for every document.
struct DocumentFilters
{
    std::optional<DocumentType> type;
    auto operator<=>(const DocumentFilters&) const = default;
};

struct DocumentsView
{
    enum class Phase { loading, error, data };
    Phase phase = Phase::loading;
    QList<Document> documents;
    std::optional<QString> error;
    bool operator==(const DocumentsView&) const = default;
};

// What `documentsProvider` shows of a list state: loading or the error while nothing is held,
// else the documents of the filter's type in list order.
DocumentsView documentsViewOf(const DocumentsListState& state, const DocumentFilters& filters);

// The list seen through one filter; follows the list.
class FilteredDocumentsNotifier final : public StateNotifier<DocumentsView>
{
public:
    FilteredDocumentsNotifier(AllDocumentsNotifier& all, DocumentFilters filters);
};

// A listed document's title, told only when it changes.
class CachedDocumentTitleNotifier final : public StateNotifier<std::optional<QString>>
{
public:
    CachedDocumentTitleNotifier(AllDocumentsNotifier& all, QString documentId);
};

struct DocumentCreationState
{
    bool isLoading = false;
    // The last failed creation's text; every new start clears it.
    std::optional<QString> error;
    // The document last created, reused or looked through for tasks.
    std::optional<Document> createdDocument;
    // What the last detection found in `createdDocument`; none until one ran.
    std::optional<QList<DetectedTask>> detectedTasks;
    bool operator==(const DocumentCreationState&) const = default;
};

// Content waiting for the editor of `documentId` to take it.
struct PendingDocumentInsert
{
    QString documentId;
    Json nodes;
    QString label;
    bool operator==(const PendingDocumentInsert&) const = default;
};

// Creates documents for the window, keeps the last failure's text, and looks for tasks in a
// saved document's text. Cleared on every switch of workspace; rebuilt on a switch of account.
class DocumentCreationNotifier final : public StateNotifier<DocumentCreationState>
{
public:
    // The existing documents an upload is compared with.
    static constexpr int kImportLookupLimit = 500;
    using TaskExtractor = std::function<QCoro::Task<std::vector<Json>>(QString content, QString title)>;

    explicit DocumentCreationNotifier(StateContainer& container);

    // A blank document of that title in `teamId` (the active workspace when none). Failures set
    // the state's error and give none.
    [[nodiscard]] QCoro::Task<std::optional<Document>> createDocument(QString title,
                                                                      std::optional<QString> teamId = {});
    // A local file as an imported document of `teamId` (the active workspace when none); an
    // unattached document of that workspace with the same file (see importedCopyOf) is answered
    // instead of a second upload. Failures set the state's error and give none.
    [[nodiscard]] QCoro::Task<std::optional<Document>> createImportedDocument(QString filePath, QString name,
                                                                              std::optional<QString> teamId = {});
    // A document pointing at an outside address, in the active workspace.
    [[nodiscard]] QCoro::Task<std::optional<Document>> createLinkedDocument(QString url, QString title);
    // Publishes the tasks the model finds in `content` with the document; never fails.
    [[nodiscard]] QCoro::Task<void> checkTasksForDocument(Document document, QString content);
    void clearState();

    // Stands in for the account's generative-AI service.
    void setTaskExtractor(TaskExtractor extractor);

private:
    void begin();
    void end(const std::optional<Document>& created, const std::optional<QString>& error);

    StateContainer* _container;
    TaskExtractor _extractor;
};

// Whether `document` already holds this local file in `teamId`: attached to no task, the same
// file name (trimmed, case-insensitive, extension included) and the same size.
bool importedCopyOf(const Document& document, const QFileInfo& file, const QString& teamId);

extern const Provider<DocumentServiceHolder> documentServiceProvider;

// The discussion room of the page the window's room list holds already: a room, never a thread.
std::optional<QString> heldDiscussionRoom(StateContainer& state, const QString& documentId);
// A page's discussion room: the held one, else made on first ask through the window's account's
// documents client ("No discussion room returned" for an answer without one).
[[nodiscard]] QCoro::Task<QString> openDocumentDiscussion(StateContainer& state, QString documentId);
// A document as the backend has it; none when there is no such document.
[[nodiscard]] QCoro::Task<std::optional<Document>> fetchDocument(StateContainer& state, QString documentId);
extern const Provider<AllDocumentsNotifier> allDocumentsProvider;
extern const FamilyProvider<FilteredDocumentsNotifier, DocumentFilters> documentsProvider;
extern const FamilyProvider<CachedDocumentTitleNotifier, QString> cachedDocumentTitleProvider;
extern const Provider<DocumentCreationNotifier> documentCreationStateProvider;
extern const Provider<ValueNotifier<std::optional<PendingDocumentInsert>>> pendingDocumentInsertProvider;
// The page just made whose title takes the caret when its editor is ready: its page claims it once.
extern const Provider<ValueNotifier<std::optional<QString>>> pendingDocumentTitleFocusProvider;

} // namespace tolvik
