#include "database/chat_db_test_support.h"

#include <QSet>

namespace tolvik {

namespace {

const QStringList kChatDbMessageColumns = {
    "id", "room_id", "user_id", "sender_actor_id", "actor_kind", "content", "created_at", "updated_at", "message_type",
    "sender_name", "sender_avatar", "file_url", "file_name", "file_size", "reply_to_id", "is_edited", "is_deleted",
    "deleted_for_all", "thread_count", "reactions", "mentions", "ai_context", "call_type", "call_status", "call_duration",
    "call_participants", "workflow_options", "selected_option", "suggestions", "workflow_steps", "ai_message_content",
    "is_delivered", "is_read", "read_at", "delivered_recipient_at", "is_optimistic", "is_forwarded", "is_pinned",
    "pinned_at", "pinned_by", "mail_source", "gmail_message_id", "mail_attachments", "mail_subject", "mail_to_emails",
    "gmail_thread_id", "status", "retry_count", "delivered_at", "actions", "whatsapp_direction", "whatsapp_message_id",
    "local_file_path", "download_status", "server_seq_id", "metadata", "audience", "source_internal_message_id",
    "sender_external_identity_id", "sender_authority_user_id", "sender_authority_name", "sender_authority_avatar",
    "generation_status", "moved_from_room_id", "moved_at", "private_to", "moved_by_actor_id", "sender_purpose_built",
    "sender_owner_user_id"};

const QStringList kChatDbRoomColumns = {
    "id", "name", "description", "avatar_url", "room_type", "is_private", "participant_ids", "admin_ids",
    "last_message_id", "last_message_at", "last_message_content", "last_message_sender", "last_message_sender_id",
    "message_count", "unread_count", "unread_mention_count", "created_by", "created_at", "updated_at",
    "notification_settings", "gmail_thread_id", "gmail_user_id", "mail_subject", "participant_emails", "mail_source",
    "mail_aggregation_type", "google_email", "has_external_participants", "last_message_audience", "team_id", "task_id",
    "parent_room_id", "root_room_id", "source_message_id", "thread_depth", "is_following", "inherits_membership",
    "document_id", "internal_member_count", "has_inbound_email", "has_outbound_email", "marked_unread",
    "aside_of_message_id", "viewer_last_activity_at", "reply_count", "reply_count_at", "reply_count_seq", "left_at",
    "direct_members", "viewer_blocked_by_peer", "viewer_blocks_peer", "last_message_sender_kind", "visibility",
    "has_email_guests", "is_archived", "list_section", "default_list_section", "has_event_sources", "embed",
    "embed_record", "mirror"};

const QStringList kChatDbParticipantColumns = {
    "chat_id", "actor_id", "actor_kind", "user_id", "user_name", "user_avatar", "is_online", "last_seen", "is_typing",
    "is_muted", "membership_class", "access_level", "internal_visible_from", "external_visible_from", "is_orchestrator",
    "is_purpose_built"};

// A file as version 29 left it: messages, participants and the retry queue in
// their old shapes (senders NOT NULL, no actor columns), with rows.
const QString kChatDbVersion29 = QStringLiteral(R"(
CREATE TABLE messages (id TEXT PRIMARY KEY, room_id TEXT NOT NULL, user_id TEXT NOT NULL, content TEXT NOT NULL,
  created_at TEXT NOT NULL, updated_at TEXT, message_type TEXT NOT NULL, sender_name TEXT NOT NULL, sender_avatar TEXT,
  file_url TEXT, file_name TEXT, file_size INTEGER, reply_to_id TEXT, is_edited INTEGER DEFAULT 0,
  is_deleted INTEGER DEFAULT 0, thread_count INTEGER DEFAULT 0, reactions TEXT, mentions TEXT, ai_context TEXT,
  is_delivered INTEGER DEFAULT 1, is_read INTEGER DEFAULT 0, is_pinned INTEGER DEFAULT 0, pinned_at TEXT, pinned_by TEXT,
  status TEXT DEFAULT 'sent', retry_count INTEGER DEFAULT 0, delivered_at TEXT, actions TEXT, server_seq_id INTEGER,
  metadata TEXT, deleted_for_all INTEGER DEFAULT 0, local_file_path TEXT, download_status INTEGER DEFAULT 0,
  audience TEXT NOT NULL DEFAULT 'internal', source_internal_message_id TEXT);
CREATE INDEX idx_messages_room_created ON messages(room_id, created_at DESC);
CREATE TABLE chat_sync_status (chat_id TEXT PRIMARY KEY, last_sync_at INTEGER NOT NULL, is_fully_synced INTEGER DEFAULT 0);
CREATE TABLE chat_rooms (id TEXT PRIMARY KEY, name TEXT, description TEXT, avatar_url TEXT, room_type TEXT NOT NULL,
  is_private INTEGER DEFAULT 1, participant_ids TEXT, admin_ids TEXT, last_message_id TEXT, last_message_at TEXT,
  last_message_content TEXT, last_message_sender TEXT, last_message_sender_id TEXT, message_count INTEGER DEFAULT 0,
  unread_count INTEGER DEFAULT 0, unread_mention_count INTEGER DEFAULT 0, created_by TEXT NOT NULL,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL, notification_settings TEXT, team_id TEXT, task_id TEXT,
  parent_room_id TEXT, root_room_id TEXT, source_message_id TEXT, thread_depth INTEGER DEFAULT 0,
  is_following INTEGER DEFAULT 0, has_external_participants INTEGER DEFAULT 0, last_message_audience TEXT,
  external_source TEXT, whatsapp_jid TEXT, whatsapp_chat_type TEXT);
CREATE TABLE chat_participants (chat_id TEXT NOT NULL, user_id TEXT NOT NULL, user_name TEXT NOT NULL,
  user_avatar TEXT, is_online INTEGER DEFAULT 0, last_seen TEXT, is_typing INTEGER DEFAULT 0, is_muted INTEGER DEFAULT 0,
  membership_class TEXT NOT NULL DEFAULT 'internal', PRIMARY KEY (chat_id, user_id));
CREATE TABLE chat_drafts (chat_id TEXT PRIMARY KEY, draft_text TEXT NOT NULL, reply_to_id TEXT, updated_at TEXT NOT NULL,
  draft_attachments TEXT);
CREATE TABLE upload_queue (id TEXT PRIMARY KEY, chat_id TEXT NOT NULL, file_path TEXT NOT NULL, file_name TEXT NOT NULL,
  file_type TEXT NOT NULL, message_content TEXT, status TEXT DEFAULT 'pending', retry_count INTEGER DEFAULT 0,
  created_at TEXT NOT NULL);
CREATE TABLE message_queue (id TEXT PRIMARY KEY, chat_id TEXT NOT NULL, content TEXT NOT NULL, message_type TEXT NOT NULL,
  file_url TEXT, file_name TEXT, file_size INTEGER, reply_to_id TEXT, sender_id TEXT NOT NULL, sender_name TEXT NOT NULL,
  sender_avatar TEXT, status TEXT DEFAULT 'pending', retry_count INTEGER DEFAULT 0, created_at TEXT NOT NULL);
CREATE TABLE call_queue (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, caller_id TEXT NOT NULL, callee_ids TEXT NOT NULL,
  call_type TEXT NOT NULL, chat_room_id TEXT, title TEXT, payload TEXT, status TEXT DEFAULT 'pending',
  retry_count INTEGER DEFAULT 0, created_at TEXT NOT NULL, last_retry_at TEXT);
CREATE TABLE media (id TEXT PRIMARY KEY, message_id TEXT, remote_url TEXT NOT NULL, thumbnail_url TEXT, local_path TEXT,
  sha256 TEXT, mime_type TEXT, size INTEGER, download_status INTEGER DEFAULT 0, gallery_state INTEGER DEFAULT 0,
  last_accessed TEXT, last_verified TEXT, downloaded_at TEXT);
CREATE INDEX idx_media_message ON media(message_id);
CREATE TABLE chat_room_user_state (chat_id TEXT PRIMARY KEY, deleted_at TEXT, cleared_at TEXT,
  is_pinned INTEGER DEFAULT 0, is_archived INTEGER DEFAULT 0, is_muted INTEGER DEFAULT 0, updated_at TEXT);
CREATE TABLE chat_action_queue (id TEXT PRIMARY KEY, chat_id TEXT NOT NULL, action TEXT NOT NULL,
  action_ts TEXT NOT NULL, blocked_user_id TEXT, status TEXT DEFAULT 'pending', retry_count INTEGER DEFAULT 0,
  created_at TEXT NOT NULL);
CREATE TABLE group_receipt_cache (room_id TEXT NOT NULL, message_id TEXT NOT NULL, kind TEXT NOT NULL,
  user_ids TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (message_id, kind));
CREATE INDEX idx_group_receipt_room ON group_receipt_cache(room_id, kind);
CREATE TABLE chat_read_state (chat_id TEXT PRIMARY KEY, last_read_seq INTEGER NOT NULL DEFAULT 0, last_read_at TEXT,
  updated_at TEXT NOT NULL);
INSERT INTO messages (id, room_id, user_id, content, created_at, message_type, sender_name, status, server_seq_id)
  VALUES ('m1', 'r1', 'u-alice', 'hello', '2026-01-02T10:00:00.000Z', 'text', 'Alice', 'sent', 7);
INSERT INTO messages (id, room_id, user_id, content, created_at, message_type, sender_name, status)
  VALUES ('local_1', 'r1', 'u-bob', 'pending one', '2026-01-02T10:01:00.000Z', 'text', 'Bob', 'pending');
INSERT INTO chat_rooms (id, name, room_type, created_by, created_at, updated_at, whatsapp_jid)
  VALUES ('r1', 'General', 'group', 'u-alice', '2026-01-01T00:00:00.000Z', '2026-01-02T10:00:00.000Z', 'jid');
INSERT INTO chat_participants (chat_id, user_id, user_name) VALUES ('r1', 'u-alice', 'Alice');
INSERT INTO chat_participants (chat_id, user_id, user_name, membership_class) VALUES ('r1', 'u-bob', 'Bob', 'external');
INSERT INTO message_queue (id, chat_id, content, message_type, sender_id, sender_name, created_at)
  VALUES ('local_1', 'r1', 'pending one', 'text', 'u-bob', 'Bob', '2026-01-02T10:01:00');
INSERT INTO chat_drafts (chat_id, draft_text, updated_at) VALUES ('r1', 'half a thought', '2026-01-02T10:02:00');
INSERT INTO chat_sync_status (chat_id, last_sync_at) VALUES ('r1', 1767348000000);
)");

} // namespace

class ChatDbSchema : public test::ChatDbTest
{
protected:
    // Every table's columns, for comparing a file before and after an open.
    QMap<QString, QStringList> schemaSnapshot()
    {
        QMap<QString, QStringList> out;
        for (const QString& table : objectNames(QStringLiteral("table")))
            out.insert(table, columns(table));
        return out;
    }
};

TEST_F(ChatDbSchema, NewFileHasTheFourteenTablesFiveIndexesAndExactColumns)
{
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 62);
    QStringList expectedTables = chat_schema::tableNames();
    expectedTables.sort();
    EXPECT_EQ(objectNames(QStringLiteral("table")), expectedTables);
    EXPECT_EQ(objectNames(QStringLiteral("index")),
              (QStringList{"idx_group_receipt_room", "idx_media_message", "idx_messages_pinned", "idx_messages_room_page",
                           "idx_messages_unsent"}));
    EXPECT_EQ(columns(QStringLiteral("messages")), kChatDbMessageColumns);
    EXPECT_EQ(columns(QStringLiteral("chat_rooms")), kChatDbRoomColumns);
    EXPECT_EQ(columns(QStringLiteral("chat_participants")), kChatDbParticipantColumns);
    EXPECT_EQ(notNullColumns(QStringLiteral("chat_participants")),
              (QStringList{"chat_id", "membership_class", "access_level"}));
    EXPECT_EQ(notNullColumns(QStringLiteral("messages")),
              (QStringList{"room_id", "content", "created_at", "message_type", "audience"}));
    EXPECT_EQ(notNullColumns(QStringLiteral("message_queue")),
              (QStringList{"chat_id", "content", "message_type", "created_at"}));
    EXPECT_EQ(columns(QStringLiteral("chat_drafts")),
              (QStringList{"chat_id", "draft_text", "reply_to_id", "draft_attachments", "draft_mentions", "updated_at"}));
}

