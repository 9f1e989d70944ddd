#include "providers/library/library_actions.h"

#include "core/documents/document_kinds.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_tree_data.h"
#include "providers/auth/auth_notifier.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_draft_store.h"
#include "services/documents/document_exceptions.h"
#include "services/documents/document_service.h"
#include "services/documents/pending_document_creates.h"
#include "services/session/process_context.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcLibraryActions, "tolvik.library")

const QString kPinnedLevel = QStringLiteral("p:section:pinned");

// A refusal that another attempt would only repeat: a 4xx other than unauthorised, timeout
// and too-many-requests.
bool createRefusedForGood(const std::exception_ptr& error)
{
    const auto* refusal = failureAs<DocumentRequestException>(error);
    // Not a refusal (no answer, or a failure of another kind): worth another attempt; the
    // create's own catch has logged it.
    if (!refusal)
        return false;
    switch (refusal->kind()) {
    case BackendErrorKind::unauthorised:
    case BackendErrorKind::timeout:
    case BackendErrorKind::rateLimited:
    case BackendErrorKind::network:
    case BackendErrorKind::server:
        return false;
    default:
        return true;
    }
}

QCoro::Task<void> waitMs(Scheduler& scheduler, qint64 ms)
{
    Completer<void> due;
    TimerHandle timer = scheduler.singleShot(ms, [due]() mutable { due.complete(); });
    QCoro::Task<void> waiting = due.task();
    co_await std::move(waiting);
}

// One background create: what each attempt sends and where its outcome shows. Shared by the
// first save and every retry; it outlives the actions that started it.
struct LibraryCreateJob
{
    QPointer<StateContainer> state;
    LibraryActionsHost host;
    QString userId;
    std::optional<QString> teamId;
    std::optional<QString> content;
    QString title;
    DocumentCreateOptions options;

    // None once the window or the account is gone.
    PendingDocumentCreates* creates() const
    {
        if (host.creates)
            return host.creates;
        AccountSession* session = state ? sessionOf(*state) : nullptr;
        return session ? &PendingDocumentCreates::of(*session) : nullptr;
    }
    // None outside a process (nothing to wait with: no retries).
    Scheduler* scheduler() const
    {
        if (host.scheduler)
            return host.scheduler;
        ProcessContext* process = state ? state->process() : nullptr;
        return process ? &process->scheduler : nullptr;
    }
    const QString& pageId() const { return *options.id; }
};

void startLibraryCreate(const std::shared_ptr<LibraryCreateJob>& job,
                        std::optional<Completer<std::optional<Document>>> created);

void discardLibraryCreate(const std::shared_ptr<LibraryCreateJob>& job)
{
    const QString id = job->pageId();
    if (PendingDocumentCreates* creates = job->creates())
        creates->discard(id);
    if (job->state) {
        StateContainer& state = *job->state;
        state.read(libraryTreeProvider).discardCreated(id);
        state.read(allDocumentsProvider).removeDocumentOptimistic(id);
        OpenDocumentsNotifier& open = state.read(openDocumentsProvider);
        const std::optional<Document> active = state.read(activeDocumentProvider).state();
        if (active && active->id == id)
            open.goBack();
        open.closeDocument(id);
    }
    std::function<QCoro::Task<void>(QString, QString)> removeDraft = job->host.removeDraft;
    if (!removeDraft && job->state) {
        if (AccountSession* session = sessionOf(*job->state)) {
            DocumentDraftStore* store = &DocumentDraftStore::of(*session);
            removeDraft = [store](QString documentId, QString userId) {
                return store->remove(std::move(documentId), std::move(userId));
            };
        }
    }
    if (removeDraft)
        spawn(removeDraft(id, job->userId), "library: remove a discarded page's draft");
    if (job->host.hideBanner)
        job->host.hideBanner();
}

