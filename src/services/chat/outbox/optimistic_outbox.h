#pragma once

#include "models/chat/messages/chat_message.h"
#include "services/chat/outbox/outbox_error_kind.h"
#include "services/chat/send_permit.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class IMessageSource;

namespace detail {
class OutboxCore;
struct OutboxShared;
}

// The account's outbox was cleared at sign-out; nothing more is queued in it.
class OutboxEndedException : public std::exception
{
public:
    const char* what() const noexcept override { return "OutboxEndedException: this account is signed out here"; }
};

// The queue could not write the message to the disk (full, say): it was not queued, so it is
// neither sent nor shown as waiting; the caller gives the text back to whoever typed it.
class OutboxUnsavedException : public std::exception
{
public:
    const char* what() const noexcept override { return "OutboxUnsavedException: the queue could not be written"; }
};

// What became of a text kept for its author.
enum class KeepResult {
    saved,       // in the author's file (or already there as a kept row)
    alreadySent, // the backend already holds it
    deleted,     // a delete request came first, or the account was forgotten
    failed,      // not keepable, or could not be written
};

// A send made outside the queue: its result, or what keeping it instead gave.
template<typename T>
struct DirectSend
{
    std::optional<T> result;
    std::optional<KeepResult> keepResult;
};

// How the chat state learns what became of each entry. Any may be empty.
struct OutboxCallbacks
{
    std::function<void(const ChatMessage& sent)> onSent;
    std::function<void(const ChatMessage& message, std::exception_ptr error)> onFailed;
    std::function<void(std::optional<qint64> retryAfterMs)> onRetryNeeded;
    std::function<void(const QList<ChatMessage>& kept)> onKept;
    // True when the queue stopped reaching the disk (what waits is then only in
    // memory and lost if the app ends), false once it is written again.
    std::function<void(bool unsaved)> onUnsaved;
};

// What the outboxes of one account session share: the marks of messages landed, withdrawn or
// being deleted, the per-message and per-file turns, the release epoch, and the outbox open for
// each user. An account session owns one, so two sessions never see each other's queues or
// marks; the process keeps one for the callers that do not reach a session yet.
class OutboxRegistry
{
public:
    // How the sync engine's cached copies of a message are dropped (marked sent when it landed,
    // else deleted).
    using DropCopies = std::function<QCoro::Task<void>(QString id, bool landed)>;

    // `baseDir` holds the "chat_outbox_v2" folder (none: the app data folder); `dropCopies` reaches
    // the account's chat database (none: copies are left alone).
    explicit OutboxRegistry(std::optional<QString> baseDir = std::nullopt, DropCopies dropCopies = {});
    ~OutboxRegistry();
    OutboxRegistry(const OutboxRegistry&) = delete;
    OutboxRegistry& operator=(const OutboxRegistry&) = delete;

    const std::optional<QString>& baseDir() const;
    bool hasLanded(const QString& id) const;
    // Raised by each first release; sync passes compare it to stop old work.
    qint64 releaseEpoch() const;
    // Keeps a text under its sender's account, bound or not.
    [[nodiscard]] QCoro::Task<KeepResult> keepForAuthor(ChatMessage message);
    // Sends a text outside the queue, or keeps it for its author when `keepInstead` says so
    // before the send or after a failed one.
    template<typename T>
    [[nodiscard]] QCoro::Task<DirectSend<T>> sendDirect(ChatMessage message, std::function<bool()> keepInstead,
                                                        std::function<QCoro::Task<T>()> send);
    // A sync-engine resend of a cached row, bound to the release epoch its pass began in.
    template<typename T>
    [[nodiscard]] QCoro::Task<T> sendCopy(QString id, std::optional<QString> ownerUserId, qint64 epoch,
                                          std::function<QCoro::Task<bool>()> stillWanted,
                                          std::function<QCoro::Task<T>(SendPermit)> send);
    // Sync work for one message in that message's turn; nothing for a withdrawn id.
    [[nodiscard]] QCoro::Task<void> queueCopy(QString id, std::function<QCoro::Task<void>()> work);
    // The same, but nothing at all while the message's turn is busy.
    [[nodiscard]] QCoro::Task<void> copyInDrain(QString id, std::function<QCoro::Task<void>()> work);
    // Deletes a deleted account's files for good; nothing is written for it again.
    [[nodiscard]] QCoro::Task<void> forgetAccount(QString userId, std::optional<QString> baseDirOverride = std::nullopt);
    // The start-up sweep of kept text past its 30 days, in every account's file.
    [[nodiscard]] QCoro::Task<void> deleteExpired();
    // Sign-out of `userId`: the bound outbox (else the file alone) is cleared as by clearForUser.
    [[nodiscard]] QCoro::Task<void> clearAccountForSignOut(QString userId);
    // Account switch: the bound outbox is released, its file left as it is.
    void releaseAccount(const QString& userId);
    // The account's queue file (none for a user id that cannot name a file).
    std::optional<QString> queueFilePath(const QString& userId) const;
    // Replaces how copies are dropped (empty: back to the one given at construction).
    void setDropCopies(DropCopies drop);
    // Whole-queue writes begun so far (a burst of changes shares one).
    qint64 snapshotWrites() const;

private:
    friend class OptimisticOutbox;
    [[nodiscard]] QCoro::Task<std::optional<KeepResult>>
    sendDirectErased(ChatMessage message, std::function<bool()> keepInstead, std::function<QCoro::Task<void>()> send);
    [[nodiscard]] QCoro::Task<void> sendCopyErased(QString id, std::optional<QString> ownerUserId, qint64 epoch,
                                                   std::function<QCoro::Task<bool>()> stillWanted,
                                                   std::function<QCoro::Task<void>(SendPermit)> send);