TEST_F(ChatDbSchema, ColumnProbeOfMissingAndPresentTables)
{
    auto work = db()->transaction([](SqliteConnection& c) {
        return QPair<chat_schema::ColumnNullability, chat_schema::ColumnNullability>(
            chat_schema::columnNullability(c, QStringLiteral("no_such_table")),
            chat_schema::columnNullability(c, QStringLiteral("chat_participants")));
    });
    const auto [missing, participants] = test::waitForTask(std::move(work));
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(participants.names(), kChatDbParticipantColumns);
    EXPECT_TRUE(participants.isNotNull(QStringLiteral("access_level")));
    EXPECT_FALSE(participants.isNotNull(QStringLiteral("actor_id")));
}

TEST_F(ChatDbSchema, AddingAColumnTwiceIsSilentButAMissingTableIsAnError)
{
    auto twice = db()->transaction([](SqliteConnection& c) {
        chat_schema::addColumnIfMissing(c, QStringLiteral("ALTER TABLE chat_rooms ADD COLUMN mirror TEXT"));
    });
    EXPECT_NO_THROW(test::waitForTask(std::move(twice)));
    auto missing = db()->transaction([](SqliteConnection& c) {
        chat_schema::addColumnIfMissing(c, QStringLiteral("ALTER TABLE nowhere ADD COLUMN x TEXT"));
    });
    EXPECT_THROW(test::waitForTask(std::move(missing)), SqliteError);
}

TEST_F(ChatDbSchema, Version29FileKeepsEveryRowAndGainsActorColumns)
{
    // A rebuild interrupted earlier left its work table behind.
    writeFixture(29, kChatDbVersion29 + QStringLiteral("CREATE TABLE messages_v30 (junk TEXT); "
                                                       "INSERT INTO messages_v30 VALUES ('left over');"));

    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 62);
    EXPECT_EQ(texts(QStringLiteral("SELECT id || '|' || sender_actor_id || '|' || user_id || '|' || audience "
                                   "FROM messages ORDER BY id")),
              (QStringList{"local_1|u-bob|u-bob|internal", "m1|u-alice|u-alice|internal"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT server_seq_id FROM messages WHERE id = 'm1'")), 7);
    EXPECT_EQ(texts(QStringLiteral("SELECT actor_id || '|' || user_id || '|' || membership_class || '|' || access_level "
                                   "FROM chat_participants ORDER BY actor_id")),
              (QStringList{"u-alice|u-alice|internal|participate", "u-bob|u-bob|external|participate"}));
    EXPECT_EQ(texts(QStringLiteral("SELECT id || '|' || sender_id FROM message_queue")), QStringList{"local_1|u-bob"});
    EXPECT_EQ(texts(QStringLiteral("SELECT draft_text FROM chat_drafts")), QStringList{"half a thought"});
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM chat_sync_status")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM chat_rooms")), 1);

    // No work table is left, and the senders became nullable.
    for (const QString& table : objectNames(QStringLiteral("table")))
        EXPECT_FALSE(table.endsWith(QLatin1String("_v30"))) << table.toStdString();
    EXPECT_EQ(objectNames(QStringLiteral("table")).size(), 14);
    EXPECT_EQ(columns(QStringLiteral("messages")), kChatDbMessageColumns);
    EXPECT_EQ(columns(QStringLiteral("chat_participants")), kChatDbParticipantColumns);
    for (const char* column : {"user_id", "sender_name"})
        EXPECT_FALSE(notNullColumns(QStringLiteral("messages")).contains(QString::fromUtf8(column)));
    EXPECT_FALSE(notNullColumns(QStringLiteral("chat_participants")).contains(QStringLiteral("user_name")));
    EXPECT_FALSE(notNullColumns(QStringLiteral("message_queue")).contains(QStringLiteral("sender_id")));
    EXPECT_TRUE(columns(QStringLiteral("chat_drafts")).contains(QStringLiteral("draft_mentions")));
    EXPECT_TRUE(objectNames(QStringLiteral("index")).contains(QStringLiteral("idx_messages_room_page")));
    EXPECT_FALSE(objectNames(QStringLiteral("index")).contains(QStringLiteral("idx_messages_room_created")));
    // Older files keep their messenger columns; the new ones come last.
    EXPECT_TRUE(columns(QStringLiteral("chat_rooms")).contains(QStringLiteral("whatsapp_jid")));
    EXPECT_EQ(columns(QStringLiteral("chat_rooms")).last(), QStringLiteral("mirror"));
}