QCoro::Task<std::optional<Document>> libraryCreateAttempts(std::shared_ptr<LibraryCreateJob> job)
{
    for (std::size_t waited = 0;; ++waited) {
        if (!job->state)
            co_return std::nullopt;
        DocumentService* service = &job->state->read(documentServiceProvider).service();
        std::exception_ptr failure;
        try {
            QCoro::Task<Document> sending = service->createDocument(job->content, job->teamId, job->title, job->options);
            Document stored = co_await std::move(sending);
            if (job->state) {
                job->state->read(libraryTreeProvider).addCreated(stored, job->options.parentId, true);
                spawn(job->state->read(allDocumentsProvider).refreshDocuments(), "library: refresh after a create");
            }
            if (job->host.hideBanner)
                job->host.hideBanner();
            co_return stored;
        } catch (...) {
            failure = std::current_exception();
        }
        Scheduler* scheduler = job->scheduler();
        if (createRefusedForGood(failure) || waited >= LibraryActions::kCreateRetryDelaysMs.size() || !scheduler) {
            const QString message = LibraryTreeNotifier::failureMessage(failure);
            if (PendingDocumentCreates* creates = job->creates())
                creates->markFailed(job->pageId(), message);
            if (job->host.hideBanner)
                job->host.hideBanner();
            if (job->host.showBanner) {
                LibraryBanner banner;
                banner.text = QStringLiteral("Couldn't create this page. ") + message
                              + QStringLiteral(" What you typed is kept.");
                banner.actions.append({QStringLiteral("Retry"), [job] {
                                           if (job->host.hideBanner)
                                               job->host.hideBanner();
                                           startLibraryCreate(job, std::nullopt);
                                       }});
                banner.actions.append({QStringLiteral("Discard"), [job] { discardLibraryCreate(job); }});
                job->host.showBanner(banner);
            }
            co_return std::nullopt;
        }
        QCoro::Task<void> pause = waitMs(*scheduler, LibraryActions::kCreateRetryDelaysMs.at(waited));
        co_await std::move(pause);
    }
}

QCoro::Task<void> completeLibraryCreate(QCoro::Task<std::optional<Document>> attempt,
                                        std::optional<Completer<std::optional<Document>>> created)
{
    std::optional<Document> stored = co_await std::move(attempt);
    if (created)
        created->complete(std::move(stored));
}

void startLibraryCreate(const std::shared_ptr<LibraryCreateJob>& job,
                        std::optional<Completer<std::optional<Document>>> created)
{
    QCoro::Task<std::optional<Document>> attempt = libraryCreateAttempts(job);
    if (PendingDocumentCreates* creates = job->creates())
        attempt = creates->track(job->pageId(), std::move(attempt));
    spawn(completeLibraryCreate(std::move(attempt), std::move(created)), "library: create a page");
}

// Keeps the actions a menu row runs on until its work is done.
template<typename T>
QCoro::Task<void> heldWhileRunning(std::shared_ptr<LibraryActions> self, QCoro::Task<T> work)
{
    co_await std::move(work);
    static_cast<void>(self);
}

QCoro::Task<void> libraryActionsNothing()
{
    co_return;
}

} // namespace

StateContainer& LibraryActions::state() const
{
    return *_state;
}

LibraryActions::LibraryActions(StateContainer& state, LibraryActionsHost host) : _state(&state), _host(std::move(host))
{
}

LibraryActions::~LibraryActions() = default;

void LibraryActions::say(const QString& text) const
{
    if (_host.say)
        _host.say(text);
}

bool LibraryActions::mounted() const
{
    return !_host.mounted || _host.mounted();
}

QString LibraryActions::titleOf(const QString& id) const
{
    const std::optional<LibraryDocNode> row = _state->read(libraryTreeProvider).state().findDocument(id);
    return row && !row->title.isEmpty() ? row->title : QStringLiteral("Untitled");
}

