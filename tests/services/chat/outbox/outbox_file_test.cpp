#include "outbox_test_support.h"
#include "support/small_disk.h"

#include "services/chat/outbox/outbox_core.h"
#include "services/chat/outbox/outbox_entry.h"
#include "utils/time/iso_time.h"

#include <QDir>
#include <QFileInfo>

namespace tolvik::test {
namespace {

TEST(OutboxEntry, RowKeepsKeyOrderUnknownMessageKeysAndReadsBack)
{
    OutboxEntry entry;
    entry.id = QStringLiteral("local_1_1");
    entry.message = outboxText(entry.id, QStringLiteral("u1"), Instant::fromSeconds(1714557600));
    entry.message.mentions.append(MessageMention(QStringLiteral("u2"), QStringLiteral("bo"), 0, 3));
    entry.retryCount = 2;
    entry.lateUntil = Instant::fromSeconds(1717000000);
    entry.rawMessage = Json{{"future_key", "kept"}, {"content", "old"}};

    const Json row = entry.toJson();
    QStringList keys;
    for (auto it = row.begin(); it != row.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    EXPECT_EQ(keys, (QStringList{"id", "retryCount", "failed", "late", "lateUntil", "message"}));
    EXPECT_EQ(row["message"]["future_key"], "kept");
    EXPECT_EQ(row["message"]["content"], "text of local_1_1");
    EXPECT_EQ(row["message"]["is_edited"], false);
    EXPECT_TRUE(row["message"].contains("private_to") && row["message"]["private_to"].is_null());

    const OutboxEntry back = OutboxEntry::fromJson(row);
    EXPECT_EQ(back.id, entry.id);
    EXPECT_EQ(back.retryCount, 2);
    EXPECT_EQ(back.lateUntil, entry.lateUntil);
    EXPECT_EQ(back.message.content, entry.message.content);
    EXPECT_EQ(back.message.senderId, QStringLiteral("u1"));
    EXPECT_EQ(back.message.createdAt, entry.message.createdAt);
    ASSERT_EQ(back.message.mentions.size(), 1);
    EXPECT_EQ(back.message.mentions[0].toJson(), entry.message.mentions[0].toJson());
    EXPECT_EQ(back.toJson()["message"]["future_key"], "kept");
}

TEST(OutboxEntry, RowsOfTheWrongFormFailAndRebuildWithTheLoadTime)
{
    const Instant load = Instant::fromSeconds(1800000000);
    const Json message{{"id", "m1"}, {"created_at", "not a time"}, {"content", "hi"}};
    // A message that does not read: rebuilt with the load time, age unknown.
    const Json broken{{"id", "m1"}, {"retryCount", 1}, {"failed", false}, {"message", message}};
    EXPECT_ANY_THROW(OutboxEntry::fromJson(broken));
    const auto rebuilt = OutboxEntry::salvage(broken, load);
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(rebuilt->ageUnknown);
    EXPECT_EQ(rebuilt->message.createdAt, load);
    EXPECT_EQ(rebuilt->retryCount, 1);

    // The message's own id stands in for a missing row id; without either the row goes.
    Json noRowId{{"message", {{"id", "m2"}, {"content", "x"}}}};
    EXPECT_EQ(OutboxEntry::salvage(noRowId, load)->id, QStringLiteral("m2"));
    EXPECT_FALSE(OutboxEntry::salvage(Json{{"id", ""}, {"message", {{"content", "x"}}}}, load));
    EXPECT_FALSE(OutboxEntry::salvage(Json{{"id", "m3"}, {"message", "text"}}, load));
    // A count of the wrong form fails the read and the rebuild alike.
    EXPECT_FALSE(OutboxEntry::salvage(Json{{"id", "m4"}, {"retryCount", "2"}, {"message", message}}, load));
}

TEST(OutboxEntry, LateRowsExpireAndOrdinaryRowsNever)
{
    const Instant now = Instant::fromSeconds(1800000000);
    struct Case
    {
        Json row;
        bool expired;
    };
    const Case cases[] = {
        {Json{{"id", "a"}}, false},
        {Json{{"id", "a"}, {"late", false}, {"lateUntil", "1970-01-01T00:00:00Z"}}, false},
        {Json{{"id", "a"}, {"late", true}}, true},
        {Json{{"id", "a"}, {"late", true}, {"lateUntil", "garbage"}}, true},
        {Json{{"id", "a"}, {"late", true}, {"lateUntil", formatWireTime(now).toStdString()}}, true},
        {Json{{"id", "a"}, {"late", true}, {"lateUntil", formatWireTime(now.plusMillis(1)).toStdString()}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outboxRowHasExpired(c.row, now), c.expired) << c.row.dump();
}

TEST(OutboxEntry, SalvageFindsWholeTopLevelObjectsOnly)
{
    struct Case
    {
        const char* text;
        QStringList ids;
    };
    const Case cases[] = {
        {R"(garbage {"id":"x"} {"id":"y")", {"x"}},
        {R"([{"id":"a","n":{"id":"inner"}},{"id":"b"}] trailing)", {"a", "b"}},
        {R"(}} {"id":"q","t":"a } { \" brace"} )", {"q"}},
        {R"({"id":"bad" "x"} {"id":"ok"})", {"ok"}},
        {"no objects at all", {}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const Json& row : salvageOutboxRows(QString::fromUtf8(c.text)))
            ids.append(row["id"].get<QString>());
        EXPECT_EQ(ids, c.ids) << c.text;
    }
}

TEST(OutboxEntry, OnlyPlainTextOfItsOwnAuthorIsKeepable)
{
    const ChatMessage text = outboxText(QStringLiteral("m"), QStringLiteral("u1"), Instant::fromSeconds(1));
    ChatMessage image = text;
    image.messageType = MessageType::image;
    ChatMessage withFile = text;
    withFile.fileUrl = QStringLiteral("chat_uploads/a.txt");
    EXPECT_TRUE(isKeepableFor(text, QStringLiteral("u1")));
    EXPECT_FALSE(isKeepableFor(text, QStringLiteral("u2")));
    EXPECT_FALSE(isKeepableFor(image, QStringLiteral("u1")));
    EXPECT_FALSE(isKeepableFor(withFile, QStringLiteral("u1")));
}

class OutboxFileTest : public OutboxTest
{
protected:
    QByteArray rowText(const QString& id, const QString& user, const char* extra = "")
    {
        const Json row{{"id", id}, {"retryCount", 0}, {"failed", false},
                       {"message", outboxMessageJson(outboxText(id, user, clock.now()), std::nullopt)}};
        QByteArray text = toJsonBytes(row);
        if (*extra)
            text.insert(1, extra);
        return text;
    }
};

TEST_F(OutboxFileTest, EnqueuedMessagesSurviveARestartInOrder)
{
    auto source = std::make_shared<FakeMessageSource>();
    {
        OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
        waitForTask(outbox.enqueue(text(QStringLiteral("m1"), QStringLiteral("u1"))));
        waitForTask(outbox.enqueue(text(QStringLiteral("m2"), QStringLiteral("u1"))));
        EXPECT_EQ(outbox.length(), 2);
    }
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"m1", "m2"}));
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("u1")) + QStringLiteral(".tmp")));
    // What a person typed is theirs alone, the file and its folder.
    EXPECT_EQ(QFile(fileOf(QStringLiteral("u1"))).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFile(QFileInfo(fileOf(QStringLiteral("u1"))).absolutePath()).permissions() & others);

    OutboxChatStateHarness state(*outboxes);
    waitForTask(state.bind(QStringLiteral("u1"), source).restoreAndDrain());
    EXPECT_EQ(source->sentIds, (QStringList{"m1", "m2"}));
    EXPECT_EQ(state.sentIds(), (QStringList{"m1", "m2"}));
    EXPECT_EQ(rowsOf(QStringLiteral("u1")), Json::array());
}