TEST_F(ChatDbSchema, Version59FileGainsOnlyTheMirrorColumn)
{
    writeCreatedAt(59);
    QMap<QString, QStringList> expected;
    {
        SqliteDb raw;
        test::waitForTask(raw.open(path(), 59));
        for (const QString& table : chat_schema::tableNames()) {
            QStringList names;
            const SqlRows rows = test::waitForTask(raw.query(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(")")));
            for (const SqlRow& row : rows.rows)
                names.append(row.value(u"name").asText().value_or(QString()));
            expected.insert(table, names);
        }
        test::waitForTask(raw.close());
    }
    EXPECT_FALSE(expected.value(QStringLiteral("chat_rooms")).contains(QStringLiteral("mirror")));
    expected[QStringLiteral("chat_rooms")].append(QStringLiteral("mirror"));

    EXPECT_EQ(schemaSnapshot(), expected);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 62);
}

TEST_F(ChatDbSchema, NewerFileIsKeptAndRecordedAs62)
{
    writeCreatedAt(62, QStringLiteral("ALTER TABLE chat_rooms ADD COLUMN from_the_future TEXT; "
                                      "CREATE TABLE future_things (x TEXT); "
                                      "INSERT INTO cache_meta (key, value) VALUES ('owner_user_id', 'u1');"));
    {
        SqliteDb raw;
        test::waitForTask(raw.open(path(), 62));
        test::waitForTask(raw.execute(QStringLiteral("PRAGMA user_version = 63")));
        test::waitForTask(raw.close());
    }
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 62);
    EXPECT_TRUE(objectNames(QStringLiteral("table")).contains(QStringLiteral("future_things")));
    EXPECT_EQ(columns(QStringLiteral("chat_rooms")).last(), QStringLiteral("from_the_future"));
    EXPECT_EQ(texts(QStringLiteral("SELECT value FROM cache_meta")), QStringList{"u1"});
}

