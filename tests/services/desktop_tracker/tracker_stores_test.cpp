#include "services/desktop_tracker/ide_folders.h"
#include "services/desktop_tracker/tracker_activities_file.h"
#include "services/desktop_tracker/tracker_local_details.h"
#include "services/desktop_tracker/tracker_queue.h"
#include "services/desktop_tracker/tracker_store_files.h"

#include "utils/files/atomic_file.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/json/json_writer.h"
#include "utils/time/iso_time.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant storeAt(const char* hhmmss)
{
    return *parseIsoStrict(QStringLiteral("2025-03-04T%1Z").arg(QString::fromLatin1(hhmmss)));
}

TrackerBlock queuedBlock(const QString& id, const char* start, std::optional<const char*> end)
{
    TrackerBlock block;
    block.clientId = id;
    block.startedAt = storeAt(start);
    block.endedAt = end ? std::optional<Instant>(storeAt(*end)) : std::nullopt;
    block.lastActiveAt = end ? storeAt(*end) : storeAt(start);
    return block;
}

std::vector<TrackerBlockResult> unchangedResults(const TrackerBatch& batch)
{
    std::vector<TrackerBlockResult> results;
    for (const TrackerBlock& block : batch.blocks)
        results.push_back({block.clientId, QStringLiteral("e-") + block.clientId});
    return results;
}

TEST(TrackerQueueFlow, RefusalsHalveTheBatchThenBackOffOneBlock)
{
    TrackerQueue queue;
    for (int i = 0; i < 7; ++i)
        queue.upsert(queuedBlock(QStringLiteral("b%1").arg(i), QStringLiteral("10:0%1:00").arg(i).toLatin1().constData(), "10:30:00"));
    const Instant now = storeAt("11:00:00");
    std::optional<TrackerBatch> batch = queue.take(now);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->blocks.size(), 7u);
    EXPECT_FALSE(queue.refuse(*batch, now));
    batch = queue.take(now);
    EXPECT_EQ(batch->blocks.size(), 3u);
    queue.refuse(*batch, now);
    batch = queue.take(now);
    ASSERT_EQ(batch->blocks.size(), 1u);
    EXPECT_EQ(batch->blocks[0].clientId, QStringLiteral("b0"));

    Instant at = now;
    for (const qint64 wait : {60, 120, 240}) {
        const TrackerBatch single = *queue.take(at);
        ASSERT_EQ(single.blocks[0].clientId, QStringLiteral("b0"));
        queue.refuse(single, at);
        EXPECT_EQ(queue.refused(), 1);
        // While it waits, the others pass.
        const std::optional<TrackerBatch> around = queue.take(at.plusMicros((wait - 1) * 1000000));
        ASSERT_TRUE(around);
        EXPECT_EQ(around->blocks[0].clientId, QStringLiteral("b1"));
        at = at.plusMicros(wait * 1000000);
    }
    const TrackerBatch single = *queue.take(at);
    queue.settle(single, unchangedResults(single));
    EXPECT_EQ(queue.refused(), 0);
    EXPECT_EQ(queue.batchSize(), 2) << "doubles after a success";
}

TEST(TrackerQueueFlow, ARefusedBlockGivenUpIsReturnedAndCounted)
{
    TrackerQueue queue;
    queue.upsert(queuedBlock(QStringLiteral("lone"), "10:00:00", "10:30:00"));
    const Instant first = storeAt("11:00:00");
    queue.refuse(*queue.take(first), first);
    const Instant late = first.plusMicros(TrackerQueue::kGiveUpSeconds * 1000000);
    const std::optional<TrackerDroppedBlock> dropped = queue.refuse(*queue.take(late), late);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->clientId, QStringLiteral("lone"));
    EXPECT_EQ(dropped->minutes, 30);
    EXPECT_EQ(queue.length(), 0);
    const Json file = *parseJson(QByteArrayView(queue.encode()));
    EXPECT_EQ(file["discarded_refused"], 1);
    TrackerQueue reopened;
    reopened.load(queue.encode());
    EXPECT_EQ(reopened.discardedRefused(), 1);
    reopened.acknowledgeDiscarded();
    EXPECT_FALSE(parseJson(QByteArrayView(reopened.encode()))->contains("discarded_refused"));
}