TEST_F(OutboxFileTest, DamagedFileIsSetAsideAndItsWholeRowsLoad)
{
    const QString path = fileOf(QStringLiteral("u1"));
    writeFile(path, "garbage " + rowText("x", "u1") + " " + rowText("y", "u1").left(40));

    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), std::make_shared<FakeMessageSource>());
    waitForTask(outbox.restoreAndDrain());
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".corrupt")));
    EXPECT_TRUE(readFile(path + QStringLiteral(".corrupt")).startsWith("garbage"));
    // Rewritten as an array; x was sent by the drain, so the array is empty now.
    EXPECT_EQ(rowsOf(QStringLiteral("u1")), Json::array());
}

TEST_F(OutboxFileTest, LoadDropsLateRowsWithoutDeadlineButKeepsOldOrdinaryRows)
{
    const QString path = fileOf(QStringLiteral("u1"));
    Json old = parseJson(QByteArrayView(rowText("old", "u1"))).value();
    old["message"]["created_at"] = formatWireTime(clock.now().plusMillis(-365LL * 24 * 3600 * 1000)).toStdString();
    Json late = parseJson(QByteArrayView(rowText("late", "u1"))).value();
    late["late"] = true;
    writeFile(path, toJsonBytes(Json::array({late, old})));

    auto source = std::make_shared<FakeMessageSource>();
    source->gate.emplace(); // nothing lands: the rows stay
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
    waitForTask(outbox.retry(QStringLiteral("load")));
    EXPECT_EQ(outbox.length(), 1);
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"old"}));
}