std::optional<LibraryPageCreation> LibraryActions::createNow(std::optional<QString> kind,
                                                             std::optional<QString> lifecycle,
                                                             std::optional<QString> parentId,
                                                             std::optional<QString> role,
                                                             std::optional<QString> content, QString title)
{
    std::optional<QString> userId;
    if (_host.signedInUserId) {
        userId = _host.signedInUserId();
    } else if (const AppAuthState& auth = _state->read(authProvider).state(); auth.user) {
        userId = auth.user->id;
    }
    if (!userId || userId->isEmpty())
        return std::nullopt;
    auto job = std::make_shared<LibraryCreateJob>();
    job->state = _state;
    job->host = _host;
    job->userId = *userId;
    job->teamId = _state->read(activeWorkspaceTeamIdProvider).state();
    job->content = std::move(content);
    job->title = title;
    job->options.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    job->options.parentId = parentId;
    job->options.kind = kind;
    job->options.role = role;
    job->options.lifecycle = lifecycle;

    const Clock* clock = _host.clock;
    if (!clock)
        if (ProcessContext* process = _state->process())
            clock = &process->clock;
    const Instant now = clock ? clock->now() : Instant();
    LibraryPageCreation creation;
    Document& page = creation.page;
    page.id = job->pageId();
    page.title = title;
    page.type = DocumentType::markdown;
    page.createdBy = *userId;
    page.userId = *userId;
    page.createdAt = now;
    page.updatedAt = now;
    page.characterCount = 0;
    page.status = DocumentStatus::draft;
    page.teamId = job->teamId;
    page.isPublic = false;
    page.visibility = DocumentVisibility::team;
    page.isPinned = false;
    if (role)
        page.metadata["role"] = role->toStdString();
    page.kind = kind;
    page.lifecycle = lifecycle;

    _state->read(libraryTreeProvider).addCreated(page, parentId);
    _state->read(allDocumentsProvider).addDocumentOptimistic(page);
    startLibraryCreate(job, creation.created);
    return creation;
}

QCoro::Task<std::optional<Document>> LibraryActions::create(std::optional<QString> content,
                                                            std::optional<QString> kind,
                                                            std::optional<QString> parentId,
                                                            std::optional<QString> role, QString title)
{
    std::optional<LibraryPageCreation> creation =
        createNow(std::move(kind), std::nullopt, std::move(parentId), std::move(role), std::move(content), title);
    if (!creation)
        co_return std::nullopt;
    // The host is copied: these actions may be gone when the creation lands.
    const LibraryActionsHost host = _host;
    QPointer<StateContainer> state(_state);
    QCoro::Task<std::optional<Document>> waiting = creation->created.task();
    std::optional<Document> stored = co_await std::move(waiting);
    if (stored && host.openDocument && (!host.mounted || host.mounted())) {
        // A new page is named first: its title takes the caret once its editor is up.
        if (state)
            state->read(pendingDocumentTitleFocusProvider).setState(stored->id);
        host.openDocument(*stored);
    }
    co_return stored;
}

template <typename Start>
QCoro::Task<void> LibraryActions::onKeptCopy(Start start) const
{
    if (!_state)
        return libraryActionsNothing(); // the window went: there is no library to act on
    auto copy = std::make_shared<LibraryActions>(*_state, _host);
    QCoro::Task<void> work = start(*copy);
    return heldWhileRunning(std::move(copy), std::move(work));
}

QCoro::Task<void> LibraryActions::relocate(QStringList ids, std::optional<QString> destinationId, bool alsoAdd,
                                           QString title)
{
    return onKeptCopy([&](LibraryActions& kept) {
        return kept.relocateHere(std::move(ids), std::move(destinationId), alsoAdd, std::move(title));
    });
}

QCoro::Task<void> LibraryActions::pickDestination(QStringList ids, bool alsoAdd, QString title)
{
    return onKeptCopy(
        [&](LibraryActions& kept) { return kept.pickDestinationHere(std::move(ids), alsoAdd, std::move(title)); });
}

QCoro::Task<void> LibraryActions::trash(QString id)
{
    return onKeptCopy([&](LibraryActions& kept) { return kept.trashHere(std::move(id)); });
}

QCoro::Task<void> LibraryActions::restore(QString id)
{
    return onKeptCopy([&](LibraryActions& kept) { return kept.restoreHere(std::move(id)); });
}