TEST_F(ChatDbSchema, Version60FileTradesTheRoomIndexForThePageIndexAndKeepsItsRows)
{
    writeCreatedAt(60, QStringLiteral("INSERT INTO messages (id, room_id, content, created_at, message_type, server_seq_id) "
                                      "VALUES ('m1', 'r1', 'kept', '2026-03-01T10:00:00.000Z', 'text', 3);"));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 62);
    const QStringList indexes = objectNames(QStringLiteral("index"));
    EXPECT_TRUE(indexes.contains(QStringLiteral("idx_messages_room_page")));
    EXPECT_FALSE(indexes.contains(QStringLiteral("idx_messages_room_created")));
    EXPECT_EQ(texts(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'idx_messages_room_page'")),
              QStringList{"CREATE INDEX idx_messages_room_page ON messages(room_id, created_at DESC, server_seq_id DESC)"});
    EXPECT_EQ(texts(QStringLiteral("SELECT content FROM messages")), QStringList{"kept"});
    // A room page is read through it, without sorting the room's rows.
    QStringList steps;
    for (const SqlRow& row : query(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM messages WHERE room_id = 'r1' AND "
                                                  "is_deleted = 0 ORDER BY created_at DESC, server_seq_id DESC LIMIT 50"))
                                 .rows)
        steps.append(row.value(u"detail").asText().value_or(QString()));
    const QString plan = steps.join(u'|');
    EXPECT_TRUE(plan.contains(QStringLiteral("idx_messages_room_page"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
}

// The few unsent and pinned rows are found without reading every cached message.
TEST_F(ChatDbSchema, Version61FileFindsUnsentAndPinnedRowsThroughTheirIndexes)
{
    writeCreatedAt(61, QStringLiteral("INSERT INTO messages (id, room_id, content, created_at, message_type, status, is_pinned) "
                                      "VALUES ('m1', 'r1', 'kept', '2026-03-01T10:00:00.000Z', 'text', 'pending', 1);"));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 62);
    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM messages WHERE status IN ('pending', 'failed') AND retry_count < 5")),
              QStringList{"m1"});
    struct Case
    {
        const char* sql;
        const char* index;
    };
    for (const Case& c :
         {Case{"SELECT id FROM messages WHERE status IN ('pending', 'failed') AND user_id IS NOT NULL AND user_id != 'u'",
               "idx_messages_unsent"},
          Case{"SELECT * FROM messages WHERE status IN ('pending', 'failed') AND retry_count < 5 ORDER BY created_at",
               "idx_messages_unsent"},
          Case{"SELECT 1 FROM messages WHERE status IN ('pending', 'failed') AND retry_count >= 5 LIMIT 1",
               "idx_messages_unsent"},
          Case{"SELECT id FROM messages WHERE is_pinned = 1", "idx_messages_pinned"}}) {
        SCOPED_TRACE(c.sql);
        QStringList steps;
        for (const SqlRow& row : query(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromUtf8(c.sql)).rows)
            steps.append(row.value(u"detail").asText().value_or(QString()));
        const QString plan = steps.join(u'|');
        EXPECT_TRUE(plan.contains(QString::fromUtf8(c.index))) << plan.toStdString();
        EXPECT_FALSE(steps.contains(QStringLiteral("SCAN messages"))) << "the whole table is read: " << plan.toStdString();
    }
}

