// The chat cache ends with its session while a store's call still waits on the database thread:
// the answer comes back to stores that are gone. Each case starts one call, destroys the helper
// before the database answers, and checks that the call ends with its store's empty value, leaves
// no connection open and writes nothing more (under ASan: reads nothing freed).
#include "chat_db_test_support.h"
#include "database/cache_test_support.h"
#include "database/sqlite_error.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "support/open_files.h"

#include <QDir>

#include <functional>
#include <memory>

namespace tolvik {
namespace {

ChatRoom outlivedRoom(const QString& id)
{
    ChatRoom room;
    room.id = id;
    room.name = QStringLiteral("Room ") + id;
    room.type = ChatRoomType::group;
    room.createdBy = QStringLiteral("ada");
    room.createdAt = test::chatDbAt("2026-01-01T00:00:00Z");
    room.updatedAt = test::chatDbAt("2026-01-01T00:00:00Z");
    room.lastMessageAt = test::chatDbAt("2026-01-02T00:00:00Z");
    return room;
}

template <typename T>
QCoro::Task<int> outlivedSize(QCoro::Task<T> work)
{
    const T rows = co_await std::move(work);
    co_return int(rows.size());
}

template <typename T>
QCoro::Task<int> outlivedFound(QCoro::Task<std::optional<T>> work)
{
    const std::optional<T> found = co_await std::move(work);
    co_return found ? 1 : 0;
}

struct OutlivedCacheCase
{
    const char* name;
    // The file is open (with a room and a queued upload) before the call starts.
    bool warm;
    // The cache is bound to Ada, so reads first ask the owner record.
    bool bound;
    std::function<QCoro::Task<int>(ChatDatabaseHelper&)> start;
    int answer;
    // A clear goes on over the connection it holds: only its bookkeeping stops.
    bool keepsRows = true;
};

std::ostream& operator<<(std::ostream& out, const OutlivedCacheCase& c)
{
    return out << c.name;
}

// A close that waits for the first open, which lands after the cache is gone.
QCoro::Task<int> outlivedCloseDuringOpen(ChatDatabaseHelper& helper)
{
    auto open = helper.database();
    auto closing = helper.close();
    const int threw = co_await test::endedInThrow(std::move(closing));
    try {
        co_await std::move(open);
    } catch (const SqliteError&) {
        // The open lost to the close.
    }
    co_return threw;
}

QList<QPair<QString, ChatSyncStateStore::Watermarks>> outlivedMarks()
{
    QList<QPair<QString, ChatSyncStateStore::Watermarks>> marks;
    marks.append({QStringLiteral("r1"), {QStringLiteral("2026-01-03T00:00:00Z"), std::nullopt}});
    marks.append({QStringLiteral("r2"), {QStringLiteral("2026-01-03T00:00:00Z"), std::nullopt}});
    return marks;
}

const std::vector<OutlivedCacheCase>& outlivedCacheCases()
{
    static const std::vector<OutlivedCacheCase> cases{
        {"TheFirstOpen", false, false,
         [](ChatDatabaseHelper& h) { return outlivedSize(h.rooms().getChatRooms()); }, 0},
        {"TheRoomListAfterItsQuery", true, false,
         [](ChatDatabaseHelper& h) { return outlivedSize(h.rooms().getChatRooms()); }, 0},
        {"ACachedRoomBehindTheOwnerRecord", true, true,
         [](ChatDatabaseHelper& h) { return outlivedFound(h.rooms().getCachedChatRoom(QStringLiteral("r1"))); }, 0},
        {"QueueRowsBehindTheOwnerRecord", true, true,
         [](ChatDatabaseHelper& h) { return outlivedSize(h.queues().getPendingUploads()); }, 0},
        {"AStoredMessagePage", true, false,
         [](ChatDatabaseHelper& h) { return outlivedFound(h.messages().getMessageById(QStringLiteral("m1"))); }, 0},
        {"ClearingARoomAfterItsStateRow", true, false,
         [](ChatDatabaseHelper& h) {
             return test::endedInThrow(h.rooms().setRoomClearedAt(QStringLiteral("r1"), QStringLiteral("2026-01-03T00:00:00Z")));
         },
         0},
        {"ServerWatermarksAfterTheFirstRoom", true, false,
         [](ChatDatabaseHelper& h) { return test::endedInThrow(h.syncState().reconcileServerWatermarks(outlivedMarks())); }, 0},
        {"ClearingEveryTable", true, false, [](ChatDatabaseHelper& h) { return test::endedInThrow(h.clearAll(true)); }, 0,
         false},
        {"ClaimingAnOpenCache", true, false,
         [](ChatDatabaseHelper& h) { return test::endedInThrow(h.claimCacheForOwner(QStringLiteral("ada"))); }, 0},
        {"ClosingWhileTheFirstOpenIsUnderWay", false, false,
         [](ChatDatabaseHelper& h) { return outlivedCloseDuringOpen(h); }, 0},
    };
    return cases;
}

class ChatDbOutlived : public ::testing::TestWithParam<OutlivedCacheCase>
{
protected:
    QString path() const { return _dir.filePath(QStringLiteral("brisko_chat.db")); }
    std::unique_ptr<ChatDatabaseHelper> make() const
    {
        return std::make_unique<ChatDatabaseHelper>([file = path()] { return file; });
    }
    QTemporaryDir _dir;
};

TEST_P(ChatDbOutlived, AnAnswerForAGoneCacheEndsTheCallEmptyAndLeavesNothingOpen)
{
    const OutlivedCacheCase& c = GetParam();
    auto helper = make();
    if (c.warm) {
        test::waitForTask(helper->rooms().saveChatRooms({outlivedRoom(QStringLiteral("r1")), outlivedRoom(QStringLiteral("r2"))}));
        test::waitForTask(helper->queues().queueUpload(QStringLiteral("m1"), QStringLiteral("r1"), QStringLiteral("/tmp/f.png"),
                                                       QStringLiteral("f.png"), QStringLiteral("file"), std::nullopt));
    }
    if (c.bound)
        test::waitForTask(helper->bindOwner(QStringLiteral("ada")));

    auto work = c.start(*helper);
    helper.reset();
    EXPECT_EQ(test::waitForTask(std::move(work)), c.answer);
    EXPECT_EQ(test::openFilesUnder(_dir.path()), QStringList{}) << "a connection outlived its cache";

    // What the gone cache held is as it was: the call wrote nothing after it ended.
    if (c.warm && c.keepsRows) {
        auto next = make();
        EXPECT_EQ(test::waitForTask(next->rooms().getChatRooms()).size(), 2);
        EXPECT_EQ(test::waitForTask(next->queues().getPendingUploads()).size(), 1);
        std::shared_ptr<SqliteDb> db = test::waitForTask(next->database());
        const SqlRows states = test::waitForTask(db->query(QStringLiteral("SELECT chat_id FROM chat_room_user_state")));
        EXPECT_LE(states.size(), 1) << "a watermark was stored past the first room";
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ChatDbOutlived, ::testing::ValuesIn(outlivedCacheCases()),
                         [](const ::testing::TestParamInfo<OutlivedCacheCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvik
