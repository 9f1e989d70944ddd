#pragma once

#include "models/documents/document.h"
#include "models/library/library_nodes.h"
#include "models/library/library_tree_data.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class DocumentCacheHelper;
class FailedReadRetry;
class LibraryTreeService;
class Scheduler;
struct DocMoveOutcome;

// What the tree holder works with; everything optional but the service.
struct LibraryTreeDeps
{
    std::optional<QString> userId; // none: the holder stays empty and inert
    std::optional<QString> teamId; // none: the personal space
    LibraryTreeService* service = nullptr;
    DocumentCacheHelper* cache = nullptr; // none: nothing cached
    // Trashes a page: none, or the text of why it could not.
    std::function<QCoro::Task<std::optional<QString>>(QString id)> trash;
    // Restores a page from the trash: whether it worked.
    std::function<QCoro::Task<bool>(QString id)> restore;
    // Takes in a page the server sent back (the documents list patches its copy).
    std::function<void(const Document&)> updatedDocument;
    // Runs its callback on every reconnect of the gateway (not the first connection).
    GatewayConnectHook onReconnect;
    // A page changed: its action and team; gives the unsubscriber.
    std::function<std::function<void()>(std::function<void(QString action, std::optional<QString> teamId)>)>
        documentChanges;
    // The library changed in a workspace (none: any); gives the unsubscriber.
    std::function<std::function<void()>(std::function<void(std::optional<QString> workspaceId)>)> libraryChanges;
    // The account's kept moves: told `dropped` when one was refused for good, and whether any
    // still waits whenever that may have changed; gives the unsubscriber.
    std::function<std::function<void()>(std::function<void(bool dropped, bool waiting)>)> keptMoves;
    // Times the reads again of a level whose read failed in a way that may pass; none: only
    // reconnects, events and Retry read it again.
    Scheduler* scheduler = nullptr;
};

// The error text and outcome of a move.
struct LibraryMoveResult
{
    std::optional<QString> error;
    std::optional<DocMoveOutcome> outcome;
};

// The saved page of a room item, or the text of why not (both none: already being saved).
struct LibraryRoomItemSave
{
    std::optional<QString> documentId;
    std::optional<QString> error;
};

// The library tree of one signed-in user in one workspace: levels loaded page by page, kept in
// the device's document cache, refreshed on library and page events and after reconnects, and
// changed at once by writes that undo only their own change when the server refuses.
class LibraryTreeNotifier final : public StateNotifier<LibraryTreeData>
{
public:
    static constexpr int kPageSize = 100;
    static constexpr int kMaxFirstPage = 200;
    static constexpr const char* kPersonalScope = "__personal__";

    explicit LibraryTreeNotifier(LibraryTreeDeps deps);
    ~LibraryTreeNotifier() override;

    const std::optional<QString>& userId() const { return _deps.userId; }
    const std::optional<QString>& teamId() const { return _deps.teamId; }
    QString cacheScope() const;
    // Keys loaded in this holder's life, in first-load order.
    const QStringList& loadedKeys() const { return _loadedKeys; }

    // The cached levels under what is loaded already; done when read (errors are dropped).
    [[nodiscard]] QCoro::Task<void> hydrate();
    // The first page of a level, or with `more` its next one; the outcome lands in the state.
    [[nodiscard]] QCoro::Task<void> loadLevel(QString key, bool more = false);
    // Reloads every level loaded in this life that is still held, all at once.
    [[nodiscard]] QCoro::Task<void> refreshTree();
    // Asks the catch-up runner for a refresh (never two at a time).
    void requestRefresh();