TEST(TrackerQueueFlow, ServerClosedBlocksLeaveARemainder)
{
    struct Case
    {
        const char* end;
        bool remainder;
    };
    for (const Case c : {Case{"10:05:00", true}, Case{"10:00:59", false}}) {
        TrackerQueue queue;
        TrackerBlock block = queuedBlock(QStringLiteral("c"), "09:30:00", c.end);
        block.apps = {{QStringLiteral("a"), QStringLiteral("A"), {{storeAt("09:30:00"), storeAt("09:50:00")}, {storeAt("09:55:00"), storeAt("10:02:00")}}}};
        queue.upsert(block);
        const TrackerBatch batch = *queue.take(storeAt("11:00:00"));
        TrackerBlockResult closed{QStringLiteral("c"), QStringLiteral("e1"), QStringLiteral("closed")};
        closed.endedAt = storeAt("10:00:00");
        const TrackerSettled settled = queue.settle(batch, {closed});
        EXPECT_FALSE(queue.contains(QStringLiteral("c")));
        EXPECT_EQ(settled.continued.contains(QStringLiteral("c")), c.remainder) << c.end;
        if (!c.remainder)
            continue;
        const std::optional<TrackerBlock> rest = queue.blockOf(QStringLiteral("c+"));
        ASSERT_TRUE(rest);
        EXPECT_EQ(rest->startedAt, storeAt("10:00:00"));
        EXPECT_EQ(rest->resumedFromClientId, QStringLiteral("c"));
        ASSERT_EQ(rest->apps.size(), 1u);
        EXPECT_EQ(rest->apps[0].spans, (std::vector<TrackerSpan>{{storeAt("10:00:00"), storeAt("10:02:00")}}));
        EXPECT_EQ(settled.continued.value(QStringLiteral("c")), (TrackerContinuation{QStringLiteral("c+"), storeAt("10:00:00")}));
    }
}

TEST(TrackerQueueFlow, ChangedAndOpenBlocksStayOwedAsTheyShould)
{
    TrackerQueue queue;
    queue.upsert(queuedBlock(QStringLiteral("moving"), "10:00:00", "10:10:00"));
    queue.upsert(queuedBlock(QStringLiteral("open"), "10:20:00", std::nullopt));
    const TrackerBatch batch = *queue.take(storeAt("11:00:00"));
    EXPECT_EQ(batch.blocks[0].clientId, QStringLiteral("moving")) << "closed blocks first";
    queue.upsert(queuedBlock(QStringLiteral("moving"), "10:00:00", "10:12:00"));
    queue.settle(batch, unchangedResults(batch));
    EXPECT_TRUE(queue.isPending(QStringLiteral("moving")));
    EXPECT_TRUE(queue.contains(QStringLiteral("open")));
    EXPECT_FALSE(queue.isPending(QStringLiteral("open")));
    EXPECT_EQ(queue.entryIdOf(QStringLiteral("open")), QStringLiteral("e-open"));

    // "sent" of an open block means nothing once it is closed at start.
    TrackerQueue reopened;
    reopened.load(queue.encode());
    EXPECT_FALSE(reopened.isPending(QStringLiteral("open")));
    reopened.closeLeftOpen();
    EXPECT_TRUE(reopened.isPending(QStringLiteral("open")));
    EXPECT_EQ(reopened.blockOf(QStringLiteral("open"))->endedAt, storeAt("10:20:00"));
}

TEST(TrackerQueueFiles, MistypedElementsAreSkippedNotFatal)
{
    TrackerQueue source;
    source.upsert(queuedBlock(QStringLiteral("a"), "10:00:00", "10:10:00"));
    source.upsert(queuedBlock(QStringLiteral("b"), "10:20:00", "10:30:00"));
    Json file = *parseJson(QByteArrayView(source.encode()));
    file["blocks"][1]["entry_id"] = 5;
    file["blocks"].push_back(7);
    TrackerQueue queue;
    queue.load(QByteArray::fromStdString(file.dump()));
    EXPECT_EQ(queue.length(), 2);
    EXPECT_FALSE(queue.entryIdOf(QStringLiteral("b")));
    TrackerQueue notAList;
    notAList.load(QByteArrayView(R"({"blocks":"x"})"));
    EXPECT_EQ(notAList.length(), 0);
    EXPECT_FALSE(notAList.take(storeAt("11:00:00")));
    EXPECT_EQ(notAList.encode(), QByteArray(R"({"blocks":[]})"));
}

