#include "services/documents/document_editor_session.h"

#include "database/sqlite_error.h"

#include "services/documents/document_draft_store.h"
#include "services/documents/document_exceptions.h"
#include "services/documents/pending_document_creates.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/cache/content_hash.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcEditorSession, "tolvik.documents.session")

Completer<void> doneCompleter()
{
    Completer<void> done;
    done.complete();
    return done;
}

// Awaits `older` with its failure dropped.
QCoro::Task<void> settle(Completer<void> older)
{
    try {
        co_await older.task();
    } catch (...) {
        logCaughtFailure(lcEditorSession(), "wait for the session before");
    }
}

} // namespace

DocumentEditorSession::DocumentEditorSession(const Document& document, std::optional<QString> baseContentSha256,
                                             QString userId, Deps deps)
    : _documentId(document.id)
    , _userId(std::move(userId))
    , _deps(std::move(deps))
    , _title(document.title)
    , _content(document.content.value_or(QString()))
    , _confirmedTitle(_title)
    , _confirmedContent(_content)
    , _base(std::move(baseContentSha256))
    , _ready(doneCompleter())
    , _chainTail(doneCompleter())
{
    const AliveGuard alive = _alive.guard();
    _autosave = std::make_unique<EntityAutosaveController>(
        [this, alive](AutosaveDraft draft, AutosaveChanges changes) -> QCoro::Task<AutosaveResult> {
            if (!alive.isAlive())
                co_return AutosaveResult::success();
            auto committing = commit(std::move(draft), changes);
            co_return co_await std::move(committing);
        },
        *_deps.scheduler);
    connect(_autosave.get(), &EntityAutosaveController::stateChanged, this,
            [this] { Q_EMIT saveStateChanged(saveState()); });
    _autosave->update(_documentId, _content, _title, true);
}

DocumentEditorSession::~DocumentEditorSession()
{
    _alive.invalidate();
    _draftTimer.cancel();
    _resendTimer.cancel();
}

void DocumentEditorSession::accountEnded()
{
    _disposed = true;
    _draftTimer.cancel();
    _resendTimer.cancel();
    // A save still under way may answer after the account (and, in tests, the clock) is gone.
    _autosave->cutOff();
    // Every step under way holds a guard: from here on none of them resumes into the stores.
    _alive.invalidate();
}

std::optional<QString> DocumentEditorSession::unkeptOnDevice() const
{
    if (_draftUnkept && (_content != _confirmedContent || _title != _confirmedTitle))
        return _draftUnkept;
    return std::nullopt;
}

SaveState DocumentEditorSession::saveState() const
{
    const SaveState engine = _autosave->state();
    // Text the server has not confirmed and the disk would not keep: a kill would lose it.
    // A conflict's own text wins: it tells the user what to do with the text.
    if (const std::optional<QString> unkept = unkeptOnDevice(); unkept && !_conflict)
        return SaveState{SaveStatus::error, *unkept};
    if (_keptOffline && engine.status != SaveStatus::error)
        return SaveState::waiting();
    return engine;
}

void DocumentEditorSession::setKeptOffline(bool kept)
{
    if (!kept) {
        _resendTimer.cancel();
        _resendStep = 0;
    }
    if (_keptOffline == kept)
        return;
    _keptOffline = kept;
    Q_EMIT saveStateChanged(saveState());
}

void DocumentEditorSession::scheduleResend()
{
    if (_disposed || !_deps.scheduler || _resendTimer.isActive())
        return;
    static constexpr qint64 kResendStepsMs[] = {1000, 2000, 4000, 5000};
    const qint64 delay = kResendStepsMs[std::min(_resendStep, 3)];
    _resendStep = std::min(_resendStep + 1, 3);
    const AliveGuard alive = _alive.guard();
    _resendTimer = _deps.scheduler->singleShot(delay, [this, alive] {
        if (!alive.isAlive() || _disposed || !_keptOffline)
            return;
        _resendTimer = TimerHandle();
        spawn(resendUnsaved(), "documents.session.resend_kept");
    });
}

void DocumentEditorSession::waitFor(Completer<void> older)
{
    // Both the first draft write and the first save start after the older session's last ones.
    Completer<void> gate;
    spawn([](Completer<void> before, Completer<void> after) -> QCoro::Task<void> {
        co_await settle(std::move(before));
        after.complete();
    }(std::move(older), gate), "documents.session.wait");
    _ready = gate;
    _chainTail = gate;
}