QCoro::Task<void> LibraryActions::archive(QString id)
{
    return onKeptCopy([&](LibraryActions& kept) { return kept.archiveHere(std::move(id)); });
}

QCoro::Task<void> LibraryActions::unarchive(QString id)
{
    return onKeptCopy([&](LibraryActions& kept) { return kept.unarchiveHere(std::move(id)); });
}

QCoro::Task<void> LibraryActions::unplace(QString id, QString parentId)
{
    return onKeptCopy([&](LibraryActions& kept) { return kept.unplaceHere(std::move(id), std::move(parentId)); });
}

QCoro::Task<void> LibraryActions::togglePin(LibraryDocNode row)
{
    return onKeptCopy([&](LibraryActions& kept) { return kept.togglePinHere(std::move(row)); });
}

QCoro::Task<void> LibraryActions::relocateHere(QStringList ids, std::optional<QString> destinationId, bool alsoAdd,
                                               QString title)
{
    if (ids.isEmpty())
        co_return;
    const QString place = destinationId ? titleOf(*destinationId) : QStringLiteral("the top of the Library");
    const QString verb = alsoAdd ? QStringLiteral("add it there") : QStringLiteral("move it");
    QPointer<StateContainer> state(_state);
    // One run: the error text, if any; DisclosureRequired passes through. The tree is read at
    // each run: a switch of workspace meanwhile makes another one.
    const auto run = [this, ids, destinationId, alsoAdd, place](bool confirm) -> QCoro::Task<std::optional<QString>> {
        LibraryTreeNotifier* tree = &_state->read(libraryTreeProvider);
        if (alsoAdd && destinationId) {
            QCoro::Task<std::optional<QString>> placing = tree->place(ids.first(), *destinationId, confirm);
            co_return co_await std::move(placing);
        }
        QCoro::Task<LibraryMoveResult> moving = tree->move(ids, destinationId, confirm);
        LibraryMoveResult result = co_await std::move(moving);
        if (result.outcome && !result.outcome->needsConfirmation.isEmpty()) {
            QCoro::Task<void> asking = confirmMoved(result.outcome->needsConfirmation, destinationId, place);
            co_await std::move(asking);
        }
        co_return result.error;
    };

    std::optional<qint64> readersGained;
    try {
        QCoro::Task<std::optional<QString>> first = run(false);
        if (const std::optional<QString> error = co_await std::move(first))
            say(QStringLiteral("Couldn't ") + verb + QStringLiteral(". ") + *error);
        co_return;
    } catch (const DisclosureRequired& disclosure) {
        readersGained = disclosure.readersGained();
    }
    if (!state || !mounted())
        co_return;
    if (!_host.confirm)
        co_return;
    const QString question = alsoAdd ? QStringLiteral("Also add ") + title + QStringLiteral(" to ") + place + QLatin1Char('?')
                                     : QStringLiteral("Move ") + title + QStringLiteral(" to ") + place + QLatin1Char('?');
    const QString where = alsoAdd ? QStringLiteral("once it's also in ") + place : QStringLiteral("once it's in ") + place;
    const QString body = moreReadersSentence(int(*readersGained), title, where);
    QCoro::Task<bool> asking =
        _host.confirm(question, body, alsoAdd ? QStringLiteral("Add it there") : QStringLiteral("Move it"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !state)
        co_return;
    bool askedAgain = false;
    try {
        QCoro::Task<std::optional<QString>> second = run(true);
        if (const std::optional<QString> error = co_await std::move(second))
            say(QStringLiteral("Couldn't ") + verb + QStringLiteral(". ") + *error);
    } catch (const DisclosureRequired&) {
        askedAgain = true;
    }
    if (askedAgain)
        say(QStringLiteral("Couldn't ") + verb + QStringLiteral(". Try again."));
}

QCoro::Task<void> LibraryActions::confirmMoved(QStringList ids, std::optional<QString> destinationId,
                                               QString destinationName)
{
    if (ids.isEmpty() || !_state || !mounted() || !_host.confirm)
        co_return;
    QString question;
    QString body;
    QString button;
    if (ids.size() == 1) {
        const QString title = titleOf(ids.first());
        question = QStringLiteral("Move ") + title + QStringLiteral(" to ") + destinationName + QLatin1Char('?');
        body = moreReadersSentence(0, title, QStringLiteral("once it's in ") + destinationName);
        button = QStringLiteral("Move it");
    } else {
        const QString count = QString::number(ids.size());
        question = QStringLiteral("Move ") + count + QStringLiteral(" documents to ") + destinationName + QLatin1Char('?');
        body = QStringLiteral("More people will be able to read ") + count + QStringLiteral(" of them once they're in ")
               + destinationName + QLatin1Char('.');
        button = QStringLiteral("Move them");
    }
    QPointer<StateContainer> state(_state);
    QCoro::Task<bool> asking = _host.confirm(question, body, button);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !state)
        co_return;
    std::optional<QString> error;
    try {
        QCoro::Task<LibraryMoveResult> moving = _state->read(libraryTreeProvider).move(ids, destinationId, true);
        error = (co_await std::move(moving)).error;
    } catch (const DisclosureRequired&) {
        error = QStringLiteral("Try again.");
    }
    if (error)
        say(QStringLiteral("Couldn't move it. ") + *error);
}