// The queue file is written and read as a stream, not through a Json tree: it must be the very
// text the tree gives, and read back what the tree reads.
TEST(TrackerQueueFiles, WrittenAsTheBlocksJsonAndReadBackWhole)
{
    TrackerBlock full = queuedBlock(QStringLiteral("full \"1\" \\ é"), "10:00:00", "10:05:00");
    full.taskId = QStringLiteral("task-1");
    full.reason = QStringLiteral("jev");
    for (int i = 0; i < 7; ++i)
        full.suggestions.push_back({QStringLiteral("s%1").arg(i), i % 2 ? std::optional(QStringLiteral("near")) : std::nullopt});
    full.activity = QStringLiteral("coding");
    full.terminal = QStringLiteral("zsh\n");
    full.resumedFromClientId = QStringLiteral("earlier");
    full.apps.push_back({QStringLiteral("com.example.editor"), QStringLiteral("Editor 😀\t"),
                         {{storeAt("10:00:00"), storeAt("10:00:59")}, {storeAt("10:01:00"), storeAt("10:02:00").plusMicros(1)}}});
    full.apps.push_back({QStringLiteral("com.example.empty"), QStringLiteral("Empty"), {}});
    TrackerBlock notWork = queuedBlock(QStringLiteral("not-work"), "11:00:00", "11:01:00");
    notWork.notWork = true;
    notWork.taskId = QStringLiteral("ignored");
    notWork.reason = QStringLiteral("jev");
    TrackerBlock unknownReason = queuedBlock(QStringLiteral("unknown"), "12:00:00", std::nullopt);
    unknownReason.reason = QStringLiteral("guess");
    unknownReason.source = QStringLiteral("agent");
    for (const TrackerBlock& block : {full, notWork, unknownReason}) {
        JsonWriter out;
        block.writeJson(out);
        EXPECT_EQ(out.take(), QByteArray::fromStdString(block.toJson().dump())) << block.clientId.toStdString();
        EXPECT_EQ(TrackerBlock::fromJson(block.toJson())->toJson(), block.toJson());
    }

    TrackerQueue queue;
    for (const TrackerBlock& block : {full, notWork, unknownReason})
        queue.upsert(block);
    Json expected = Json::object();
    expected["blocks"] = Json::array();
    for (const char* id : {"full \"1\" \\ é", "not-work", "unknown"})
        expected["blocks"].push_back(Json{{"block", queue.blockOf(QString::fromUtf8(id))->toJson()}, {"sent", false}});
    EXPECT_EQ(queue.encode(), QByteArray::fromStdString(expected.dump()));

    TrackerQueue reopened;
    reopened.load(queue.encode());
    EXPECT_EQ(reopened.encode(), queue.encode());
    EXPECT_EQ(reopened.blockOf(full.clientId)->toJson(), full.toJson()); // five suggestions of seven travel
}

