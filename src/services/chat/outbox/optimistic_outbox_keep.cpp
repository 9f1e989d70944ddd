#include "services/chat/outbox/outbox_core.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <algorithm>

namespace tolvik::detail {

qsizetype outboxSlotFor(const std::vector<std::optional<Instant>>& times, const std::vector<bool>& fixed,
                        Instant createdAt)
{
    for (size_t i = 0; i < times.size(); ++i) {
        if (i < fixed.size() && fixed[i])
            continue;
        if (times[i] && *times[i] > createdAt)
            return qsizetype(i);
    }
    return qsizetype(times.size());
}

void OutboxCore::insertBySlot(OutboxEntry entry)
{
    std::vector<std::optional<Instant>> times;
    std::vector<bool> fixed;
    for (const OutboxEntry& e : _entries) {
        times.push_back(e.message.createdAt);
        fixed.push_back(_shared->hasAttempt(e.id));
    }
    const qsizetype slot = outboxSlotFor(times, fixed, entry.message.createdAt);
    _entries.insert(_entries.begin() + slot, std::move(entry));
}

void OutboxCore::announceKept(const std::vector<OutboxEntry>& entries)
{
    QList<ChatMessage> messages;
    for (const OutboxEntry& entry : entries) {
        ChatMessage::Changes failed;
        failed.status = MessageStatus::failed;
        messages.append(entry.failed ? entry.message.copyWith(failed) : entry.message);
    }
    const auto onKept = _callbacks.onKept;
    if (messages.isEmpty() || !onKept)
        return;
    try {
        onKept(messages);
    } catch (...) {
        outboxLogIgnored("announcing kept text", std::current_exception());
    }
}

void outboxHandOver(OutboxShared& shared, const OutboxAccountKey& key, const OutboxEntry& entry)
{
    const auto core = outboxInUse(shared, key);
    if (!core || core->_released || !core->_loaded || core->hasEntry(entry.id))
        return;
    core->insertBySlot(entry);
    core->armWatchdog();
    if (entry.lateUntil)
        core->announceKept({entry});
}

namespace {

void outboxMarkLateInUse(const OutboxShared& shared, const OutboxAccountKey& key, const QString& id,
                         Instant lateUntil)
{
    const auto core = outboxInUse(shared, key);
    if (!core || core->_released || !core->_loaded)
        return;
    for (OutboxEntry& entry : core->_entries) {
        if (entry.id == id && !entry.lateUntil)
            entry.lateUntil = lateUntil;
    }
}

std::optional<Instant> outboxKeepRowTime(const Json& row)
{
    const Json* message = JsonRead::object(row, "message");
    if (!message)
        return std::nullopt;
    const auto text = JsonRead::text(*message, "created_at");
    return text ? parseIsoLenient(*text) : std::nullopt;
}

} // namespace

QCoro::Task<KeepResult> outboxKeepLateFor(OutboxSharedPtr held, OutboxAccountKey key, ChatMessage message,
                                          qint64 ticket, bool fromDirect)
{
    OutboxShared& shared = *held;
    const QString id = message.id;
    if (shared.landed.contains(id))
        co_return KeepResult::alreadySent;
    if (!isKeepableFor(message, key.userId))
        co_return KeepResult::failed;
    const std::function<bool()> deletedNow = [marks = held.get(), key, id, ticket, fromDirect] {
        const OutboxShared& s = *marks;
        return s.forgotten.count(key) > 0 || s.deleteAskedAfter(id, fromDirect ? std::nullopt : std::optional(ticket))
               || (fromDirect && s.isBlocked(id));
    };
    if (deletedNow())
        co_return KeepResult::deleted;
    if (!fromDirect)
        shared.gone.remove(id);

    OutboxEntry kept;
    kept.id = id;
    kept.message = message;
    kept.lateUntil = Clock::instance().now().plusMicros(kOutboxKeepMicros);

    std::function<QCoro::Task<KeepResult>()> write = [held, key, kept, deletedNow]() -> QCoro::Task<KeepResult> {
        if (deletedNow())
            co_return KeepResult::deleted;
        const auto file = outboxFileOf(key);
        if (!file)
            co_return KeepResult::failed;
        bool alreadyQueued = false;
        const QString lateUntilText = formatWireTime(*kept.lateUntil);
        const OutboxEdit edit =
            outboxEditRows(*file, [&](std::vector<Json> rows) -> std::optional<std::vector<Json>> {
                const auto same = std::find_if(rows.begin(), rows.end(),
                                               [&](const Json& r) { return outboxRowId(r) == kept.id; });
                if (same == rows.end()) {
                    std::vector<std::optional<Instant>> times;
                    for (const Json& row : rows)
                        times.push_back(outboxKeepRowTime(row));
                    const qsizetype slot = outboxSlotFor(times, {}, kept.message.createdAt);
                    rows.insert(rows.begin() + slot, kept.toJson());
                    return rows;
                }
                if (outboxLateUntilOf(*same))
                    return std::nullopt;
                alreadyQueued = true;
                for (Json& row : rows) {
                    if (outboxRowId(row) != kept.id)
                        continue;
                    // Rebuilt in the row's key order, its other keys kept.
                    Json late = Json::object();
                    for (auto it = row.begin(); it != row.end(); ++it) {
                        if (it.key() == "message") {
                            late["late"] = true;
                            late["lateUntil"] = lateUntilText;
                        }
                        if (it.key() != "late" && it.key() != "lateUntil")
                            late[it.key()] = it.value();
                    }
                    row = std::move(late);
                }
                return rows;
            });
        if (edit == OutboxEdit::unchanged)
            co_return KeepResult::saved;
        if (edit != OutboxEdit::written)
            co_return KeepResult::failed;
        if (deletedNow()) {
            // A delete asked meanwhile wins: take the row back out.
            const OutboxEdit undo =
                outboxEditRows(*file, [&](std::vector<Json> rows) -> std::optional<std::vector<Json>> {
                    std::erase_if(rows, [&](const Json& r) {
                        return outboxRowId(r) == kept.id && JsonRead::text(r, "lateUntil") == lateUntilText;
                    });
                    return rows;
                });
            if (undo == OutboxEdit::written || undo == OutboxEdit::unchanged)
                co_return KeepResult::deleted;
            held->gone.insert(kept.id); // the row may remain: it must never be sent
            co_return KeepResult::failed;
        }
        if (alreadyQueued)
            outboxMarkLateInUse(*held, key, kept.id, *kept.lateUntil);
        else
            outboxHandOver(*held, key, kept);
        co_return KeepResult::saved;
    };
    const KeepResult result = co_await outboxOnFile(shared, key, std::move(write));
    if (result == KeepResult::saved) {
        try {
            co_await outboxDropCopies(held, id);
        } catch (...) {
            outboxLogIgnored("dropping sync copies of kept text", std::current_exception());
        }
    }
    co_return result;
}

} // namespace tolvik::detail