TEST_F(ChatDbSchema, Version1FileStartsOverInsteadOfFailingEveryOpen)
{
    writeFixture(1, QStringLiteral(
        "CREATE TABLE messages (id TEXT PRIMARY KEY, room_id TEXT NOT NULL, user_id TEXT NOT NULL, content TEXT NOT NULL, "
        "created_at TEXT NOT NULL, message_type TEXT NOT NULL, sender_name TEXT NOT NULL);"
        "CREATE TABLE chat_sync_status (chat_id TEXT PRIMARY KEY, last_sync_at INTEGER NOT NULL);"
        "INSERT INTO messages VALUES ('m1', 'r1', 'u1', 'old', '2020-01-01T00:00:00.000Z', 'text', 'U');"));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 62);
    EXPECT_EQ(objectNames(QStringLiteral("table")).size(), 14);
    EXPECT_EQ(columns(QStringLiteral("messages")), kChatDbMessageColumns);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages")), 0);
}

TEST_F(ChatDbSchema, Version10FileLosesCachedMessagesAndKeepsRoomsAndDrafts)
{
    writeFixture(10, QStringLiteral(
        "CREATE TABLE messages (id TEXT PRIMARY KEY, room_id TEXT NOT NULL, user_id TEXT NOT NULL, content TEXT NOT NULL, "
        "created_at TEXT NOT NULL, updated_at TEXT, message_type TEXT NOT NULL, sender_name TEXT NOT NULL);"
        "CREATE TABLE chat_sync_status (chat_id TEXT PRIMARY KEY, last_sync_at INTEGER NOT NULL, is_fully_synced INTEGER DEFAULT 0);"
        "CREATE TABLE chat_rooms (id TEXT PRIMARY KEY, name TEXT, room_type TEXT NOT NULL, created_by TEXT NOT NULL, "
        "created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
        "CREATE TABLE chat_participants (chat_id TEXT NOT NULL, user_id TEXT NOT NULL, user_name TEXT NOT NULL, "
        "PRIMARY KEY (chat_id, user_id));"
        "CREATE TABLE chat_drafts (chat_id TEXT PRIMARY KEY, draft_text TEXT NOT NULL, reply_to_id TEXT, updated_at TEXT NOT NULL);"
        "INSERT INTO messages VALUES ('m1', 'r1', 'u1', 'old', '2020-01-01T00:00:00.000Z', NULL, 'text', 'U');"
        "INSERT INTO chat_sync_status VALUES ('r1', 1, 1);"
        "INSERT INTO chat_rooms VALUES ('r1', 'Kept', 'group', 'u1', '2020-01-01T00:00:00.000Z', '2020-01-01T00:00:00.000Z');"
        "INSERT INTO chat_participants VALUES ('r1', 'u1', 'U');"
        "INSERT INTO chat_drafts VALUES ('r1', 'draft', NULL, '2020-01-01T00:00:00');"));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 62);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM chat_sync_status")), 0);
    EXPECT_EQ(texts(QStringLiteral("SELECT name FROM chat_rooms")), QStringList{"Kept"});
    EXPECT_EQ(texts(QStringLiteral("SELECT actor_id FROM chat_participants")), QStringList{"u1"});
    EXPECT_EQ(texts(QStringLiteral("SELECT draft_text FROM chat_drafts")), QStringList{"draft"});
    EXPECT_EQ(columns(QStringLiteral("messages")).size(), kChatDbMessageColumns.size());
    for (const char* column : {"team_id", "parent_room_id", "inherits_membership", "direct_members", "mirror"})
        EXPECT_TRUE(columns(QStringLiteral("chat_rooms")).contains(QString::fromUtf8(column))) << column;
}