TEST(TrackerQueueFiles, TakesNothingFromBrokenTextAndTheLastOfARepeatedKey)
{
    TrackerQueue source;
    source.upsert(queuedBlock(QStringLiteral("a"), "10:00:00", "10:10:00"));
    const QByteArray text = source.encode();

    TrackerQueue broken; // whole JSON or nothing: a cut file or trailing bytes load no block
    broken.load(text.left(text.size() - 1));
    EXPECT_EQ(broken.length(), 0);
    broken.load(QByteArray(text + " x"));
    EXPECT_EQ(broken.length(), 0);

    TrackerQueue marked; // a byte-order mark is no fault
    marked.load(QByteArray("\xEF\xBB\xBF" + text));
    EXPECT_EQ(marked.length(), 1);

    // As a Json object keeps repeated keys: the last value counts, here of the list, the
    // block's end, a field that is null and a count.
    TrackerQueue repeated;
    repeated.load(QByteArrayView(R"({"blocks":[{"block":{"client_id":"x","started_at":"2025-03-04T10:00:00Z",)"
                                 R"("last_active_at":"2025-03-04T10:01:00Z"}}],"discarded_refused":3,)"
                                 R"("blocks":[{"sent":true,"block":{"client_id":"y","started_at":"2025-03-04T10:00:00Z",)"
                                 R"("ended_at":"2025-03-04T10:01:00Z","ended_at":"nope","task_id":"t","task_id":null,)"
                                 R"("last_active_at":"2025-03-04T10:02:00Z"},"sent":false}],"discarded_refused":2})"));
    EXPECT_EQ(repeated.length(), 1);
    const std::optional<TrackerBlock> y = repeated.blockOf(QStringLiteral("y"));
    ASSERT_TRUE(y);
    EXPECT_FALSE(y->endedAt);
    EXPECT_FALSE(y->taskId);
    EXPECT_TRUE(repeated.isPending(QStringLiteral("y")));
    EXPECT_EQ(repeated.discardedRefused(), 2);
}

// Times are read through a cache of the last hour; each must read as the lenient reader reads it.
TEST(TrackerQueueFiles, TimesReadAsTheLenientReaderReadsThem)
{
    const std::vector<const char*> texts = {
        "2025-03-04T10:00:00.000Z", "2025-03-04T10:59:59.999Z", "2025-03-04T10:60:00.000Z", "2025-03-04T10:05:60.000Z",
        "2025-03-04T10:07:00.123456Z", "2025-03-05T10:07:00.000Z", "2025-03-04t10:07:00.000Z", "2025-03-04T10:07:00.000z",
        " 2025-03-04T10:07:00.000Z", "2025-02-30T10:00:00.000Z", "2025-03-04T10:0a:00.000Z", "2025-03-04T10:00:00Z",
        "2025-03-04T10:00:00.000+01:00", "2025-03-04T10:00:00.000", "2025-03-04T10:00:00.000Z",
    };
    for (const char* text : texts)
        EXPECT_EQ(readTrackerInstantUtf8(text), parseIsoLenient(QString::fromLatin1(text), ZonelessAs::Local)) << text;
}

TEST(TrackerStoreFilesOpen, StartsFromMistypedFilesAndMovesGarbageAside)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TrackerQueue source;
    source.upsert(queuedBlock(QStringLiteral("a"), "10:00:00", "10:10:00"));
    source.upsert(queuedBlock(QStringLiteral("b"), "10:20:00", "10:30:00"));
    Json queueFile = *parseJson(QByteArrayView(source.encode()));
    queueFile["blocks"][1]["entry_id"] = 5;
    ASSERT_TRUE(AtomicFile::write(dir.filePath(QStringLiteral("queue.json")), QByteArray::fromStdString(queueFile.dump())));
    const Json window{{"key", 5}, {"app_id", 9}, {"label", 7},
                      {"states", Json{{"plan\n", Json::array({Json::array({"2025-03-04T09:00:00Z", "2025-03-04T09:05:00Z"}), "x"})}}}};
    const Json details{{"c1", Json{{"at", "2025-03-04T10:00:00Z"}, {"titles", "x"}, {"domains", Json::array({"example.org", 3})},
                                   {"windows", Json{{"window|ed|/p", window}}}}}};
    ASSERT_TRUE(AtomicFile::write(dir.filePath(QStringLiteral("details.json")), QByteArray::fromStdString(details.dump())));
    TrackerQueue queue;
    TrackerLocalDetails local;
    openTrackerStores(dir.path(), queue, local, storeAt("11:00:00"));
    EXPECT_EQ(queue.length(), 2);
    ASSERT_TRUE(local.of(QStringLiteral("c1")));
    EXPECT_TRUE(local.of(QStringLiteral("c1"))->titles.isEmpty());
    EXPECT_EQ(local.of(QStringLiteral("c1"))->domains, QStringList{QStringLiteral("example.org")});
    const std::vector<TrackerLocalDetails::Window> windows = local.windowsWithin(std::nullopt, std::nullopt);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].key, QStringLiteral("window|ed|/p")) << "a mistyped key reads as the entry's own";
    EXPECT_FALSE(windows[0].label);
    EXPECT_EQ(windows[0].states[0].spans.size(), 1u);

    const QByteArray garbage = QByteArrayLiteral("\x8f\x01{\xff not json");
    ASSERT_TRUE(AtomicFile::write(dir.filePath(QStringLiteral("queue.json")), garbage));
    TrackerQueue fresh;
    TrackerLocalDetails freshDetails;
    openTrackerStores(dir.path(), fresh, freshDetails, storeAt("11:00:00"));
    EXPECT_EQ(fresh.length(), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("queue.json"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("queue.json.corrupt"))));
}