AutosaveDraft DocumentEditorSession::confirmed() const
{
    return AutosaveDraft{_documentId, _confirmedContent, _confirmedTitle};
}

void DocumentEditorSession::schedule()
{
    _autosave->update(_documentId, _content, _title, true);
}

void DocumentEditorSession::editContent(const QString& content, const void* source)
{
    if (_disposed || content == _content)
        return;
    _content = content;
    persistDraft();
    schedule();
    Q_EMIT changed(source);
}

void DocumentEditorSession::editTitle(const QString& title, const void* source)
{
    if (_disposed || title == _title)
        return;
    _title = title;
    persistDraft();
    schedule();
    Q_EMIT changed(source);
}

void DocumentEditorSession::persistDraft()
{
    _draftDirty = true;
    // A throttle: edits inside the 300 ms join the write already due.
    if (_draftTimer.isActive())
        return;
    const AliveGuard alive = _alive.guard();
    _draftTimer = _deps.scheduler->singleShot(kDraftThrottleMs, [this, alive] {
        if (!alive.isAlive())
            return;
        _draftTimer = {};
        spawn(writeDraftNow(), "documents.session.draft");
    });
}

QCoro::Task<void> DocumentEditorSession::writeDraftNow()
{
    _draftTimer.cancel();
    _draftTimer = {};
    if (!_draftWrite) {
        Completer<void> write;
        _draftWrite = write;
        const AliveGuard alive = _alive.guard();
        spawn([](DocumentEditorSession* self, AliveGuard live, Completer<void> done) -> QCoro::Task<void> {
            if (live.isAlive()) {
                auto writing = self->writeDrafts();
                co_await std::move(writing);
            }
            if (live.isAlive())
                self->_draftWrite.reset();
            done.complete();
        }(this, alive, write), "documents.session.draft");
    }
    if (!_draftWrite) // the write ended at once
        co_return;
    const Completer<void> pending = *_draftWrite;
    co_await pending.task();
}

QCoro::Task<void> DocumentEditorSession::writeDrafts()
{
    const AliveGuard alive = _alive.guard();
    co_await settle(_ready);
    while (alive.isAlive() && _draftDirty) {
        _draftDirty = false;
        DocumentDraft draft;
        draft.docId = _documentId;
        draft.userId = _userId;
        draft.title = _title;
        draft.content = _content;
        draft.baseContentSha256 = _base;
        draft.state = _conflict ? DocumentDraftState::conflict : DocumentDraftState::pending;
        draft.updatedAt = _deps.clock->now();
        std::optional<QString> unkept;
        try {
            auto putting = _deps.store->put(std::move(draft));
            co_await std::move(putting);
        } catch (...) {
            // Said on the pane; the next edit or resend writes again.
            logCaughtFailure(lcEditorSession(), "write a document draft");
            unkept = durableWriteFailureText(std::current_exception());
        }
        if (!alive.isAlive())
            co_return;
        const bool changedState = unkept != _draftUnkept;
        _draftUnkept = unkept;
        if (unkept)
            _draftDirty = true;
        if (changedState && !_disposed)
            Q_EMIT saveStateChanged(saveState());
        if (unkept)
            break;
    }
}