QCoro::Task<void> LibraryActions::pickDestinationHere(QStringList ids, bool alsoAdd, QString title)
{
    if (!_host.pickDestination)
        co_return;
    QCoro::Task<std::optional<LibraryDestination>> picking = _host.pickDestination(ids, alsoAdd, title);
    const std::optional<LibraryDestination> destination = co_await std::move(picking);
    if (!destination)
        co_return;
    if (!_state)
        co_return;
    QCoro::Task<void> moving = relocateHere(ids, destination->id, alsoAdd, title);
    co_await std::move(moving);
}

QCoro::Task<void> LibraryActions::trashHere(QString id)
{
    const QString title = titleOf(id);
    QCoro::Task<std::optional<QString>> trashing = _state->read(libraryTreeProvider).trash(id);
    if (const std::optional<QString> error = co_await std::move(trashing))
        say(QStringLiteral("Couldn't move ") + title + QStringLiteral(" to the trash. ") + *error);
}

QCoro::Task<void> LibraryActions::restoreHere(QString id)
{
    QCoro::Task<std::optional<QString>> restoring = _state->read(libraryTreeProvider).restore(id);
    if (const std::optional<QString> error = co_await std::move(restoring))
        say(*error);
}

QCoro::Task<void> LibraryActions::archiveHere(QString id)
{
    QCoro::Task<std::optional<QString>> archiving = _state->read(libraryTreeProvider).archive(id);
    if (const std::optional<QString> error = co_await std::move(archiving))
        say(QStringLiteral("Couldn't archive it. ") + *error);
}

QCoro::Task<void> LibraryActions::unarchiveHere(QString id)
{
    QCoro::Task<std::optional<QString>> unarchiving = _state->read(libraryTreeProvider).unarchive(id);
    if (const std::optional<QString> error = co_await std::move(unarchiving))
        say(QStringLiteral("Couldn't unarchive it. ") + *error);
}

QCoro::Task<void> LibraryActions::unplaceHere(QString id, QString parentId)
{
    QCoro::Task<std::optional<QString>> removing = _state->read(libraryTreeProvider).unplace(id, parentId);
    if (const std::optional<QString> error = co_await std::move(removing))
        say(QStringLiteral("Couldn't remove it from here. ") + *error);
}