TEST_F(ChatDbSchema, Version35FileGainsSenderAuthorityAndLaterColumns)
{
    // A file written by version 35 itself had no sender authority yet.
    writeCreatedAt(35, QStringLiteral("ALTER TABLE messages DROP COLUMN sender_authority_user_id; "
                                      "ALTER TABLE messages DROP COLUMN sender_authority_name; "
                                      "ALTER TABLE messages DROP COLUMN sender_authority_avatar;"));
    EXPECT_TRUE(columns(QStringLiteral("chat_rooms")).contains(QStringLiteral("aside_of_message_id")));
    for (const char* column : {"sender_authority_user_id", "sender_authority_name", "sender_authority_avatar",
                               "moved_by_actor_id", "sender_owner_user_id"})
        EXPECT_TRUE(columns(QStringLiteral("messages")).contains(QString::fromUtf8(column))) << column;
    EXPECT_EQ(columns(QStringLiteral("chat_participants")), kChatDbParticipantColumns);
    EXPECT_TRUE(objectNames(QStringLiteral("table")).contains(QStringLiteral("cache_meta")));
}

TEST_F(ChatDbSchema, FailedUpgradeKeepsTheFileAndIsTriedAgain)
{
    // Version 33 without participants: the additive step of version 36 has no table to change.
    writeCreatedAt(33, QStringLiteral("DROP TABLE chat_participants; INSERT INTO chat_drafts VALUES "
                                      "('r1', 'keep', NULL, NULL, NULL, '2020-01-01T00:00:00')"));
    EXPECT_THROW(test::waitForTask(helper().database()), SqliteError);
    EXPECT_THROW(test::waitForTask(helper().database()), SqliteError);

    SqliteDb raw;
    test::waitForTask(raw.open(path(), 33));
    const SqlRows version = test::waitForTask(raw.query(QStringLiteral("PRAGMA user_version")));
    EXPECT_EQ(version.rows.first().at(0).asInt64(), 33);
    const SqlRows drafts = test::waitForTask(raw.query(QStringLiteral("SELECT draft_text FROM chat_drafts")));
    EXPECT_EQ(drafts.size(), 1);
    const SqlRows meta = test::waitForTask(raw.query(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'cache_meta'")));
    EXPECT_TRUE(meta.isEmpty());
}

TEST_F(ChatDbSchema, OneOpenIsSharedByConcurrentCallers)
{
    auto first = helper().database();
    auto second = helper().database();
    const auto a = test::waitForTask(std::move(first));
    const auto b = test::waitForTask(std::move(second));
    EXPECT_EQ(a.get(), b.get());
    // Later calls keep answering the same open file, one connection for good.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::waitForTask(helper().database()).get(), a.get()) << i;
}

} // namespace tolvik