    // A page made on this device, under its parent or its unfiled level.
    void addCreated(const Document& document, std::optional<QString> parentId, bool replace = false);
    void discardCreated(const QString& id);
    // Sets up the workspace's Library (its starting collections), then reloads its wiki's top
    // level. Failures reach the caller; signed out it throws NotSignedInException.
    [[nodiscard]] QCoro::Task<void> scaffold(QString teamId);
    // Asks the assistant to organise the Library; failures reach the caller.
    [[nodiscard]] QCoro::Task<OrganiseStart> organise(std::optional<QString> teamId);
    // Raises DisclosureRequired when the server asks to confirm a single move.
    [[nodiscard]] QCoro::Task<LibraryMoveResult> move(QStringList ids, std::optional<QString> parentId, bool confirm);
    // Raises DisclosureRequired; otherwise the error text or none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> place(QString id, QString parentId, bool confirm);
    [[nodiscard]] QCoro::Task<std::optional<QString>> unplace(QString id, QString parentId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> trash(QString id);
    [[nodiscard]] QCoro::Task<std::optional<QString>> restore(QString id);
    [[nodiscard]] QCoro::Task<std::optional<QString>> archive(QString id);
    [[nodiscard]] QCoro::Task<std::optional<QString>> unarchive(QString id);
    // The failure text, or none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> classify(QString id, DocumentClassification classification);
    [[nodiscard]] QCoro::Task<LibraryRoomItemSave> saveRoomItem(LibraryRoomItemNode item);
    // Takes the meeting out of every level; gives the undo.
    std::function<void()> dropMeeting(const QString& sessionId);
    // Page rows follow the documents' titles and pinned flags.
    void followDocuments(const QList<Document>& documents);
    // Never fails; the old list stays on failure.
    [[nodiscard]] QCoro::Task<void> loadLabels();
    void requestExpand(const QString& rowId);

    // The server's message, else "Couldn't reach the server. Try again.".
    static QString failureMessage(const std::exception_ptr& error);
    // The node as the classification would leave it.
    static LibraryDocNode classifiedNode(const LibraryDocNode& node, const DocumentClassification& classification);
    static QStringList withLabel(const QStringList& labels, const std::optional<QString>& label);

    // Level functions; each returns a new map.
    static LibraryLevels withChild(const LibraryLevels& levels, const std::optional<QString>& parentId,
                                   const QString& fallbackKey, const LibraryNodeRef& row);
    static LibraryLevels withoutNode(const LibraryLevels& levels, const QString& id,
                                     const std::optional<QString>& onlyKey = std::nullopt);
    static LibraryLevels patchDocument(const LibraryLevels& levels, const QString& id,
                                       const std::function<LibraryDocNode(const LibraryDocNode&)>& change);
    static LibraryLevels dropList(const LibraryLevels& levels, LibraryLens lens);
    // The root of wiki for a function collection, else drafts (private) or to-file (workspace).
    static QString unfiledLevelKey(const LibraryDocNode& row);
    // The first-page size for a level showing `shown` rows.
    static int firstPageLimit(qsizetype shown);

    // Puts back what a failed write changed of its own rows, as `snapshot` had them, over `now`:
    // every row of `ids` returns to its old place and rows it added go; lists it dropped come back
    // unless loaded again; the children flags of `flagIds` rows return. Other rows stay as they are.
    static LibraryLevels undoOwnChange(const LibraryLevels& now, const LibraryLevels& snapshot,
                                       const LibraryLevels& changed, const QStringList& ids,
                                       const QStringList& flagIds = {});

    // Whether a cache write is running or asked for (tests wait for it).
    bool isPersisting() const { return _persisting; }

private:
    struct WriteSpec
    {
        QStringList ids;
        QStringList flagIds;
        std::function<LibraryLevels(const LibraryLevels&)> change;
        std::function<QCoro::Task<void>()> request;
    };
    void onDispose() override;
    void setLevels(LibraryLevels levels);
    void persist();
    [[nodiscard]] QCoro::Task<void> persistLoop();
    // The common frame of an optimistic write; rethrows the request's failure after its undo.
    [[nodiscard]] QCoro::Task<void> write(WriteSpec spec);
    void releasePending(const QStringList& ids);

    LibraryTreeDeps _deps;
    QStringList _loadedKeys;
    // Keys the device's cache held when it was read.
    QSet<QString> _cachedKeys;
    int _expandCounter = 0;
    std::unique_ptr<GatewayCatchUp<int>> _catchUp;
    std::function<void()> _stopDocuments;
    std::function<void()> _stopLibrary;
    std::function<void()> _stopKeptMoves;
    // Pages whose move waits in the write queue: pending until it lands.
    QSet<QString> _keptMoving;
    // The last written text of each level, with the level it was written from.
    QHash<QString, QPair<TreeLevel, QString>> _written;
    bool _persisting = false;
    bool _persistAgain = false;
    std::unique_ptr<FailedReadRetry> _retry; // keyed by level
    AliveToken _alive;
};

// Whether an event changes the tree of `workspaceId`.
bool documentEventChangesTree(const QString& action, const std::optional<QString>& teamId,
                              const std::optional<QString>& workspaceId);
bool libraryEventChangesTree(const std::optional<QString>& eventWorkspaceId, const std::optional<QString>& workspaceId);

// The memory of expanded rows per workspace: an object of team id -> list of row ids.
namespace library_tree_state {
static constexpr int kOwnLimit = 200;
static constexpr int kTotalLimit = 300;
QStringList expandedFoldersFor(const Json& stored, const QString& workspaceId);
Json withExpandedFolders(const Json& stored, const QString& workspaceId, const QStringList& expanded);
} // namespace library_tree_state

// One holder per (user, workspace) of the window; rebuilt when either changes.
extern const Provider<LibraryTreeNotifier> libraryTreeProvider;

} // namespace tolvik
