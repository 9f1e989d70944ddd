#include "services/chat/outbox/optimistic_outbox.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/outbox/outbox_core.h"
#include "services/chat/sync/i_message_source.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/files/atomic_file.h"
#include "utils/files/private_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace detail {

bool OutboxShared::deleteAskedAfter(const QString& id, std::optional<qint64> after) const
{
    const auto it = deleting.find(id);
    if (it == deleting.end() || it->empty())
        return false;
    return !after || *it->rbegin() > *after;
}

QCoro::Task<void> outboxNextTurn()
{
    if (!QCoreApplication::instance())
        co_return;
    Completer<void> turn;
    postToCurrentThread([turn]() mutable { turn.complete(); });
    co_await turn.task();
}

std::shared_ptr<OutboxCore> outboxInUse(const OutboxShared& shared, const OutboxAccountKey& key)
{
    const auto& inUse = shared.inUse;
    const auto it = inUse.find(key);
    return it == inUse.end() ? nullptr : it->second.lock();
}

OutboxCore::OutboxCore(OutboxSharedPtr shared, QString userId, std::shared_ptr<IMessageSource> source)
    : _shared(std::move(shared))
    , _userId(std::move(userId))
    , _source(std::move(source))
{
}

bool OutboxCore::hasEntry(const QString& id) const
{
    return std::any_of(_entries.begin(), _entries.end(), [&](const OutboxEntry& e) { return e.id == id; });
}

