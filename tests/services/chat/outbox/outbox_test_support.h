#pragma once

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"

#include "models/chat/messages/chat_message.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/sync/i_message_source.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik::test {

// A message source whose answers the test scripts per id: a queue of failures
// (each used once), an optional gate that holds a send until opened, and a
// log of what was sent. Unscripted sends succeed with the next sequence.
class FakeMessageSource final : public IMessageSource
{
public:
    QStringList sentIds;     // every send that reached the source, in order
    QList<qint64> attempts;  // the retry count each send carried
    QHash<QString, std::deque<std::exception_ptr>> failures;
    qint64 nextSeq = 100;
    // When set, a send waits for it before answering.
    std::optional<Completer<void>> gate;
    std::function<void(const ChatMessage&)> onSendStarted;

    void failOnce(const QString& id, std::exception_ptr error) { failures[id].push_back(std::move(error)); }

    QCoro::Task<ChatMessage> send(ChatMessage message, SendPermit permit) override
    {
        if (permit.maySend && !permit.maySend())
            throw SendWithheldException();
        sentIds.append(message.id);
        attempts.append(message.retryCount);
        if (onSendStarted)
            onSendStarted(message);
        if (gate) {
            const Completer<void> held = *gate;
            co_await held.task();
        }
        auto& queue = failures[message.id];
        if (!queue.empty()) {
            const std::exception_ptr error = queue.front();
            queue.pop_front();
            std::rethrow_exception(error);
        }
        ChatMessage::Changes sent;
        sent.status = MessageStatus::sent;
        sent.serverSeqId = nextSeq++;
        co_return message.copyWith(sent);
    }
    QCoro::Task<QList<ChatMessage>> fetchRange(QString, qint64, qint64, std::optional<QString>) override
    {
        co_return QList<ChatMessage>{};
    }
    QCoro::Task<QList<ChatMessage>> fetchPage(QString, std::optional<QString>, int) override
    {
        co_return QList<ChatMessage>{};
    }
};

inline ChatMessage outboxText(const QString& id, const QString& sender, Instant createdAt,
                              const QString& room = QStringLiteral("room-1"))
{
    ChatMessage m;
    m.id = id;
    m.roomId = room;
    m.content = QStringLiteral("text of ") + id;
    m.senderId = sender;
    m.senderName = QStringLiteral("Sender ") + sender;
    m.createdAt = createdAt;
    m.status = MessageStatus::pending;
    m.isOptimistic = true;
    return m;
}

// Plays the chat state's part: binds an outbox, answers its four callbacks,
// and schedules the retry drain the way the chat state does (the retry-after
// when given, else 2 s doubled per scheduling up to 60 s, plus jitter).
class OutboxChatStateHarness
{
public:
    explicit OutboxChatStateHarness(OutboxRegistry& registry) : _registry(&registry) {}

    QList<ChatMessage> sent;
    QList<std::pair<ChatMessage, std::exception_ptr>> failed;
    QList<std::optional<qint64>> retryRequests;
    QList<QList<ChatMessage>> kept;
    QList<bool> unsaved; // every onUnsaved, in order
    std::optional<qint64> lastRetryDelayMs;
    std::function<void(const ChatMessage&)> afterSent; // lets a test script what comes next

    OptimisticOutbox& bind(const QString& userId, std::shared_ptr<IMessageSource> source)
    {
        if (_outbox)
            _outbox->release();
        _retry.cancel();
        _count = 0;
        _outbox = std::make_unique<OptimisticOutbox>(*_registry, userId, std::move(source));
        OutboxCallbacks callbacks;
        callbacks.onSent = [this](const ChatMessage& m) {
            sent.append(m);
            if (afterSent)
                afterSent(m);
        };
        callbacks.onFailed = [this](const ChatMessage& m, std::exception_ptr e) { failed.append({m, e}); };
        callbacks.onRetryNeeded = [this](std::optional<qint64> after) { scheduleRetry(after); };
        callbacks.onKept = [this](const QList<ChatMessage>& messages) {
            kept.append(messages);
            spawn(_outbox->drain(), "drain after kept text");
        };
        callbacks.onUnsaved = [this](bool value) { unsaved.append(value); };
        _outbox->setCallbacks(std::move(callbacks));
        return *_outbox;
    }
    OptimisticOutbox& outbox() { return *_outbox; }
    void unbind() { _outbox.reset(); }
    QStringList sentIds() const
    {
        QStringList ids;
        for (const ChatMessage& m : sent)
            ids.append(m.id);
        return ids;
    }

private:
    void scheduleRetry(std::optional<qint64> after)
    {
        retryRequests.append(after);
        if (!_outbox || _outbox->length() == 0 || _retry.isActive())
            return;
        const qint64 base = after ? *after : std::min<qint64>(qint64(2000) << _count, 60000);
        const qint64 delay = base + QRandomGenerator::global()->bounded(1000);
        _count = std::min(_count + 1, 20);
        lastRetryDelayMs = delay;
        _retry = Scheduler::instance().singleShot(delay, [this] {
            if (_outbox)
                spawn(_outbox->drain(), "retry drain");
        });
    }

    OutboxRegistry* _registry;
    std::unique_ptr<OptimisticOutbox> _outbox;
    TimerHandle _retry;
    int _count = 0;
};

// Fresh outbox folders and an account's registry of queues and marks for each test, a fake
// clock, and a record of the sync copies the outbox asked to drop.
class OutboxTest : public ::testing::Test
{
protected:
    FakeClock clock;
    RecordingAnalytics analytics;
    QStringList droppedCopies;
    // Queues under the app data folder, as the app's account keeps them; made before a fixture's
    // members that bind outboxes in it.
    std::unique_ptr<OutboxRegistry> outboxes =
        std::make_unique<OutboxRegistry>(std::nullopt, [this](QString id, bool landed) -> QCoro::Task<void> {
            droppedCopies.append(id + (landed ? QStringLiteral(":sent") : QStringLiteral(":deleted")));
            co_return;
        });

    void SetUp() override { QDir(outboxFolder()).removeRecursively(); }

    static QString outboxFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/chat_outbox_v2");
    }
    QString fileOf(const QString& user) const { return *outboxes->queueFilePath(user); }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    Json rowsOf(const QString& user) const
    {
        const auto json = parseJson(QByteArrayView(readFile(fileOf(user))));
        return json ? *json : Json();
    }
    QStringList idsInFile(const QString& user) const
    {
        QStringList ids;
        const Json rows = rowsOf(user);
        if (rows.is_array()) {
            for (const Json& row : rows)
                ids.append(row.value("id", Json("")).get<QString>());
        }
        return ids;
    }
    ChatMessage text(const QString& id, const QString& sender, qint64 ageMs = 0)
    {
        return outboxText(id, sender, clock.now().plusMillis(-ageMs));
    }
};

} // namespace tolvik::test
