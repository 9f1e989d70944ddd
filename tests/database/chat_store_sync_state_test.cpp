#include "database/chat_db_test_support.h"

#include "utils/time/iso_time.h"

#include <QScopeGuard>

#include <ctime>

namespace tolvik {

class ChatStoreSyncState : public test::ChatDbTest
{
protected:
    using Watermarks = ChatSyncStateStore::Watermarks;
    void reconcile(const QString& room, std::optional<QString> cleared, std::optional<QString> deleted)
    {
        QList<QPair<QString, Watermarks>> marks;
        marks.append({room, Watermarks{cleared, deleted}});
        test::waitForTask(helper().syncState().reconcileServerWatermarks(marks));
    }
    QStringList roomState(const QString& room)
    {
        return texts(QStringLiteral("SELECT COALESCE(deleted_at, '-') || ' ' || COALESCE(cleared_at, '-') FROM chat_room_user_state "
                                    "WHERE chat_id = ?"),
                     {room});
    }
};

TEST_F(ChatStoreSyncState, ReadCursorOnlyMovesForward)
{
    const Instant first = *parseIsoStrict(QStringLiteral("2026-01-01T10:00:00Z"));
    const Instant second = *parseIsoStrict(QStringLiteral("2026-01-01T11:00:00Z"));
    test::waitForTask(helper().syncState().saveReadCursor(QStringLiteral("r1"), 55, first));
    test::waitForTask(helper().syncState().saveReadCursor(QStringLiteral("r1"), 40, second));
    test::waitForTask(helper().syncState().saveReadCursor(QStringLiteral("r2"), 3, std::nullopt));
    const QMap<QString, qint64> cursors = test::waitForTask(helper().syncState().getReadCursors());
    EXPECT_EQ(cursors.value(QStringLiteral("r1")), 55);
    EXPECT_EQ(cursors.value(QStringLiteral("r2")), 3);
    EXPECT_EQ(texts(QStringLiteral("SELECT last_read_at FROM chat_read_state WHERE chat_id = 'r1'")),
              QStringList{formatWireTime(second)});
    test::waitForTask(helper().syncState().saveReadCursor(QStringLiteral("r1"), 60, std::nullopt));
    EXPECT_EQ(texts(QStringLiteral("SELECT last_read_seq || ' ' || last_read_at FROM chat_read_state WHERE chat_id = 'r1'")),
              QStringList{QStringLiteral("60 ") + formatWireTime(second)});
}

TEST_F(ChatStoreSyncState, ReceiptsMergeAndReadInSlices)
{
    exec(QStringLiteral("INSERT INTO group_receipt_cache (room_id, message_id, kind, user_ids, updated_at) "
                        "VALUES ('r1', 'm1', 'read', '[\"a\",\"b\"]', 't')"));
    test::waitForTask(helper().syncState().upsertGroupReceipts(QStringLiteral("r1"), QStringLiteral("m1"), QStringLiteral("read"), {QStringLiteral("b")}));
    EXPECT_EQ(texts(QStringLiteral("SELECT user_ids FROM group_receipt_cache WHERE message_id = 'm1'")), QStringList{R"(["b","a"])"});
    test::waitForTask(helper().syncState().upsertGroupReceipts(QStringLiteral("r1"), QString(), QStringLiteral("read"), {QStringLiteral("z")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM group_receipt_cache")), 1);

    QStringList ids;
    for (int i = 0; i < 250; ++i) {
        const QString id = QStringLiteral("x%1").arg(i);
        ids.append(id);
        test::waitForTask(helper().syncState().upsertGroupReceipts(QStringLiteral("r1"), id, QStringLiteral("delivery"), {QStringLiteral("u")}));
    }
    ids.append(QString());
    const QMap<QString, QStringList> read =
        test::waitForTask(helper().syncState().getGroupReceiptsForMessages(QStringLiteral("r1"), QStringLiteral("delivery"), ids));
    EXPECT_EQ(read.size(), 250);
    EXPECT_EQ(read.value(QStringLiteral("x249")), QStringList{"u"});

    test::waitForTask(helper().syncState().deleteGroupReceiptsForRoom(QStringLiteral("r1")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM group_receipt_cache")), 0);
}

TEST_F(ChatStoreSyncState, ABatchOfReceiptsJoinsEachWithWhatIsStored)
{
    exec(QStringLiteral("INSERT INTO group_receipt_cache (room_id, message_id, kind, user_ids, updated_at) VALUES "
                        "('r1', 'm1', 'read', '[\"a\"]', 't'), ('r1', 'bad', 'read', 'not json', 't')"));
    QMap<QString, QStringList> batch;
    batch.insert(QStringLiteral("m1"), {QStringLiteral("b"), QStringLiteral("a")});
    batch.insert(QStringLiteral("m2"), {QStringLiteral("c")});
    batch.insert(QStringLiteral("bad"), {QStringLiteral("d")});
    batch.insert(QString(), {QStringLiteral("z")});
    test::waitForTask(helper().syncState().upsertGroupReceiptsBatch(QStringLiteral("r1"), QStringLiteral("read"), batch));
    EXPECT_EQ(texts(QStringLiteral("SELECT message_id || ' ' || user_ids FROM group_receipt_cache ORDER BY message_id")),
              (QStringList{QStringLiteral("bad not json"), QStringLiteral(R"(m1 ["b","a"])"), QStringLiteral(R"(m2 ["c"])")}))
        << "an unreadable row is kept and does not stop the others";
}

TEST_F(ChatStoreSyncState, SyncStatusAndMaxSequence)
{
    const QString room = QStringLiteral("r1");
    EXPECT_EQ(test::waitForTask(helper().syncState().getLastSyncTime(room)), std::nullopt);
    EXPECT_EQ(test::waitForTask(helper().syncState().getMaxServerSeq(room)), 0);

    test::waitForTask(helper().syncState().updateSyncStatus(room, Instant::fromMicros(5'000'999)));
    test::waitForTask(helper().syncState().markChatFullySynced(room));
    EXPECT_TRUE(test::waitForTask(helper().syncState().isChatFullySynced(room)));
    // Marking keeps the recorded time; a new sync clears the mark.
    EXPECT_EQ(test::waitForTask(helper().syncState().getLastSyncTime(room)), Instant::fromMillis(5000));
    test::waitForTask(helper().syncState().updateSyncStatus(room, Instant::fromMillis(6000)));
    EXPECT_FALSE(test::waitForTask(helper().syncState().isChatFullySynced(room)));

    exec(QStringLiteral("INSERT INTO messages (id, room_id, content, created_at, message_type, server_seq_id) VALUES "
                        "('a', 'r1', 'x', 't', 'text', 7), ('b', 'r1', 'x', 't', 'text', 12), ('c', 'r2', 'x', 't', 'text', 99)"));
    EXPECT_EQ(test::waitForTask(helper().syncState().getMaxServerSeq(room)), 12);
    const QHash<QString, qint64> many = test::waitForTask(
        helper().syncState().getMaxServerSeqs({QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("empty")}));
    EXPECT_EQ(many, (QHash<QString, qint64>{{QStringLiteral("r1"), 12}, {QStringLiteral("r2"), 99}, {QStringLiteral("empty"), 0}}));
}

TEST_F(ChatStoreSyncState, WatermarksOnlyAdvance)
{
    const QString room = QStringLiteral("r1");
    reconcile(room, QStringLiteral("2026-01-01T10:00:00Z"), QStringLiteral("2026-01-01T10:00:00Z"));
    EXPECT_EQ(roomState(room), QStringList{"2026-01-01T10:00:00.000Z 2026-01-01T10:00:00.000Z"});

    // deleted_at 09:00 over a stored 10:00 changes nothing.
    reconcile(room, std::nullopt, QStringLiteral("2026-01-01T09:00:00Z"));
    EXPECT_EQ(roomState(room), QStringList{"2026-01-01T10:00:00.000Z 2026-01-01T10:00:00.000Z"});
    // cleared_at 11:00 over 10:00 advances and leaves deleted_at.
    reconcile(room, QStringLiteral("2026-01-01T11:00:00Z"), QStringLiteral("2026-01-01T10:00:00Z"));
    EXPECT_EQ(roomState(room), QStringList{"2026-01-01T10:00:00.000Z 2026-01-01T11:00:00.000Z"});

    // Nothing to reconcile: neither a new row nor a change.
    reconcile(QStringLiteral("r2"), std::nullopt, std::nullopt);
    reconcile(QStringLiteral("r2"), QStringLiteral("not a time"), QStringLiteral("yesterday"));
    EXPECT_TRUE(roomState(QStringLiteral("r2")).isEmpty());
}

TEST_F(ChatStoreSyncState, ZonelessServerWatermarksAreUtc)
{
    // A zone far from UTC, so reading the text as local time would show.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    const auto restore = qScopeGuard([savedTz] {
        if (savedTz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedTz);
        tzset();
    });
    const QString room = QStringLiteral("r1");
    reconcile(room, QStringLiteral("2026-01-01T10:00:00"), std::nullopt);
    EXPECT_EQ(roomState(room), QStringList{"- 2026-01-01T10:00:00.000Z"});
    reconcile(room, QStringLiteral("2026-01-01T10:30:00+02:00"), std::nullopt);
    EXPECT_EQ(roomState(room), QStringList{"- 2026-01-01T10:00:00.000Z"});
}

TEST_F(ChatStoreSyncState, KeysetCursorsRoundTrip)
{
    test::waitForTask(helper().syncState().setRoomListCursor(QStringLiteral("u1"), QStringLiteral("2026-01-01T00:00:00.000Z"), QStringLiteral("r9")));
    test::waitForTask(helper().syncState().setRoomReconcileCursor(QStringLiteral("r1"), QStringLiteral("41"), std::nullopt));
    EXPECT_EQ(test::waitForTask(helper().syncState().roomListCursor(QStringLiteral("u1"))),
              (ChatSyncStateStore::KeysetCursor{QStringLiteral("2026-01-01T00:00:00.000Z"), QStringLiteral("r9")}));
    EXPECT_EQ(test::waitForTask(helper().syncState().roomReconcileCursor(QStringLiteral("r1"))),
              (ChatSyncStateStore::KeysetCursor{QStringLiteral("41"), std::nullopt}));
    EXPECT_EQ(texts(QStringLiteral("SELECT value FROM cache_meta WHERE key = 'room_reconcile_after:r1'")), QStringList{"41|"});
    EXPECT_EQ(test::waitForTask(helper().syncState().roomListCursor(QStringLiteral("nobody"))), std::nullopt);

    struct Case
    {
        std::optional<QString> stored;
        std::optional<ChatSyncStateStore::KeysetCursor> expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("x|"), ChatSyncStateStore::KeysetCursor{QStringLiteral("x"), std::nullopt}},
        {QStringLiteral("legacy"), ChatSyncStateStore::KeysetCursor{QStringLiteral("legacy"), std::nullopt}},
        {QStringLiteral("a|b|c"), ChatSyncStateStore::KeysetCursor{QStringLiteral("a"), QStringLiteral("b|c")}},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatSyncStateStore::parseKeysetCursor(c.stored), c.expected) << c.stored.value_or(QStringLiteral("<null>")).toStdString();
}

} // namespace tolvik