TEST_F(OutboxFileTest, StagingFileFinishesAnInterruptedWriteOrIsDeleted)
{
    const QString path = fileOf(QStringLiteral("u1"));
    writeFile(path, "[" + rowText("before", "u1") + "]");
    writeFile(path + QStringLiteral(".tmp"), "[" + rowText("after", "u1") + "]");
    {
        auto source = std::make_shared<FakeMessageSource>();
        source->gate.emplace();
        OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
        waitForTask(outbox.retry(QStringLiteral("load")));
        EXPECT_EQ(outbox.length(), 1);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
        EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"after"}));
    }
    writeFile(path + QStringLiteral(".tmp"), "[{\"cut");
    OptimisticOutbox again(*outboxes, QStringLiteral("u1"), std::make_shared<FakeMessageSource>());
    waitForTask(again.retry(QStringLiteral("load")));
    EXPECT_EQ(again.length(), 1);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

TEST_F(OutboxFileTest, AnObjectInsteadOfAnArrayIsSalvagedLikeDamage)
{
    const QString path = fileOf(QStringLiteral("u1"));
    writeFile(path, rowText("only", "u1"));
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), std::make_shared<FakeMessageSource>());
    waitForTask(outbox.retry(QStringLiteral("load")));
    EXPECT_EQ(outbox.length(), 1);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".corrupt")));
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"only"}));
}

TEST_F(OutboxFileTest, AFailedSnapshotIsWrittenAgainAtTheNextDrain)
{
    const QString path = fileOf(QStringLiteral("u1"));
    auto source = std::make_shared<FakeMessageSource>();
    source->gate.emplace();
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
    waitForTask(outbox.retry(QStringLiteral("load")));
    waitForTask(outbox.enqueue(text(QStringLiteral("m1"), QStringLiteral("u1"))));
    // A folder where the staging file goes makes every write fail: the failure's snapshot is owed.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".tmp/blocker")));
    source->failOnce(QStringLiteral("m1"), std::make_exception_ptr(BackendHttpException("send", 400, "no")));
    source->gate.reset();
    waitForTask(outbox.drain());
    EXPECT_TRUE(outbox.isUnsaved());
    EXPECT_NE(rowsOf(QStringLiteral("u1"))[0].value("failed", false), true);

    ASSERT_TRUE(QDir(path + QStringLiteral(".tmp")).removeRecursively());
    waitForTask(outbox.drain());
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"m1"}));
    EXPECT_EQ(rowsOf(QStringLiteral("u1"))[0]["failed"], true);
    EXPECT_FALSE(outbox.isUnsaved());
}

// A send the queue can't write is not queued at all (a kill would lose it while it showed as
// waiting): each is told and refused, so its caller gives the text back; once space returns the
// next send is written as usual.
TEST_F(OutboxFileTest, SendsThatCannotReachTheDiskAreToldAndRefusedUntilSpaceReturns)
{
    const QString path = fileOf(QStringLiteral("u1"));
    auto source = std::make_shared<FakeMessageSource>();
    source->gate.emplace();
    OutboxChatStateHarness state(*outboxes);
    OptimisticOutbox& outbox = state.bind(QStringLiteral("u1"), source);
    waitForTask(outbox.retry(QStringLiteral("load")));
    // The disk is full: nothing can be written where the queue goes.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".tmp/blocker")));
    for (const char* id : {"m1", "m2", "m3"}) {
        EXPECT_THROW(waitForTask(outbox.enqueue(text(QString::fromLatin1(id), QStringLiteral("u1")))),
                     OutboxUnsavedException)
            << id;
    }
    EXPECT_EQ(outbox.length(), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(state.unsaved.count(true), 3) << "each send was told";

    ASSERT_TRUE(QDir(path + QStringLiteral(".tmp")).removeRecursively());
    clock.advanceMs(tolvik::detail::kOutboxRewriteMs);
    EXPECT_TRUE(pumpUntil([&] { return !outbox.isUnsaved(); }));
    waitForTask(outbox.enqueue(text(QStringLiteral("m4"), QStringLiteral("u1"))));
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"m4"}));

    // A kill now loses nothing that was queued.
    state.unbind();
    OptimisticOutbox again(*outboxes, QStringLiteral("u1"), source);
    waitForTask(again.retry(QStringLiteral("load")));
    EXPECT_EQ(again.length(), 1);
}