TrackerResource detailsWindow(const char* title)
{
    TrackerResource resource{TrackerResourceKind::Window, QStringLiteral("ed"), QStringLiteral("Editor"), QStringLiteral("/p")};
    resource.title = QString::fromUtf8(title);
    return resource;
}

TEST(TrackerLocalDetailsSpans, MergesMovesAndPrunes)
{
    TrackerLocalDetails details;
    const TrackerResource window = detailsWindow("plan");
    details.addSpan(QStringLiteral("A"), window, storeAt("10:00:00"), storeAt("10:05:00"));
    details.addSpan(QStringLiteral("A"), window, storeAt("10:05:00"), storeAt("10:07:00"));
    details.addSpan(QStringLiteral("A"), window, storeAt("10:06:00"), storeAt("10:06:30"));
    details.addSpan(QStringLiteral("A"), window, storeAt("10:08:00"), storeAt("10:09:00"));
    std::vector<TrackerLocalDetails::Window> all = details.windowsWithin(std::nullopt, std::nullopt);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].states[0].spans,
              (std::vector<TrackerSpan>{{storeAt("10:00:00"), storeAt("10:07:00")}, {storeAt("10:08:00"), storeAt("10:09:00")}}));

    details.moveAfter(QStringLiteral("A"), QStringLiteral("B"), storeAt("10:03:00"));
    all = details.windowsWithin(std::nullopt, storeAt("10:03:00"));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].states[0].spans, (std::vector<TrackerSpan>{{storeAt("10:00:00"), storeAt("10:03:00")}}));
    all = details.windowsWithin(storeAt("10:03:00"), std::nullopt);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].states[0].spans,
              (std::vector<TrackerSpan>{{storeAt("10:03:00"), storeAt("10:07:00")}, {storeAt("10:08:00"), storeAt("10:09:00")}}));

    TrackerLocalDetails reread;
    reread.load(details.encode());
    EXPECT_FALSE(details.changed());
    EXPECT_EQ(reread.windowsWithin(std::nullopt, std::nullopt).size(), 1u);

    TrackerLocalDetails aging;
    aging.add(QStringLiteral("old"), storeAt("10:00:00"), QStringLiteral("t"), std::nullopt, std::nullopt);
    aging.add(QStringLiteral("older"), storeAt("09:59:59"), QStringLiteral("t"), std::nullopt, std::nullopt);
    aging.prune(storeAt("10:00:00").plusMicros(TrackerLocalDetails::kKeepSeconds * 1000000));
    EXPECT_TRUE(aging.of(QStringLiteral("old"))) << "exactly seven days stays";
    EXPECT_FALSE(aging.of(QStringLiteral("older")));
}