namespace tolvik {

QCoro::Task<KeepResult> OptimisticOutbox::keep(ChatMessage message)
{
    const detail::OutboxSharedPtr shared = _core->_shared;
    const detail::OutboxAccountKey account = _core->key();
    const qint64 ticket = ++shared->ticket;
    const QString id = message.id;
    std::function<QCoro::Task<KeepResult>()> job = [shared, account, message = std::move(message), ticket]() {
        return detail::outboxKeepLateFor(shared, account, message, ticket, false);
    };
    co_return co_await detail::outboxInTurn(*shared, id, std::move(job));
}

QCoro::Task<KeepResult> OutboxRegistry::keepForAuthor(ChatMessage message)
{
    const detail::OutboxSharedPtr shared = _shared;
    const detail::OutboxAccountKey account = shared->keyOf(message.senderId);
    const qint64 ticket = ++shared->ticket;
    const QString id = message.id;
    std::function<QCoro::Task<KeepResult>()> job = [shared, account, message = std::move(message), ticket]() {
        return detail::outboxKeepLateFor(shared, account, message, ticket, false);
    };
    co_return co_await detail::outboxInTurn(*shared, id, std::move(job));
}

QCoro::Task<std::optional<KeepResult>> OutboxRegistry::sendDirectErased(ChatMessage message,
                                                                        std::function<bool()> keepInstead,
                                                                        std::function<QCoro::Task<void>()> send)
{
    const detail::OutboxSharedPtr shared = _shared;
    auto outcome = std::make_shared<std::optional<KeepResult>>();
    const std::function<QCoro::Task<KeepResult>()> keepIt = [shared, message]() {
        const detail::OutboxAccountKey account = shared->keyOf(message.senderId);
        const qint64 ticket = ++shared->ticket;
        std::function<QCoro::Task<KeepResult>()> job = [shared, account, message, ticket]() {
            return detail::outboxKeepLateFor(shared, account, message, ticket, true);
        };
        return detail::outboxInTurn(*shared, message.id, std::move(job));
    };
    const QString id = message.id;
    std::function<QCoro::Task<void>()> attempt = [shared, id, keepInstead, send, keepIt,
                                                  outcome]() -> QCoro::Task<void> {
        if (keepInstead && keepInstead()) {
            *outcome = co_await keepIt();
            co_return;
        }
        std::exception_ptr failure;
        try {
            co_await detail::outboxLanding(shared, id, send);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            co_return;
        if (keepInstead && keepInstead()) {
            *outcome = co_await keepIt();
            co_return;
        }
        std::rethrow_exception(failure);
    };
    co_await detail::outboxTracked(shared, id, std::move(attempt));
    co_return *outcome;
}

} // namespace tolvik