// The same on a file system that is really out of space (ENOSPC from the writes themselves):
// what was queued before stays whole and readable, no staging or temporary file is left half
// written, and once space returns the next send is written beside it.
TEST_F(OutboxFileTest, OnAReallyFullDiskSendsAreRefusedAndTheQueuedOnesStayWhole)
{
    SmallDisk disk(256 * 1024);
    if (!disk.isReady())
        GTEST_SKIP() << "no small file system here: " << disk.why().toStdString();
    OutboxRegistry registry(disk.root());
    const QString path = *registry.queueFilePath(QStringLiteral("u1"));
    auto source = std::make_shared<FakeMessageSource>();
    source->gate.emplace();
    OutboxChatStateHarness state(registry);
    OptimisticOutbox& outbox = state.bind(QStringLiteral("u1"), source);
    waitForTask(outbox.retry(QStringLiteral("load")));
    waitForTask(outbox.enqueue(text(QStringLiteral("m1"), QStringLiteral("u1"))));
    const QByteArray before = readFile(path);
    ASSERT_FALSE(before.isEmpty());

    ASSERT_TRUE(disk.fill());
    for (const char* id : {"m2", "m3"}) {
        EXPECT_THROW(waitForTask(outbox.enqueue(text(QString::fromLatin1(id), QStringLiteral("u1")))),
                     OutboxUnsavedException)
            << id;
    }
    EXPECT_EQ(outbox.length(), 1);
    EXPECT_EQ(state.unsaved.count(true), 2) << "each send was told";
    EXPECT_EQ(readFile(path), before) << "the queued send is untouched";
    const QDir folder = QFileInfo(path).dir();
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()})
        << "no half-written staging or temporary file";

    ASSERT_TRUE(disk.free());
    clock.advanceMs(tolvik::detail::kOutboxRewriteMs);
    EXPECT_TRUE(pumpUntil([&] { return !outbox.isUnsaved(); }));
    waitForTask(outbox.enqueue(text(QStringLiteral("m4"), QStringLiteral("u1"))));
    const auto rows = parseJson(QByteArrayView(readFile(path)));
    ASSERT_TRUE(rows && rows->is_array());
    QStringList ids;
    for (const Json& row : *rows)
        ids.append(row.value("id", Json("")).get<QString>());
    EXPECT_EQ(ids, (QStringList{"m1", "m4"}));

    // A kill now loses nothing that was queued.
    state.unbind();
    OptimisticOutbox again(registry, QStringLiteral("u1"), source);
    waitForTask(again.retry(QStringLiteral("load")));
    EXPECT_EQ(again.length(), 2);
}

TEST_F(OutboxFileTest, ASendDuringABurstOfEnqueuesIsNotHeldBehindOneWriteEach)
{
    auto source = std::make_shared<FakeMessageSource>();
    source->gate.emplace(); // the backend holds the first send until the test lets it go
    const auto writes = [this] { return outboxes->snapshotWrites(); };
    qint64 before = 0;
    std::optional<qint64> writesAtFirstSend;
    source->onSendStarted = [&](const ChatMessage&) {
        if (!writesAtFirstSend)
            writesAtFirstSend = writes() - before;
    };
    OutboxChatStateHarness state(*outboxes);
    OptimisticOutbox& outbox = state.bind(QStringLiteral("u1"), source);
    waitForTask(outbox.retry(QStringLiteral("load")));
    before = writes();

    // 500 messages queued at once (a paste of many files, a restored share),
    // then a send as the composer makes it: queued, then the drain.
    constexpr int kBurst = 500;
    int queued = 0;
    for (int i = 0; i < kBurst; ++i)
        spawn([](OptimisticOutbox& into, ChatMessage message, int& count) -> QCoro::Task<void> {
            co_await into.enqueue(std::move(message));
            ++count;
        }(outbox, text(QStringLiteral("b%1").arg(i), QStringLiteral("u1")), queued), "burst");
    bool sendQueued = false;
    bool drained = false;
    spawn([](OptimisticOutbox& into, ChatMessage message, bool& done, bool& afterDrain) -> QCoro::Task<void> {
        co_await into.enqueue(std::move(message));
        done = true;
        co_await into.drain();
        afterDrain = true;
    }(outbox, text(QStringLiteral("send"), QStringLiteral("u1")), sendQueued, drained), "send");

    ASSERT_TRUE(pumpUntil([&] { return writesAtFirstSend.has_value(); }, 20000));
    // The send's request went out after a write or two, not after 501.
    EXPECT_LE(*writesAtFirstSend, 2);
    EXPECT_EQ(queued, kBurst);
    EXPECT_TRUE(sendQueued);
    EXPECT_LE(writes() - before, 2);
    // Shared writes lose nothing: every message is in the file.
    const QStringList inFile = idsInFile(QStringLiteral("u1"));
    ASSERT_EQ(inFile.size(), kBurst + 1);
    EXPECT_EQ(inFile.front(), QStringLiteral("b0"));
    EXPECT_EQ(inFile.back(), QStringLiteral("send"));

    // The first message lands; the rest wait for the next start.
    state.unbind();
    source->gate->complete();
    EXPECT_TRUE(pumpUntil([&] { return drained; }));
    EXPECT_EQ(source->sentIds, QStringList{QStringLiteral("b0")});
    EXPECT_EQ(idsInFile(QStringLiteral("u1")).size(), kBurst);
}

TEST_F(OutboxFileTest, UserIdsNameFilesOnlyThroughTheGuard)
{
    EXPECT_FALSE(outboxes->queueFilePath(QStringLiteral("../escape")));
    EXPECT_FALSE(outboxes->queueFilePath(QStringLiteral("a/b")));
    EXPECT_TRUE(outboxes->queueFilePath(QStringLiteral("8f0c-user_1")));

    OptimisticOutbox outbox(*outboxes, QStringLiteral("../escape"), std::make_shared<FakeMessageSource>());
    // Kept nowhere, so not queued either.
    EXPECT_THROW(waitForTask(outbox.enqueue(text(QStringLiteral("m1"), QStringLiteral("../escape")))),
                 OutboxUnsavedException);
    EXPECT_TRUE(QDir(outboxFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                               + QStringLiteral("/escape.json")));
}

TEST_F(OutboxFileTest, ForgottenAccountsLoseTheirFilesAndAreNeverWrittenAgain)
{
    const QString path = fileOf(QStringLiteral("u1"));
    auto source = std::make_shared<FakeMessageSource>();
    source->gate.emplace();
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
    waitForTask(outbox.enqueue(text(QStringLiteral("m1"), QStringLiteral("u1"))));
    writeFile(path + QStringLiteral(".corrupt"), "old");

    waitForTask(outboxes->forgetAccount(QStringLiteral("u1")));
    for (const QString& p : QStringList{path, path + QStringLiteral(".tmp"), path + QStringLiteral(".corrupt")})
        EXPECT_FALSE(QFile::exists(p)) << p.toStdString();

    EXPECT_THROW(waitForTask(outbox.enqueue(text(QStringLiteral("m2"), QStringLiteral("u1")))), OutboxEndedException);
    EXPECT_EQ(waitForTask(outbox.keep(text(QStringLiteral("m3"), QStringLiteral("u1")))), KeepResult::deleted);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(OutboxFileTest, StartUpSweepDropsOnlyExpiredKeptRows)
{
    Json keptOld = parseJson(QByteArrayView(rowText("gone", "u1"))).value();
    keptOld["late"] = true;
    keptOld["lateUntil"] = formatWireTime(clock.now().plusMillis(-1)).toStdString();
    Json keptFresh = parseJson(QByteArrayView(rowText("fresh", "u1"))).value();
    keptFresh["late"] = true;
    keptFresh["lateUntil"] = formatWireTime(clock.now().plusMillis(60000)).toStdString();
    Json ordinary = parseJson(QByteArrayView(rowText("queued", "u1"))).value();
    ordinary["message"]["created_at"] = "2001-01-01T00:00:00Z";
    writeFile(fileOf(QStringLiteral("u1")), toJsonBytes(Json::array({keptOld, ordinary, keptFresh})));
    writeFile(fileOf(QStringLiteral("u2")), toJsonBytes(Json::array({keptOld})));
    writeFile(fileOf(QStringLiteral("u3")), toJsonBytes(Json::array({ordinary})));
    const QByteArray untouched = readFile(fileOf(QStringLiteral("u3")));
    // Not ".json": never swept on its own.
    writeFile(fileOf(QStringLiteral("u4")) + QStringLiteral(".corrupt"), toJsonBytes(Json::array({keptOld})));

    waitForTask(outboxes->deleteExpired());
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"queued", "fresh"}));
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("u2"))));
    EXPECT_EQ(readFile(fileOf(QStringLiteral("u3"))), untouched);
    EXPECT_TRUE(QFile::exists(fileOf(QStringLiteral("u4")) + QStringLiteral(".corrupt")));
}

} // namespace
} // namespace tolvik::test