TEST(TrackerLocalDetailsTexts, LimitsAndForgetting)
{
    TrackerLocalDetails details;
    for (int i = 0; i < 13; ++i)
        details.add(QStringLiteral("A"), storeAt("10:00:00"), QStringLiteral("title %1").arg(i), std::nullopt, QStringLiteral("ed"));
    details.add(QStringLiteral("A"), storeAt("10:00:00"), QStringLiteral("title 0"), std::nullopt, QStringLiteral("ed"));
    const TrackerLocalDetails::Of of = *details.of(QStringLiteral("A"));
    EXPECT_EQ(of.titles.size(), 12);
    EXPECT_FALSE(of.apps.contains(QStringLiteral("title:title 12")));

    for (const char* domain : {"example.org", "docs.example.org", "badexample.org"})
        details.add(QStringLiteral("B"), storeAt("10:00:00"), std::nullopt, QString::fromLatin1(domain), std::nullopt);
    TrackerResource site{TrackerResourceKind::Site, {}, QStringLiteral("Browser"), QStringLiteral("docs.example.org"), QStringLiteral("docs.example.org")};
    details.addSpan(QStringLiteral("B"), site, storeAt("10:00:00"), storeAt("10:01:00"));
    details.forgetEverywhere(std::nullopt, QStringLiteral("example.org"));
    EXPECT_EQ(details.of(QStringLiteral("B"))->domains, QStringList{QStringLiteral("badexample.org")});
    EXPECT_TRUE(details.windowsWithin(std::nullopt, std::nullopt).empty());
    details.forgetEverywhere(QStringLiteral("ED"), std::nullopt);
    EXPECT_TRUE(details.of(QStringLiteral("A"))->titles.isEmpty()) << "the app compares without case";
    EXPECT_EQ(details.recentDomains(), QStringList{QStringLiteral("badexample.org")});
}