    std::shared_ptr<detail::OutboxShared> _shared;
};

// The durable per-account queue of messages already shown in their rooms but
// not yet accepted by the backend: one JSON file per account under
// "chat_outbox_v2", sent one drain at a time through the message source.
// Destroying the outbox releases it; work in flight finishes on its own.
class OptimisticOutbox
{
public:
    // `source` (required): the account's wire sender.
    OptimisticOutbox(OutboxRegistry& registry, QString userId, std::shared_ptr<IMessageSource> source);
    ~OptimisticOutbox();
    OptimisticOutbox(const OptimisticOutbox&) = delete;
    OptimisticOutbox& operator=(const OptimisticOutbox&) = delete;

    const QString& userId() const;
    // Release clears them.
    void setCallbacks(OutboxCallbacks callbacks);

    // Completes once the message is queued on disk. Fails with OutboxEndedException (signed
    // out), or with OutboxUnsavedException when the queue could not be written: the message was
    // not queued, and onUnsaved(true) has been called by then.
    [[nodiscard]] QCoro::Task<void> enqueue(ChatMessage message);
    // Live (not failed) entries.
    int length() const;
    QList<ChatMessage> failed() const;
    // The entries are only in memory: the last write of the queue failed.
    bool isUnsaved() const;
    // Kept entries; a failed one as a copy with status failed.
    QList<ChatMessage> kept() const;
    // Loads the queue and drains it when it holds a live entry.
    [[nodiscard]] QCoro::Task<void> restoreAndDrain();
    // Ends this instance; its files stay as they are.
    void release();
    bool isReleased() const;
    // Sign-out: releases, turns live plain text of this account into kept rows
    // and empties the files of everything else. The same result on every call.
    [[nodiscard]] QCoro::Task<void> clearForUser();

    // One drain at a time; a second call returns at once.
    [[nodiscard]] QCoro::Task<void> drain();
    // Completes when the running drain has dealt with the live entry of `id`.
    [[nodiscard]] QCoro::Task<void> attempted(QString id);

    [[nodiscard]] QCoro::Task<KeepResult> keep(ChatMessage message);
    // Discards an entry. Fails with OutboxEndedException when released,
    // OutboxUnreadableException when the file could not be read.
    [[nodiscard]] QCoro::Task<void> remove(QString id);
    // True when the message was taken back before it reached the backend.
    [[nodiscard]] QCoro::Task<bool> cancel(QString id);
    // Makes a failed entry live again; the caller drains afterwards.
    [[nodiscard]] QCoro::Task<void> retry(QString id);

    static OutboxErrorKind classify(const std::exception_ptr& error) { return classifyOutboxError(error); }

private:
    std::shared_ptr<detail::OutboxCore> _core;
};

template<typename T>
QCoro::Task<DirectSend<T>> OutboxRegistry::sendDirect(ChatMessage message, std::function<bool()> keepInstead,
                                                      std::function<QCoro::Task<T>()> send)
{
    auto value = std::make_shared<std::optional<T>>();
    std::function<QCoro::Task<void>()> erased = [send = std::move(send), value]() -> QCoro::Task<void> {
        value->emplace(co_await send());
    };
    DirectSend<T> outcome;
    outcome.keepResult = co_await sendDirectErased(std::move(message), std::move(keepInstead), std::move(erased));
    if (!outcome.keepResult)
        outcome.result = std::move(*value);
    co_return outcome;
}

template<typename T>
QCoro::Task<T> OutboxRegistry::sendCopy(QString id, std::optional<QString> ownerUserId, qint64 epoch,
                                        std::function<QCoro::Task<bool>()> stillWanted,
                                        std::function<QCoro::Task<T>(SendPermit)> send)
{
    auto value = std::make_shared<std::optional<T>>();
    std::function<QCoro::Task<void>(SendPermit)> erased = [send = std::move(send),
                                                           value](SendPermit permit) -> QCoro::Task<void> {
        value->emplace(co_await send(std::move(permit)));
    };
    co_await sendCopyErased(std::move(id), std::move(ownerUserId), epoch, std::move(stillWanted), std::move(erased));
    co_return std::move(**value);
}

} // namespace tolvik