OutboxEntry* OutboxCore::firstWithId(const QString& id)
{
    for (OutboxEntry& entry : _entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

int OutboxCore::liveCount() const
{
    return int(std::count_if(_entries.begin(), _entries.end(), [](const OutboxEntry& e) { return e.isLive(); }));
}

void OutboxCore::removeAllWithId(const QString& id)
{
    std::erase_if(_entries, [&](const OutboxEntry& e) { return e.id == id; });
}

QCoro::Task<void> OutboxCore::ready()
{
    auto self = shared_from_this();
    if (!_loadStarted) {
        _loadStarted = true;
        spawn(load(), "outbox load");
    }
    co_await _loadDone.task();
}

QCoro::Task<void> OutboxCore::load()
{
    auto self = shared_from_this();
    OutboxShared& shared = *_shared;
    // A removal begun by an earlier instance of the account finishes first.
    for (;;) {
        const auto it = shared.removals.find(key());
        if (it == shared.removals.end() || it->second.empty())
            break;
        const std::vector<OutboxSignal> pending = it->second;
        for (const OutboxSignal& signal : pending)
            co_await signal->task();
    }
    std::function<QCoro::Task<void>()> restore = [self]() -> QCoro::Task<void> {
        self->restoreNow();
        co_return;
    };
    co_await outboxOnFile(shared, key(), std::move(restore));
    _loadDone.complete();
    armWatchdog();
}

std::optional<std::vector<Json>> OutboxCore::readRowsForLoad(const OutboxFile& file)
{
    if (QFile::exists(file.staging())) {
        QFile staging(file.staging());
        if (staging.open(QIODevice::ReadOnly)) {
            const auto json = parseJson(QString::fromUtf8(staging.readAll()));
            staging.close();
            // A write cut off between its two steps is finished here.
            if (json && json->is_array() && outboxRenameOver(file.staging(), file.path))
                return std::vector<Json>(json->begin(), json->end());
        }
        outboxRemoveIfExists(file.staging());
    }
    QFile queue(file.path);
    if (!queue.exists())
        return std::nullopt;
    if (!queue.open(QIODevice::ReadOnly)) {
        _quarantinePending = true;
        throw std::runtime_error("the queue file could not be read");
    }
    const QString text = QString::fromUtf8(queue.readAll());
    queue.close();
    if (const auto json = parseJson(text); json && json->is_array())
        return std::vector<Json>(json->begin(), json->end());
    std::vector<Json> rows = salvageOutboxRows(text);
    _needsRewrite = true;
    outboxRenameOver(file.path, file.corrupt());
    return rows;
}

void OutboxCore::restoreNow()
{
    if (_ended)
        return;
    try {
        const auto file = outboxFileOf(key());
        if (!file)
            throw std::runtime_error("no queue file for this account");
        const auto rows = readRowsForLoad(*file);
        if (!rows) {
            _loaded = true;
            return;
        }
        const Instant now = Clock::instance().now();
        bool dropped = false;
        std::vector<OutboxEntry> entries;
        for (const Json& row : *rows) {
            if (!row.is_object())
                continue;
            if (outboxRowHasExpired(row, now)) {
                dropped = true;
                continue;
            }
            try {
                entries.push_back(OutboxEntry::fromJson(row));
            } catch (const std::exception&) {
                if (auto rebuilt = OutboxEntry::salvage(row, now))
                    entries.push_back(std::move(*rebuilt));
            }
        }
        _entries = std::move(entries);
        _loaded = true;
        if (_needsRewrite || dropped)
            writeSnapshotNow();
        if (!_released) {
            std::vector<OutboxEntry> kept;
            std::copy_if(_entries.begin(), _entries.end(), std::back_inserter(kept),
                         [](const OutboxEntry& e) { return e.lateUntil.has_value(); });
            announceKept(kept);
        }
    } catch (...) {
        _unreadable = true;
        outboxLogIgnored("loading the queue", std::current_exception());
    }
}

// Writes a whole snapshot to its file: staged, the damaged file set aside when asked, then moved
// over. Touches only the files, so it runs on any thread.
struct OutboxSnapshotFileWrite
{
    bool written = false;
    bool setAside = false;
};

OutboxSnapshotFileWrite outboxWriteSnapshotFile(const OutboxFile& file, const Json& rows, bool quarantine)
{
    OutboxSnapshotFileWrite done;
    done.written = AtomicFile::write(file.staging(), toJsonBytes(rows), kPrivateFileMode);
    if (done.written && quarantine) {
        done.setAside = true;
        if (QFile::exists(file.path))
            outboxRenameOver(file.path, file.corrupt());
    }
    done.written = done.written && outboxRenameOver(file.staging(), file.path);
    return done;
}

std::optional<std::pair<OutboxFile, Json>> OutboxCore::snapshotToWrite()
{
    const auto file = outboxFileOf(key());
    if (!file)
        return std::nullopt;
    ++_shared->snapshotWrites;
    Json array = Json::array();
    for (const OutboxEntry& entry : _entries)
        array.push_back(entry.toJson());
    return std::pair{*file, std::move(array)};
}

OutboxSnapshot OutboxCore::writeSnapshotNow(bool holdsNewSend)
{
    if (_released || _shared->forgotten.count(key()))
        return OutboxSnapshot::skipped;
    bool ok = false;
    if (auto snapshot = snapshotToWrite()) {
        const OutboxSnapshotFileWrite done = outboxWriteSnapshotFile(snapshot->first, snapshot->second, _quarantinePending);
        if (done.setAside)
            _quarantinePending = false;
        ok = done.written;
    }
    return snapshotOutcome(ok, holdsNewSend);
}

QCoro::Task<OutboxSnapshot> OutboxCore::writeSnapshotOffThread(bool holdsNewSend)
{
    auto self = shared_from_this();
    if (_released || _shared->forgotten.count(key()))
        co_return OutboxSnapshot::skipped;
    bool ok = false;
    if (auto snapshot = snapshotToWrite()) {
        auto writing = runOnPool([file = std::move(snapshot->first), array = std::move(snapshot->second),
                                  quarantine = _quarantinePending] {
            return outboxWriteSnapshotFile(file, array, quarantine);
        });
        const OutboxSnapshotFileWrite done = co_await std::move(writing);
        if (done.setAside)
            _quarantinePending = false;
        ok = done.written;
    }
    co_return snapshotOutcome(ok, holdsNewSend);
}

OutboxSnapshot OutboxCore::snapshotOutcome(bool written, bool holdsNewSend)
{
    if (!written) {
        snapshotFailed(holdsNewSend);
        return OutboxSnapshot::failed;
    }
    _unreadable = false;
    snapshotWritten();
    return OutboxSnapshot::written;
}

void OutboxCore::snapshotFailed(bool holdsNewSend)
{
    outboxLogIgnored("writing the queue", QStringLiteral("the snapshot did not reach the disk"));
    const bool firstMiss = !_snapshotOwed;
    _snapshotOwed = true;
    // A full disk gives no signal when space returns: try again on a timer.
    if (!_rewrite.isActive()) {
        const std::weak_ptr<OutboxCore> weak = shared_from_this();
        _rewrite = Scheduler::instance().singleShot(kOutboxRewriteMs, [weak] {
            const auto core = weak.lock();
            if (core && core->_snapshotOwed && !core->_released)
                spawn([](std::shared_ptr<OutboxCore> owner) -> QCoro::Task<void> {
                    (void)co_await owner->persist();
                }(core), "outbox rewrite");
        });
    }
    if ((firstMiss || holdsNewSend) && _callbacks.onUnsaved)
        _callbacks.onUnsaved(true);
}

void OutboxCore::snapshotWritten()
{
    _rewrite.cancel();
    _rewrite = TimerHandle();
    if (!std::exchange(_snapshotOwed, false))
        return;
    if (_callbacks.onUnsaved)
        _callbacks.onUnsaved(false);
}

QCoro::Task<bool> OutboxCore::persist(bool holdsNewSend)
{
    auto self = shared_from_this();
    // A burst of changes shares the snapshot that has not begun yet, so a send
    // never waits behind one write per message queued before it.
    if (const std::shared_ptr<OutboxQueuedSnapshot> queued = _queuedSnapshot) {
        queued->holdsNewSend = queued->holdsNewSend || holdsNewSend;
        co_return co_await queued->done.task();
    }
    auto queued = std::make_shared<OutboxQueuedSnapshot>();
    queued->holdsNewSend = holdsNewSend;
    _queuedSnapshot = queued;
    std::function<QCoro::Task<bool>()> write = [self, queued]() -> QCoro::Task<bool> {
        // A second write in one event-loop turn is a burst: the rest of the
        // turn's changes join it before it reads the entries.
        if (self->_wroteThisTurn)
            co_await outboxNextTurn();
        // From here on a change needs a write of its own.
        if (self->_queuedSnapshot == queued)
            self->_queuedSnapshot.reset();
        const OutboxSnapshot result = co_await self->writeSnapshotOffThread(queued->holdsNewSend);
        if (result != OutboxSnapshot::skipped && !std::exchange(self->_wroteThisTurn, true)) {
            const std::weak_ptr<OutboxCore> weak = self;
            postToCurrentThread([weak] {
                if (const auto core = weak.lock())
                    core->_wroteThisTurn = false;
            });
        }
        co_return result != OutboxSnapshot::skipped;
    };
    bool ran = false;
    try {
        ran = co_await outboxOnFile(*_shared, key(), std::move(write));
    } catch (...) {
        if (_queuedSnapshot == queued)
            _queuedSnapshot.reset();
        queued->done.fail(std::current_exception());
        throw;
    }
    queued->done.complete(ran);
    co_return ran;
}

QCoro::Task<void> OutboxCore::saveRemoval(QString id)
{
    auto self = shared_from_this();
    if (co_await persist())
        co_return;
    const OutboxAccountKey account = key();
    std::function<QCoro::Task<OutboxEdit>()> removeRows = [shared = _shared, account, id]() -> QCoro::Task<OutboxEdit> {
        const auto file = outboxFileOf(account);
        if (!file || shared->forgotten.count(account))
            co_return OutboxEdit::failed;
        auto work = [id](std::vector<Json> rows) -> std::optional<std::vector<Json>> {
            const auto before = rows.size();
            std::erase_if(rows, [&](const Json& row) { return outboxRowId(row) == id; });
            if (rows.size() == before)
                return std::nullopt;
            return rows;
        };
        co_return outboxEditRows(*file, std::move(work));
    };
    const OutboxEdit edit = co_await outboxOnFile(*_shared, account, std::move(removeRows));
    if (edit == OutboxEdit::failed || edit == OutboxEdit::unknown)
        outboxLogIgnored("saving a removal", QStringLiteral("the row edit failed"));
}

QCoro::Task<void> OutboxCore::enqueue(ChatMessage message)
{
    auto self = shared_from_this();
    const qint64 ticket = ++_shared->ticket;
    const bool endedAtCall = _ended;
    const QString id = message.id;
    std::function<QCoro::Task<void>()> job = [self, message = std::move(message), ticket, endedAtCall]() {
        return self->enqueueInTurn(message, ticket, endedAtCall);
    };
    co_await outboxInTurn(*_shared, id, std::move(job));
}

QCoro::Task<void> OutboxCore::enqueueInTurn(ChatMessage message, qint64 ticket, bool endedAtCall)
{
    auto self = shared_from_this();
    co_await ready();
    OutboxShared& shared = *_shared;
    if (!_ended) {
        shared.gone.remove(message.id);
        OutboxEntry entry;
        entry.id = message.id;
        entry.message = message;
        _entries.push_back(entry);
        if (co_await persist(true)) {
            if (_snapshotOwed) {
                // Only in memory, a kill would lose it while it showed as waiting: it is not
                // queued at all, and its text goes back to the person who typed it.
                std::erase_if(_entries, [&](const OutboxEntry& e) { return e.id == entry.id; });
                throw OutboxUnsavedException();
            }
            armWatchdog();
            co_return;
        }
        // Released or forgotten meanwhile: the row goes straight into the file.
        for (auto it = _entries.rbegin(); it != _entries.rend(); ++it) {
            if (it->id == entry.id) {
                _entries.erase(std::next(it).base());
                break;
            }
        }
        if (!_ended) {
            const OutboxAccountKey account = key();
            std::function<QCoro::Task<OutboxEdit>()> addRow = [shared = _shared, account,
                                                               entry]() -> QCoro::Task<OutboxEdit> {
                if (shared->forgotten.count(account))
                    co_return OutboxEdit::failed;
                const auto file = outboxFileOf(account);
                if (!file)
                    co_return OutboxEdit::failed;
                const OutboxEdit edit = outboxEditRows(*file, [&](std::vector<Json> rows) -> std::optional<std::vector<Json>> {
                    if (std::any_of(rows.begin(), rows.end(), [&](const Json& r) { return outboxRowId(r) == entry.id; }))
                        return std::nullopt;
                    rows.push_back(entry.toJson());
                    return rows;
                });
                if (edit == OutboxEdit::written)
                    outboxHandOver(*shared, account, entry);
                co_return edit;
            };
            const OutboxEdit added = co_await outboxOnFile(shared, account, std::move(addRow));
            if (added != OutboxEdit::written && added != OutboxEdit::unchanged)
                throw OutboxEndedException();
            co_return;
        }
    } else if (endedAtCall) {
        throw OutboxEndedException();
    }
    // Cleared while this call waited for its turn: the text is kept for its author.
    const KeepResult kept = co_await outboxKeepLateFor(_shared, key(), message, ticket, false);
    if (kept != KeepResult::saved && kept != KeepResult::alreadySent)
        throw OutboxEndedException();
}

QCoro::Task<void> OutboxCore::restoreAndDrain()
{
    auto self = shared_from_this();
    co_await ready();
    if (liveCount() > 0)
        co_await drain();
}

void OutboxCore::release()
{
    OutboxShared& shared = *_shared;
    if (!_released) {
        _released = true;
        ++shared.releaseEpoch;
    }
    const auto it = shared.inUse.find(key());
    if (it != shared.inUse.end() && it->second.lock().get() == this)
        shared.inUse.erase(it);
    _watchdog.cancel();
    _rewrite.cancel();
    _callbacks = {};
}

QCoro::Task<void> OutboxCore::clearForUser()
{
    auto self = shared_from_this();
    release();
    if (!_ended) {
        _ended = true;
        std::vector<OutboxEntry> memory = std::move(_entries);
        _entries.clear();
        spawn(runClearing(std::move(memory)), "outbox sign-out clearing");
    }
    auto& removals = _shared->removals;
    if (const auto it = removals.find(key()); it != removals.end()) {
        std::erase_if(it->second, [&](const OutboxSignal& s) {
            return std::find(_ownRemovals.begin(), _ownRemovals.end(), s) != _ownRemovals.end();
        });
        if (it->second.empty())
            removals.erase(it);
    }
    co_await _endedDone.task();
}

QCoro::Task<void> OutboxCore::runClearing(std::vector<OutboxEntry> memory)
{
    auto self = shared_from_this();
    const OutboxAccountKey account = key();
    std::function<QCoro::Task<void>()> clear = [shared = _shared, account,
                                                memory = std::move(memory)]() -> QCoro::Task<void> {
        outboxClearAccountFiles(*shared, account, memory);
        co_return;
    };
    co_await outboxOnFile(*_shared, account, std::move(clear));
    _endedDone.complete();
}

void outboxClearAccountFiles(const OutboxShared& shared, const OutboxAccountKey& key,
                             const std::vector<OutboxEntry>& memory)
{
    const auto file = outboxFileOf(key);
    if (!file)
        return;
    std::vector<Json> keep;
    if (!shared.forgotten.count(key)) {
        std::vector<Json> rows;
        try {
            rows = outboxReadNewest(*file).rows;
        } catch (...) {
            outboxLogIgnored("reading late text to keep", std::current_exception());
        }
        // What this instance holds is newer than what reached the file.
        for (const OutboxEntry& entry : memory) {
            const auto same = std::find_if(rows.begin(), rows.end(),
                                           [&](const Json& row) { return outboxRowId(row) == entry.id; });
            if (same == rows.end())
                rows.push_back(entry.toJson());
            else
                *same = entry.toJson();
        }
        const Instant now = Clock::instance().now();
        const Instant until = now.plusMicros(kOutboxKeepMicros);
        for (const Json& row : rows) {
            const QString id = outboxRowId(row);
            if (shared.landed.contains(id) || shared.isBlocked(id) || shared.deleteAskedAfter(id, std::nullopt))
                continue;
            if (const auto lateUntil = outboxLateUntilOf(row)) {
                if (*lateUntil > now)
                    keep.push_back(row);
                continue;
            }
            // Text never sent is not lost at sign-out: it waits for its author.
            try {
                OutboxEntry entry = OutboxEntry::fromJson(row);
                if (entry.isLive() && isKeepableFor(entry.message, key.userId)) {
                    entry.lateUntil = until;
                    keep.push_back(entry.toJson());
                }
            } catch (const std::exception&) {
                // A row that does not read is not kept.
            }
        }
    }
    outboxRemoveIfExists(file->staging());
    outboxRemoveIfExists(file->corrupt());
    if (!keep.empty()) {
        if (outboxWriteRows(*file, keep))
            return;
        outboxLogIgnored("writing back late text", QStringLiteral("the write failed"));
    }
    outboxRemoveIfExists(file->path);
    outboxRemoveIfExists(file->staging());
}

} // namespace detail

using detail::OutboxAccountKey;
using detail::OutboxCore;
using detail::OutboxShared;

OutboxRegistry::OutboxRegistry(std::optional<QString> baseDir, DropCopies dropCopies)
    : _shared(std::make_shared<OutboxShared>())
{
    _shared->baseDir = std::move(baseDir);
    _shared->defaultDropCopies = std::move(dropCopies);
}

// Work still chained holds the shared part; it ends on its own.
OutboxRegistry::~OutboxRegistry() = default;

const std::optional<QString>& OutboxRegistry::baseDir() const
{
    return _shared->baseDir;
}

OptimisticOutbox::OptimisticOutbox(OutboxRegistry& registry, QString userId, std::shared_ptr<IMessageSource> source)
    : _core(std::make_shared<OutboxCore>(registry._shared, std::move(userId), std::move(source)))
{
    _core->_shared->inUse[_core->key()] = _core;
}

OptimisticOutbox::~OptimisticOutbox()
{
    _core->release();
}

const QString& OptimisticOutbox::userId() const
{
    return _core->_userId;
}

void OptimisticOutbox::setCallbacks(OutboxCallbacks callbacks)
{
    if (!_core->_released)
        _core->_callbacks = std::move(callbacks);
}

QCoro::Task<void> OptimisticOutbox::enqueue(ChatMessage message)
{
    return _core->enqueue(std::move(message));
}

int OptimisticOutbox::length() const
{
    return _core->liveCount();
}

bool OptimisticOutbox::isUnsaved() const
{
    return _core->_snapshotOwed;
}

QList<ChatMessage> OptimisticOutbox::failed() const
{
    QList<ChatMessage> list;
    for (const auto& entry : _core->_entries) {
        if (entry.failed)
            list.append(entry.message);
    }
    return list;
}

QList<ChatMessage> OptimisticOutbox::kept() const
{
    QList<ChatMessage> list;
    for (const auto& entry : _core->_entries) {
        if (!entry.lateUntil)
            continue;
        ChatMessage::Changes failed;
        failed.status = MessageStatus::failed;
        list.append(entry.failed ? entry.message.copyWith(failed) : entry.message);
    }
    return list;
}

QCoro::Task<void> OptimisticOutbox::restoreAndDrain()
{
    return _core->restoreAndDrain();
}

void OptimisticOutbox::release()
{
    _core->release();
}

bool OptimisticOutbox::isReleased() const
{
    return _core->_released;
}

QCoro::Task<void> OptimisticOutbox::clearForUser()
{
    return _core->clearForUser();
}

QCoro::Task<void> OptimisticOutbox::drain()
{
    return _core->drain();
}

QCoro::Task<void> OptimisticOutbox::attempted(QString id)
{
    return _core->attempted(std::move(id));
}

QCoro::Task<void> OptimisticOutbox::remove(QString id)
{
    return _core->remove(std::move(id));
}

QCoro::Task<bool> OptimisticOutbox::cancel(QString id)
{
    return _core->cancel(std::move(id));
}

QCoro::Task<void> OptimisticOutbox::retry(QString id)
{
    return _core->retry(std::move(id));
}

bool OutboxRegistry::hasLanded(const QString& id) const
{
    return _shared->landed.contains(id);
}

qint64 OutboxRegistry::releaseEpoch() const
{
    return _shared->releaseEpoch;
}

std::optional<QString> OutboxRegistry::queueFilePath(const QString& userId) const
{
    const auto file = detail::outboxFileOf(_shared->keyOf(userId));
    return file ? std::optional<QString>(file->path) : std::nullopt;
}

void OutboxRegistry::setDropCopies(DropCopies drop)
{
    _shared->dropCopies = std::move(drop);
}

qint64 OutboxRegistry::snapshotWrites() const
{
    return _shared->snapshotWrites;
}

QCoro::Task<void> OutboxRegistry::forgetAccount(QString userId, std::optional<QString> baseDirOverride)
{
    const std::shared_ptr<OutboxShared> shared = _shared;
    const OutboxAccountKey account{baseDirOverride ? std::move(baseDirOverride) : shared->baseDir, std::move(userId)};
    shared->forgotten.insert(account);
    std::function<QCoro::Task<bool>()> removeFiles = [account]() -> QCoro::Task<bool> {
        const auto file = detail::outboxFileOf(account);
        if (!file) {
            detail::outboxLogIgnored("finding a forgotten account's file", QStringLiteral("no file name"));
            co_return false;
        }
        bool all = true;
        for (const QString& path : {file->path, file->staging(), file->corrupt()})
            all = detail::outboxRemoveIfExists(path) && all;
        co_return all;
    };
    const bool deleted = co_await detail::outboxOnFile(*shared, account, std::move(removeFiles));
    if (!deleted)
        throw std::runtime_error("The send queue could not be deleted");
}

QCoro::Task<void> OutboxRegistry::deleteExpired()
{
    const std::shared_ptr<OutboxShared> shared = _shared;
    const QString base = shared->baseDir ? *shared->baseDir
                                         : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QDir folder(base + QLatin1String("/chat_outbox_v2"));
    if (base.isEmpty() || !folder.exists())
        co_return;
    static const QRegularExpression pattern(QStringLiteral("^outbox_(.+)\\.json$"));
    std::vector<QCoro::Task<detail::OutboxEdit>> edits;
    for (const QString& name : folder.entryList(QDir::Files)) {
        const auto match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const OutboxAccountKey account = shared->keyOf(match.captured(1));
        edits.push_back(detail::outboxOnFile(*shared, account, [account]() -> QCoro::Task<detail::OutboxEdit> {
            const auto file = detail::outboxFileOf(account);
            if (!file)
                co_return detail::OutboxEdit::failed;
            const Instant now = Clock::instance().now();
            auto job = [now](std::vector<Json> rows) -> std::optional<std::vector<Json>> {
                if (std::none_of(rows.begin(), rows.end(), [&](const Json& r) { return outboxRowHasExpired(r, now); }))
                    return std::nullopt;
                std::erase_if(rows, [&](const Json& r) { return outboxRowHasExpired(r, now); });
                return rows;
            };
            co_return detail::outboxEditRows(*file, std::move(job));
        }));
    }
    for (auto& edit : edits)
        co_await std::move(edit);
}

QCoro::Task<void> OutboxRegistry::clearAccountForSignOut(QString userId)
{
    const std::shared_ptr<OutboxShared> shared = _shared;
    const OutboxAccountKey account = shared->keyOf(userId);
    if (auto core = detail::outboxInUse(*shared, account)) {
        co_await core->clearForUser();
        co_return;
    }
    std::function<QCoro::Task<void>()> clear = [shared, account]() -> QCoro::Task<void> {
        detail::outboxClearAccountFiles(*shared, account, {});
        co_return;
    };
    co_await detail::outboxOnFile(*shared, account, std::move(clear));
}

void OutboxRegistry::releaseAccount(const QString& userId)
{
    if (auto core = detail::outboxInUse(*_shared, _shared->keyOf(userId)))
        core->release();
}

} // namespace tolvik