TEST(IdeFolders, TitlesGiveTheProjectFolder)
{
    struct Case
    {
        const char* appId;
        const char* title;
        std::optional<const char*> folder;
    };
    const Case cases[] = {
        {"code", "notes.txt — my-app — Visual Studio Code", "my-app"},
        {"code", "my-app — Visual Studio Code", "my-app"},
        {"code", "notes.txt — Visual Studio Code", std::nullopt},
        {"code", "Visual Studio Code", std::nullopt},
        {"cursor", "● notes.txt — my-app — Cursor", "my-app"},
        {"code", "my-app [SSH: host] - Visual Studio Code - Insiders", "my-app"},
        {"jetbrains-idea", "my-app – App.kt", "my-app"},
        {"org.gnome.TextEditor", "my-app – App.kt", std::nullopt},
        {"any", "MySolution - Microsoft Visual Studio", "MySolution"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> folder = ideFolderFromTitle(QString::fromUtf8(c.appId), QString::fromUtf8(c.title));
        EXPECT_EQ(folder, c.folder ? std::optional<QString>(QString::fromUtf8(*c.folder)) : std::nullopt) << c.title;
    }
    EXPECT_TRUE(isIdeApp(QStringLiteral("x"), std::nullopt, QStringLiteral("Visual Studio Code")));
    // The ids Linux editors report.
    for (const char* id : {"com.microsoft.VSCode", "codium", "cursor", "jetbrains-pycharm", "jetbrains-idea-ce"})
        EXPECT_TRUE(isIdeApp(QString::fromLatin1(id))) << id;
    EXPECT_FALSE(isIdeApp(QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal")));
    EXPECT_EQ(branchFromHead(QStringLiteral("ref: refs/heads/feature/x\n")), QStringLiteral("feature/x"));
    EXPECT_FALSE(branchFromHead(QStringLiteral("0123456789abcdef0123456789abcdef01234567")));
}

TEST(IdeFolders, CheckoutsAreFoundUpToFortyFoldersUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("repo"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/.git")));
    QFile head(root + QStringLiteral("/.git/HEAD"));
    ASSERT_TRUE(head.open(QIODevice::WriteOnly));
    head.write("ref: refs/heads/feature/x\n");
    head.close();
    QString deep = root;
    for (int i = 0; i < 40; ++i) {
        deep += QStringLiteral("/d");
        if (i == 38) {
            const std::optional<GitCheckout> found = (QDir().mkpath(deep), gitCheckoutOf(deep));
            ASSERT_TRUE(found) << "39 levels below";
            EXPECT_EQ(*found, (GitCheckout{QStringLiteral("feature/x"), QStringLiteral("repo"), root}));
        }
    }
    ASSERT_TRUE(QDir().mkpath(deep));
    EXPECT_FALSE(gitCheckoutOf(deep)) << "40 levels below";

    // A linked worktree names its git folder relative to itself.
    const QString worktree = dir.filePath(QStringLiteral("wt"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/.git/worktrees/wt")));
    ASSERT_TRUE(QDir().mkpath(worktree));
    QFile link(worktree + QStringLiteral("/.git"));
    ASSERT_TRUE(link.open(QIODevice::WriteOnly));
    link.write("gitdir: ../repo/.git/worktrees/wt\n");
    link.close();
    QFile worktreeHead(root + QStringLiteral("/.git/worktrees/wt/HEAD"));
    ASSERT_TRUE(worktreeHead.open(QIODevice::WriteOnly));
    worktreeHead.write("ref: refs/heads/side\n");
    worktreeHead.close();
    const std::optional<GitCheckout> linked = gitCheckoutOf(worktree);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->branch, QStringLiteral("side"));
    EXPECT_EQ(linked->repo, QStringLiteral("wt"));
}

// A stand-in activity for the file's envelope: the resource it is about.
struct ActivitiesFileProbe
{
    TrackerResource resource;
    Json toJson() const { return Json{{"resource", resource.toJson()}}; }
    static std::optional<ActivitiesFileProbe> fromJson(const Json& json)
    {
        const Json* resource = json.is_object() ? JsonRead::field(json, "resource") : nullptr;
        std::optional<TrackerResource> read = resource ? TrackerResource::fromJson(*resource) : std::nullopt;
        return read ? std::optional<ActivitiesFileProbe>(ActivitiesFileProbe{*read}) : std::nullopt;
    }
};

TEST(TrackerActivitiesFile, KeepsOrderSkipsBadElementsAndNeverFails)
{
    const ActivitiesFileProbe first{TrackerResource::ofKey(QStringLiteral("site||example.org"), QStringLiteral("Browser"), std::nullopt)};
    const ActivitiesFileProbe second{TrackerResource::ofKey(QStringLiteral("window|ed|/p"), QStringLiteral("Editor"), QStringLiteral("p"))};
    const QByteArray text = encodeTrackerActivities(std::vector<ActivitiesFileProbe>{first, second});
    Json json = *parseJson(QByteArrayView(text));
    json["activities"].insert(json["activities"].begin() + 1, Json{{"resource", 3}});
    const std::vector<ActivitiesFileProbe> read = decodeTrackerActivities<ActivitiesFileProbe>(QByteArray::fromStdString(json.dump()));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].resource, first.resource);
    EXPECT_EQ(read[1].resource, second.resource);
    for (const char* bad : {"not json", "[1]", R"({"activities":null})", R"({"activities":{"a":1}})", R"({"activities":"x"})"})
        EXPECT_TRUE(decodeTrackerActivities<ActivitiesFileProbe>(QByteArrayView(bad)).empty()) << bad;
}

bool runTestGit(const QString& folder, const QStringList& arguments)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"), QStringList{QStringLiteral("-c"), QStringLiteral("user.name=T"), QStringLiteral("-c"),
                                                 QStringLiteral("user.email=t@example.com")} + arguments);
    return git.waitForFinished(60000) && git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0;
}

TEST(IdeFolders, ARealLinkedWorktreeReadsItsOwnHead)
{
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        GTEST_SKIP() << "no git here; the hand-written trees above cover the reading";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString main = dir.filePath(QStringLiteral("main"));
    ASSERT_TRUE(QDir().mkpath(main));
    ASSERT_TRUE(runTestGit(main, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("trunk")}));
    ASSERT_TRUE(runTestGit(main, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), QStringLiteral("x")}));
    ASSERT_TRUE(runTestGit(main, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
                                  QStringLiteral("topic"), QStringLiteral("../linked")}));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("linked/src/deep"))));
    const std::optional<GitCheckout> linked = gitCheckoutOf(dir.filePath(QStringLiteral("linked/src/deep")));
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->branch, QStringLiteral("topic"));
    EXPECT_EQ(linked->repo, QStringLiteral("linked"));
    EXPECT_EQ(gitCheckoutOf(main)->branch, QStringLiteral("trunk"));
}

} // namespace
} // namespace tolvik