QCoro::Task<void> LibraryActions::togglePinHere(LibraryDocNode row)
{
    const bool wasPinned = row.isPinned;
    QPointer<StateContainer> state(_state);
    bool failed = false;
    try {
        DocumentService& service = _state->read(documentServiceProvider).service();
        Json updates = Json::object();
        updates["is_pinned"] = !wasPinned;
        QCoro::Task<Document> updating = service.updateDocument(row.id, std::move(updates));
        const Document page = co_await std::move(updating);
        if (state) {
            state->read(allDocumentsProvider).patchDocument(page.id, [page](const Document&) { return page; });
            LibraryTreeNotifier& tree = state->read(libraryTreeProvider);
            if (tree.state().levels.find(kPinnedLevel)) {
                QCoro::Task<void> reloading = tree.loadLevel(kPinnedLevel);
                co_await std::move(reloading);
            }
        }
    } catch (...) {
        logCaughtFailure(lcLibraryActions(), "library: pin a page");
        failed = true;
    }
    if (failed)
        say(QStringLiteral("Couldn't ") + (wasPinned ? QStringLiteral("unpin") : QStringLiteral("pin"))
            + QStringLiteral(" it. Try again."));
}

QList<LibraryMenuRow> LibraryActions::menuRows(bool offerCreateInside, LibraryLens lens, const LibraryDocNode& row,
                                               const std::optional<QString>& shownUnder)
{
    // Each row runs on a copy of these actions, so the menu may outlive the view's object.
    auto self = std::make_shared<LibraryActions>(*_state, _host);
    const QString id = row.id;
    const auto later = [self](auto makeTask) {
        return [self, makeTask] { spawn(heldWhileRunning(self, makeTask(*self)), "library: a row menu action"); };
    };
    QList<LibraryMenuRow> rows;
    if (lens == LibraryLens::trash) {
        rows.append({QStringLiteral("Restore"), QStringLiteral("restore"), false,
                     later([id](LibraryActions& a) { return a.restore(id); })});
        return rows;
    }
    const auto trashRow = [&] {
        return LibraryMenuRow{QStringLiteral("Move to trash"), QStringLiteral("trash"), true,
                              later([id](LibraryActions& a) { return a.trash(id); })};
    };
    if (row.status == DocumentStatus::archived) {
        rows.append({QStringLiteral("Unarchive"), QStringLiteral("unarchive"), false,
                     later([id](LibraryActions& a) { return a.unarchive(id); })});
        rows.append(trashRow());
        return rows;
    }
    const QString title = row.title.isEmpty() ? QStringLiteral("Untitled") : row.title;
    const LibraryActionsHost& host = _host;
    if (offerCreateInside) {
        rows.append({QStringLiteral("New page inside"), QStringLiteral("page_add"), false, [host, id] {
                         if (host.createWithAssistant)
                             host.createWithAssistant(id, QStringLiteral("Help me write this page."));
                     }});
        rows.append({QStringLiteral("New collection inside"), QStringLiteral("folder_add"), false,
                     later([id](LibraryActions& a) {
                         return a.create(std::nullopt, QStringLiteral("collection"), id);
                     })});
    }
    rows.append({row.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), QStringLiteral("pin"), false,
                 later([row](LibraryActions& a) { return a.togglePin(row); })});
    rows.append({QStringLiteral("Move to…"), QStringLiteral("move"), false,
                 later([id, title](LibraryActions& a) { return a.pickDestination({id}, false, title); })});
    rows.append({QStringLiteral("Also add to…"), QStringLiteral("link"), false,
                 later([id, title](LibraryActions& a) { return a.pickDestination({id}, true, title); })});
    if (shownUnder) {
        const QString parent = *shownUnder;
        rows.append({QStringLiteral("Remove from here"), QStringLiteral("remove"), false,
                     later([id, parent](LibraryActions& a) { return a.unplace(id, parent); })});
    }
    if (row.isCollection())
        rows.append({QStringLiteral("Access…"), QStringLiteral("lock"), false, [host, row] {
                         if (host.openAccess)
                             host.openAccess(row);
                     }});
    rows.append({QStringLiteral("Kind and label…"), QStringLiteral("label"), false, [host, row, title] {
                     if (host.showKindLabel)
                         host.showKindLabel(row, title);
                 }});
    rows.append({QStringLiteral("Archive"), QStringLiteral("archive"), false,
                 later([id](LibraryActions& a) { return a.archive(id); })});
    rows.append(trashRow());
    return rows;
}

} // namespace tolvik