QCoro::Task<AutosaveResult> DocumentEditorSession::commit(AutosaveDraft draft, AutosaveChanges changes)
{
    const qint64 generation = _generation;
    // One save of the session at a time, in order; the chain goes on after a failed step.
    const Completer<void> before = _chainTail;
    Completer<void> mine;
    _chainTail = mine;
    const AliveGuard alive = _alive.guard();
    co_await settle(before);
    AutosaveResult result = AutosaveResult::success();
    std::exception_ptr failure;
    try {
        if (alive.isAlive()) {
            auto sending = send(std::move(draft), changes, generation);
            result = co_await std::move(sending);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    mine.complete();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<AutosaveResult> DocumentEditorSession::send(AutosaveDraft draft, AutosaveChanges changes, qint64 generation)
{
    const AliveGuard alive = _alive.guard();
    if (_deps.creates) {
        // A page still being made on the server: its saves wait for the creation.
        auto settling = _deps.creates->settled(_documentId);
        const bool created = co_await std::move(settling);
        if (!alive.isAlive())
            co_return AutosaveResult::success();
        if (!created) {
            const std::optional<FailedDocumentCreate> failed = _deps.creates->failureOf(_documentId);
            _draftDirty = true;
            co_await writeDraftNow();
            if (!alive.isAlive())
                co_return AutosaveResult::success();
            if (!failed)
                co_return AutosaveResult::failure();
            if (!_awaitingCreate) {
                _awaitingCreate = true;
                spawn([](DocumentEditorSession* self, AliveGuard live, Completer<bool> completion) -> QCoro::Task<void> {
                    const bool made = co_await completion.task();
                    if (!live.isAlive())
                        co_return;
                    self->_awaitingCreate = false;
                    // Made on a later attempt: the kept edits go without another keystroke.
                    if (made && !self->_disposed)
                        co_await self->_autosave->retry();
                }(this, alive, failed->completion), "documents.session.create_retry");
            }
            co_return AutosaveResult::failure(kNotCreatedText);
        }
    }
    if (generation != _generation)
        co_return AutosaveResult::success();
    if (_conflict)
        co_return AutosaveResult::failure(kConflictText);

    Json patch = Json::object();
    const QString title = draft.title.value_or(QString()).trimmed();
    const bool sendsTitle = changes.titleChanged && !title.isEmpty();
    if (sendsTitle)
        patch["title"] = title.toStdString();
    const QString text = draft.content.value_or(QString());
    if (changes.contentChanged)
        patch["content"] = text.toStdString();
    if (patch.empty())
        co_return AutosaveResult::success();
    const bool sendsContent = patch.contains("content");
    // A title-only save carries no hash.
    const std::optional<QString> base = sendsContent ? _base : std::nullopt;

    std::exception_ptr failure;
    std::optional<Document> saved;
    try {
        auto saving = _deps.save(_documentId, std::move(patch), base);
        saved = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.isAlive())
        co_return AutosaveResult::success();
    if (saved) {
        if (generation != _generation)
            co_return AutosaveResult::success();
        if (sendsContent) {
            _base = saved->contentSha256 ? saved->contentSha256 : std::optional<QString>(contentSha256(saved->content));
            _confirmedContent = text;
            _contentSaved = true;
        }
        if (sendsTitle)
            _confirmedTitle = title;
        _lastSaved = saved;
        setKeptOffline(false);
        co_await writeDraftNow();
        if (!alive.isAlive())
            co_return AutosaveResult::success();
        try {
            auto removing = _deps.store->removeIfSaved(_documentId, text, draft.title, _userId);
            const bool removed = co_await std::move(removing);
            // The user typed on meanwhile: the newer draft stays, against the new hash.
            // The session may have ended while the draft was settled: its members went with it.
            if (!removed && alive.isAlive() && _base) {
                auto rebasing = _deps.store->rebase(_documentId, *_base, _userId);
                co_await std::move(rebasing);
            }
        } catch (...) {
            logCaughtFailure(lcEditorSession(), "settle a saved document draft");
        }
        if (alive.isAlive() && !_disposed)
            Q_EMIT documentSaved(*saved);
        co_return AutosaveResult::success();
    }
    const bool stale = failureAs<DocumentModifiedException>(failure) != nullptr;
    if (!stale && !failureAs<DocumentSaveUnreachableException>(failure))
        std::rethrow_exception(failure);
    if (stale) {
        if (generation != _generation)
            co_return AutosaveResult::success();
        // The server holds this very text already: a resend of a save whose answer never came
        // (the app was killed, the connection dropped) landed the first time. Saved, not refused.
        const std::optional<QString>& held = failureAs<DocumentModifiedException>(failure)->contentSha256();
        if (sendsContent && held && *held == contentSha256(std::optional<QString>(text))) {
            _base = held;
            _confirmedContent = text;
            _contentSaved = true;
            if (sendsTitle)
                _confirmedTitle = title;
            setKeptOffline(false);
            co_await writeDraftNow();
            if (!alive.isAlive())
                co_return AutosaveResult::success();
            try {
                auto removing = _deps.store->removeIfSaved(_documentId, text, draft.title, _userId);
                const bool removed = co_await std::move(removing);
                if (!removed && alive.isAlive() && _base) {
                    auto rebasing = _deps.store->rebase(_documentId, *_base, _userId);
                    co_await std::move(rebasing);
                }
            } catch (...) {
                logCaughtFailure(lcEditorSession(), "settle a document draft the server held already");
            }
            co_return AutosaveResult::success();
        }
        _conflict = true;
        _conflictText = text;
        _draftDirty = true;
        co_await writeDraftNow();
        co_return AutosaveResult::failure(kConflictText);
    }
    co_await writeDraftNow();
    if (!alive.isAlive())
        co_return AutosaveResult::success();
    // No answer (offline, or the server away while the network is up): the text waits in the
    // pending draft, the state says so until it is sent, and it goes out once the server answers.
    setKeptOffline(true);
    scheduleResend();
    co_return AutosaveResult::success();
}

QCoro::Task<void> DocumentEditorSession::flush()
{
    // The session can go with its account while the draft is written: the draft keeps the text.
    const AliveGuard alive = _alive.guard();
    co_await writeDraftNow();
    if (!alive.isAlive())
        co_return;
    co_await _autosave->flush();
}

QCoro::Task<void> DocumentEditorSession::saveNow()
{
    const AliveGuard alive = _alive.guard();
    co_await writeDraftNow();
    if (!alive.isAlive())
        co_return;
    co_await _autosave->saveNow();
}

QCoro::Task<void> DocumentEditorSession::retry()
{
    co_await _autosave->retry();
}

QCoro::Task<bool> DocumentEditorSession::restoreDraft()
{
    if (!_restoring) {
        Completer<bool> once;
        _restoring = once;
        spawn([](DocumentEditorSession* self, AliveGuard live, Completer<bool> done) -> QCoro::Task<void> {
            bool found = false;
            try {
                if (live.isAlive()) {
                    auto restoring = self->runRestore();
                    found = co_await std::move(restoring);
                }
            } catch (...) {
                logCaughtFailure(lcEditorSession(), "restore a document draft");
            }
            done.complete(found);
        }(this, _alive.guard(), once), "documents.session.restore");
    }
    const Completer<bool> pending = *_restoring;
    co_return co_await pending.task();
}

QCoro::Task<bool> DocumentEditorSession::runRestore()
{
    const AliveGuard alive = _alive.guard();
    co_await settle(_ready);
    auto reading = _deps.store->get(_documentId, _userId);
    const std::optional<DocumentDraft> draft = co_await std::move(reading);
    if (!draft || !alive.isAlive())
        co_return false;
    // The server's copy this session opened with holds the draft already: its send landed and the
    // answer was lost (the app was killed on the way). Nothing is resent against the older base.
    if (draft->state != DocumentDraftState::conflict && draft->content == _confirmedContent
        && (!draft->title || *draft->title == _confirmedTitle)) {
        try {
            auto removing = _deps.store->removeIfSaved(_documentId, draft->content, draft->title, _userId);
            co_await std::move(removing);
        } catch (...) {
            logCaughtFailure(lcEditorSession(), "drop a document draft the server held already");
        }
        co_return false;
    }
    _conflict = draft->state == DocumentDraftState::conflict;
    if (_conflict)
        _conflictText = draft->content;
    if (draft->baseContentSha256)
        _base = draft->baseContentSha256;
    if (draft->title)
        _title = *draft->title;
    _content = draft->content;
    if (!_conflict) {
        // Saved after the debounce, against the server's text.
        _autosave->markSaved(confirmed());
        schedule();
    }
    Q_EMIT changed(nullptr);
    co_return true;
}

QCoro::Task<void> DocumentEditorSession::resendUnsaved()
{
    if (_disposed || _conflict)
        co_return;
    const AliveGuard alive = _alive.guard();
    co_await settle(_ready);
    co_await writeDraftNow();
    std::optional<DocumentDraft> draft;
    try {
        auto reading = _deps.store->get(_documentId, _userId);
        draft = co_await std::move(reading);
    } catch (...) {
        logCaughtFailure(lcEditorSession(), "read a document draft to resend");
        co_return;
    }
    // Without a stored draft the text may still wait here, kept from a disk that refused it.
    if (!alive.isAlive() || (draft ? draft->state != DocumentDraftState::pending : !_draftUnkept))
        co_return;
    _autosave->markSaved(confirmed());
    co_await _autosave->saveNow();
}

QCoro::Task<void> DocumentEditorSession::acceptServerCopy(Document document, QString text)
{
    const AliveGuard alive = _alive.guard();
    ++_generation;
    _conflict = false;
    _conflictText.reset();
    _title = document.title;
    _confirmedTitle = _title;
    _content = text;
    _confirmedContent = text;
    _base = document.contentSha256 ? document.contentSha256 : std::optional<QString>(contentSha256(document.content));
    _draftTimer.cancel();
    _draftTimer = {};
    _draftDirty = false;
    setKeptOffline(false);
    _autosave->reset(confirmed());
    co_await settle(_ready);
    if (_draftWrite) {
        const Completer<void> writing = *_draftWrite;
        co_await writing.task();
    }
    if (!alive.isAlive())
        co_return;
    try {
        auto removing = _deps.store->remove(_documentId, _userId);
        co_await std::move(removing);
    } catch (...) {
        logCaughtFailure(lcEditorSession(), "drop a document draft");
    }
    if (alive.isAlive())
        Q_EMIT changed(nullptr);
}

QCoro::Task<void> DocumentEditorSession::dispose()
{
    if (_disposed)
        co_return;
    _disposed = true;
    const AliveGuard alive = _alive.guard();
    co_await writeDraftNow();
    if (!alive.isAlive())
        co_return;
    co_await _autosave->dispose();
    if (!alive.isAlive())
        co_return;
    co_await settle(_chainTail);
}

// ---- the registry ----

struct DocumentEditorSessions::Registry
{
    struct Entry
    {
        std::unique_ptr<DocumentEditorSession> session;
        int uses = 0;
    };
    std::map<QString, Entry> open;
    struct Closing
    {
        quint64 serial = 0;
        Completer<void> done;
    };
    std::map<QString, Closing> closing;
    quint64 closings = 0;
    // Sessions whose last close is disposing them; kept alive until that ends.
    std::map<DocumentEditorSession*, std::unique_ptr<DocumentEditorSession>> ending;
};

namespace {

QString sessionKey(const QString& userId, const QString& documentId)
{
    return userId + QLatin1Char('/') + documentId;
}

} // namespace

DocumentEditorSessions::DocumentEditorSessions() : _registry(std::make_shared<Registry>()) {}
DocumentEditorSessions::~DocumentEditorSessions()
{
    // A close still answering keeps the registry (and its sessions) past the account.
    for (auto& [key, entry] : _registry->open) {
        if (entry.session)
            entry.session->accountEnded();
    }
    for (auto& [raw, owned] : _registry->ending)
        owned->accountEnded();
}

DocumentEditorSession& DocumentEditorSessions::open(const Create& create, const QString& documentId,
                                                    const QString& userId)
{
    const QString key = sessionKey(userId, documentId);
    auto it = _registry->open.find(key);
    if (it == _registry->open.end()) {
        Registry::Entry entry;
        entry.session = create();
        if (const auto closing = _registry->closing.find(key); closing != _registry->closing.end())
            entry.session->waitFor(closing->second.done);
        it = _registry->open.emplace(key, std::move(entry)).first;
    }
    ++it->second.uses;
    return *it->second.session;
}

DocumentEditorSession* DocumentEditorSessions::find(const QString& documentId, const QString& userId) const
{
    const auto it = _registry->open.find(sessionKey(userId, documentId));
    return it == _registry->open.end() ? nullptr : it->second.session.get();
}

int DocumentEditorSessions::uses(const QString& documentId, const QString& userId) const
{
    const auto it = _registry->open.find(sessionKey(userId, documentId));
    return it == _registry->open.end() ? 0 : it->second.uses;
}

QCoro::Task<bool> DocumentEditorSessions::close(DocumentEditorSession& session)
{
    std::shared_ptr<Registry> registry = _registry;
    const QString key = sessionKey(session.userId(), session.documentId());
    auto it = registry->open.find(key);
    if (it == registry->open.end() || it->second.session.get() != &session)
        co_return false;
    if (--it->second.uses > 0)
        co_return false;
    std::unique_ptr<DocumentEditorSession> owned = std::move(it->second.session);
    registry->open.erase(it);
    DocumentEditorSession* raw = owned.get();
    registry->ending.emplace(raw, std::move(owned));
    Completer<void> done;
    const quint64 serial = ++registry->closings;
    registry->closing[key] = Registry::Closing{serial, done};
    std::exception_ptr failure;
    try {
        auto disposing = raw->dispose();
        co_await std::move(disposing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        done.fail(failure);
    else
        done.complete();
    // Only this close's record goes: a newer close keeps its own.
    if (const auto closing = registry->closing.find(key); closing != registry->closing.end() && closing->second.serial == serial)
        registry->closing.erase(closing);
    registry->ending.erase(raw);
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

} // namespace tolvik
