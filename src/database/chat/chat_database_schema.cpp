#include "database/chat/chat_database_schema.h"

#include "database/sqlite_connection.h"
#include "database/sqlite_error.h"
#include "utils/logging/logging.h"

#include <QDebug>

#include <initializer_list>

namespace tolvik::chat_schema {

namespace {

// Column definitions of the version-60 shapes, in the order of a new file.
const QStringList& chatSchemaMessageColumns()
{
    static const QStringList columns = {
        QStringLiteral("id TEXT PRIMARY KEY"),
        QStringLiteral("room_id TEXT NOT NULL"),
        QStringLiteral("user_id TEXT"),
        QStringLiteral("sender_actor_id TEXT"),
        QStringLiteral("actor_kind TEXT"),
        QStringLiteral("content TEXT NOT NULL"),
        QStringLiteral("created_at TEXT NOT NULL"),
        QStringLiteral("updated_at TEXT"),
        QStringLiteral("message_type TEXT NOT NULL"),
        QStringLiteral("sender_name TEXT"),
        QStringLiteral("sender_avatar TEXT"),
        QStringLiteral("file_url TEXT"),
        QStringLiteral("file_name TEXT"),
        QStringLiteral("file_size INTEGER"),
        QStringLiteral("reply_to_id TEXT"),
        QStringLiteral("is_edited INTEGER DEFAULT 0"),
        QStringLiteral("is_deleted INTEGER DEFAULT 0"),
        QStringLiteral("deleted_for_all INTEGER DEFAULT 0"),
        QStringLiteral("thread_count INTEGER DEFAULT 0"),
        QStringLiteral("reactions TEXT"),
        QStringLiteral("mentions TEXT"),
        QStringLiteral("ai_context TEXT"),
        QStringLiteral("call_type TEXT"),
        QStringLiteral("call_status TEXT"),
        QStringLiteral("call_duration INTEGER"),
        QStringLiteral("call_participants TEXT"),
        QStringLiteral("workflow_options TEXT"),
        QStringLiteral("selected_option TEXT"),
        QStringLiteral("suggestions TEXT"),
        QStringLiteral("workflow_steps TEXT"),
        QStringLiteral("ai_message_content TEXT"),
        QStringLiteral("is_delivered INTEGER DEFAULT 1"),
        QStringLiteral("is_read INTEGER DEFAULT 0"),
        QStringLiteral("read_at TEXT"),
        QStringLiteral("delivered_recipient_at TEXT"),
        QStringLiteral("is_optimistic INTEGER DEFAULT 0"),
        QStringLiteral("is_forwarded INTEGER DEFAULT 0"),
        QStringLiteral("is_pinned INTEGER DEFAULT 0"),
        QStringLiteral("pinned_at TEXT"),
        QStringLiteral("pinned_by TEXT"),
        QStringLiteral("mail_source TEXT"),
        QStringLiteral("gmail_message_id TEXT"),
        QStringLiteral("mail_attachments TEXT"),
        QStringLiteral("mail_subject TEXT"),
        QStringLiteral("mail_to_emails TEXT"),
        QStringLiteral("gmail_thread_id TEXT"),
        QStringLiteral("status TEXT DEFAULT 'sent'"),
        QStringLiteral("retry_count INTEGER DEFAULT 0"),
        QStringLiteral("delivered_at TEXT"),
        QStringLiteral("actions TEXT"),
        QStringLiteral("whatsapp_direction TEXT"),
        QStringLiteral("whatsapp_message_id TEXT"),
        QStringLiteral("local_file_path TEXT"),
        QStringLiteral("download_status INTEGER DEFAULT 0"),
        QStringLiteral("server_seq_id INTEGER"),
        QStringLiteral("metadata TEXT"),
        QStringLiteral("audience TEXT NOT NULL DEFAULT 'internal'"),
        QStringLiteral("source_internal_message_id TEXT"),
        QStringLiteral("sender_external_identity_id TEXT"),
        QStringLiteral("sender_authority_user_id TEXT"),
        QStringLiteral("sender_authority_name TEXT"),
        QStringLiteral("sender_authority_avatar TEXT"),
        QStringLiteral("generation_status TEXT"),
        QStringLiteral("moved_from_room_id TEXT"),
        QStringLiteral("moved_at TEXT"),
        QStringLiteral("private_to TEXT"),
        QStringLiteral("moved_by_actor_id TEXT"),
        QStringLiteral("sender_purpose_built INTEGER"),
        QStringLiteral("sender_owner_user_id TEXT"),
    };
    return columns;
}

const QStringList& chatSchemaRoomColumns()
{
    // The first shape: from id to last_message_audience; later steps add the rest.
    static const QStringList columns = {
        QStringLiteral("id TEXT PRIMARY KEY"),
        QStringLiteral("name TEXT"),
        QStringLiteral("description TEXT"),
        QStringLiteral("avatar_url TEXT"),
        QStringLiteral("room_type TEXT NOT NULL"),
        QStringLiteral("is_private INTEGER DEFAULT 1"),
        QStringLiteral("participant_ids TEXT"),
        QStringLiteral("admin_ids TEXT"),
        QStringLiteral("last_message_id TEXT"),
        QStringLiteral("last_message_at TEXT"),
        QStringLiteral("last_message_content TEXT"),
        QStringLiteral("last_message_sender TEXT"),
        QStringLiteral("last_message_sender_id TEXT"),
        QStringLiteral("message_count INTEGER DEFAULT 0"),
        QStringLiteral("unread_count INTEGER DEFAULT 0"),
        QStringLiteral("unread_mention_count INTEGER DEFAULT 0"),
        QStringLiteral("created_by TEXT NOT NULL"),
        QStringLiteral("created_at TEXT NOT NULL"),
        QStringLiteral("updated_at TEXT NOT NULL"),
        QStringLiteral("notification_settings TEXT"),
        QStringLiteral("gmail_thread_id TEXT"),
        QStringLiteral("gmail_user_id TEXT"),
        QStringLiteral("mail_subject TEXT"),
        QStringLiteral("participant_emails TEXT"),
        QStringLiteral("mail_source TEXT"),
        QStringLiteral("mail_aggregation_type TEXT"),
        QStringLiteral("google_email TEXT"),
        QStringLiteral("has_external_participants INTEGER DEFAULT 0"),
        QStringLiteral("last_message_audience TEXT"),
    };
    return columns;
}

const QStringList& chatSchemaParticipantColumns()
{
    // The version-30 shape (chat_id to access_level); later steps add the floors and flags.
    static const QStringList columns = {
        QStringLiteral("chat_id TEXT NOT NULL"),
        QStringLiteral("actor_id TEXT"),
        QStringLiteral("actor_kind TEXT"),
        QStringLiteral("user_id TEXT"),
        QStringLiteral("user_name TEXT"),
        QStringLiteral("user_avatar TEXT"),
        QStringLiteral("is_online INTEGER DEFAULT 0"),
        QStringLiteral("last_seen TEXT"),
        QStringLiteral("is_typing INTEGER DEFAULT 0"),
        QStringLiteral("is_muted INTEGER DEFAULT 0"),
        QStringLiteral("membership_class TEXT NOT NULL DEFAULT 'internal'"),
        QStringLiteral("access_level TEXT NOT NULL DEFAULT 'participate'"),
    };
    return columns;
}

QString chatSchemaJoin(const QStringList& columns, qsizetype count, const QString& tail = QString())
{
    QStringList parts = columns.mid(0, count);
    if (!tail.isEmpty())
        parts.append(tail);
    return parts.join(QStringLiteral(", "));
}

// Column definitions of the messages list from `first` up to and including `last`,
// leaving out `skip`.
QStringList chatSchemaMessageRange(const QString& last, const QStringList& skip = {})
{
    QStringList out;
    for (const QString& def : chatSchemaMessageColumns()) {
        const QString name = def.section(QLatin1Char(' '), 0, 0);
        if (!skip.contains(name))
            out.append(def);
        if (name == last)
            break;
    }
    return out;
}

const QString kChatMessagesIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_room_created ON messages(room_id, created_at DESC)");

QString chatMessagesSchema(const QString& table)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QStringLiteral(" (")
        + chatSchemaMessageRange(QStringLiteral("private_to")).join(QStringLiteral(", ")) + QStringLiteral(")");
}

QString chatParticipantsSchema(const QString& table)
{
    const QStringList& columns = chatSchemaParticipantColumns();
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QStringLiteral(" (")
        + chatSchemaJoin(columns, columns.size(), QStringLiteral("PRIMARY KEY (chat_id, actor_id)")) + QStringLiteral(")");
}

QString chatMessageQueueColumns(bool firstShape)
{
    const QString sender = firstShape ? QStringLiteral("sender_id TEXT NOT NULL, sender_name TEXT NOT NULL")
                                      : QStringLiteral("sender_id TEXT, sender_name TEXT");
    return QStringLiteral("id TEXT PRIMARY KEY, chat_id TEXT NOT NULL, content TEXT NOT NULL, "
                          "message_type TEXT NOT NULL, file_url TEXT, file_name TEXT, file_size INTEGER, "
                          "reply_to_id TEXT, ")
        + sender
        + QStringLiteral(", sender_avatar TEXT, status TEXT DEFAULT 'pending', retry_count INTEGER DEFAULT 0, "
                         "created_at TEXT NOT NULL");
}

QString chatMessageQueueSchema(const QString& table)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QStringLiteral(" (") + chatMessageQueueColumns(false)
        + QStringLiteral(")");
}

// --- statement kinds ---

void chatSchemaTolerant(SqliteConnection& c, const QString& sql)
{
    try {
        c.execute(sql);
    } catch (const std::exception& error) {
        qCDebug(logCategory("chat.db")) << "ignored during chat schema work:" << error.what();
    }
}

QString chatSchemaAdd(const QString& table, const QString& definition)
{
    return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + definition;
}

// Columns the table already holds are passed over: a new file's tables are made whole, and an
// ALTER refused for each of them costs a failure raised and caught at every sign-out's new file.
void chatSchemaAdditive(SqliteConnection& c, const QString& table, std::initializer_list<const char*> definitions)
{
    const ColumnNullability columns = columnNullability(c, table);
    for (const char* def : definitions) {
        const QString definition = QString::fromUtf8(def);
        const QString column = definition.section(u' ', 0, 0, QString::SectionSkipEmpty);
        if (!column.isEmpty() && columns.contains(column))
            continue;
        addColumnIfMissing(c, chatSchemaAdd(table, definition));
    }
}

void chatSchemaGuarded(SqliteConnection& c, const QString& table, std::initializer_list<const char*> definitions)
{
    if (columnNullability(c, table).isEmpty())
        return;
    chatSchemaAdditive(c, table, definitions);
}

void chatSchemaPresenceTested(SqliteConnection& c, const QString& table, const QString& column, const QString& definition)
{
    const ColumnNullability columns = columnNullability(c, table);
    if (columns.isEmpty() || columns.contains(column))
        return;
    c.execute(chatSchemaAdd(table, definition));
}

void chatSchemaTolerantAdd(SqliteConnection& c, const QString& table, std::initializer_list<const char*> definitions)
{
    for (const char* def : definitions)
        chatSchemaTolerant(c, chatSchemaAdd(table, QString::fromUtf8(def)));
}

// --- the steps, named after the version that introduced them ---

void createV2Tables(SqliteConnection& c)
{
    const QStringList& rooms = chatSchemaRoomColumns();
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS chat_rooms (") + chatSchemaJoin(rooms, rooms.size())
              + QStringLiteral(")"));
    c.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS chat_participants (chat_id TEXT NOT NULL, user_id TEXT NOT NULL, "
        "user_name TEXT NOT NULL, user_avatar TEXT, is_online INTEGER DEFAULT 0, last_seen TEXT, "
        "is_typing INTEGER DEFAULT 0, is_muted INTEGER DEFAULT 0, "
        "membership_class TEXT NOT NULL DEFAULT 'internal', PRIMARY KEY (chat_id, user_id))"));
}

void createV8Tables(SqliteConnection& c)
{
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS chat_drafts (chat_id TEXT PRIMARY KEY, draft_text TEXT NOT NULL, "
                             "reply_to_id TEXT, draft_attachments TEXT, draft_mentions TEXT, updated_at TEXT NOT NULL)"));
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS upload_queue (id TEXT PRIMARY KEY, chat_id TEXT NOT NULL, "
                             "file_path TEXT NOT NULL, file_name TEXT NOT NULL, file_type TEXT NOT NULL, "
                             "message_content TEXT, status TEXT DEFAULT 'pending', retry_count INTEGER DEFAULT 0, "
                             "created_at TEXT NOT NULL)"));
}

void createV9Tables(SqliteConnection& c)
{
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS message_queue (") + chatMessageQueueColumns(true)
              + QStringLiteral(")"));
}

void createV11Tables(SqliteConnection& c)
{
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS call_queue (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, "
                             "caller_id TEXT NOT NULL, callee_ids TEXT NOT NULL, call_type TEXT NOT NULL, "
                             "chat_room_id TEXT, title TEXT, payload TEXT, status TEXT DEFAULT 'pending', "
                             "retry_count INTEGER DEFAULT 0, created_at TEXT NOT NULL, last_retry_at TEXT)"));
}

void createV12Columns(SqliteConnection& c)
{
    chatSchemaTolerantAdd(c, QStringLiteral("chat_rooms"), {"team_id TEXT", "task_id TEXT"});
}

void createV20Tables(SqliteConnection& c)
{
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS media (id TEXT PRIMARY KEY, message_id TEXT, "
                             "remote_url TEXT NOT NULL, thumbnail_url TEXT, local_path TEXT, sha256 TEXT, "
                             "mime_type TEXT, size INTEGER, download_status INTEGER DEFAULT 0, "
                             "gallery_state INTEGER DEFAULT 0, last_accessed TEXT, last_verified TEXT, "
                             "downloaded_at TEXT)"));
    c.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_media_message ON media(message_id)"));
}

void createV22Tables(SqliteConnection& c)
{
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS chat_room_user_state (chat_id TEXT PRIMARY KEY, "
                             "deleted_at TEXT, cleared_at TEXT, is_pinned INTEGER DEFAULT 0, "
                             "is_archived INTEGER DEFAULT 0, is_muted INTEGER DEFAULT 0, updated_at TEXT)"));
}

void createV23Tables(SqliteConnection& c)
{
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS chat_action_queue (id TEXT PRIMARY KEY, chat_id TEXT NOT NULL, "
                             "action TEXT NOT NULL, action_ts TEXT NOT NULL, blocked_user_id TEXT, "
                             "status TEXT DEFAULT 'pending', retry_count INTEGER DEFAULT 0, created_at TEXT NOT NULL)"));
}

void createV25Tables(SqliteConnection& c)
{
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS group_receipt_cache (room_id TEXT NOT NULL, "
                             "message_id TEXT NOT NULL, kind TEXT NOT NULL, user_ids TEXT NOT NULL, "
                             "updated_at TEXT NOT NULL, PRIMARY KEY (message_id, kind))"));
    c.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_group_receipt_room ON group_receipt_cache(room_id, kind)"));
}

void createV26Tables(SqliteConnection& c)
{
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS chat_read_state (chat_id TEXT PRIMARY KEY, "
                             "last_read_seq INTEGER NOT NULL DEFAULT 0, last_read_at TEXT, updated_at TEXT NOT NULL)"));
}

void createV27Columns(SqliteConnection& c)
{
    chatSchemaTolerantAdd(c, QStringLiteral("chat_rooms"),
                          {"parent_room_id TEXT", "root_room_id TEXT", "source_message_id TEXT",
                           "thread_depth INTEGER DEFAULT 0", "is_following INTEGER DEFAULT 0"});
}

void createV28Columns(SqliteConnection& c)
{
    chatSchemaAdditive(c, QStringLiteral("messages"), {"audience TEXT NOT NULL DEFAULT 'internal'"});
    chatSchemaAdditive(c, QStringLiteral("chat_rooms"),
                       {"has_external_participants INTEGER DEFAULT 0", "last_message_audience TEXT"});
    chatSchemaAdditive(c, QStringLiteral("chat_participants"), {"membership_class TEXT NOT NULL DEFAULT 'internal'"});
}

void createV29Columns(SqliteConnection& c)
{
    chatSchemaAdditive(c, QStringLiteral("messages"), {"source_internal_message_id TEXT"});
}

void rebuildMessagesForActors(SqliteConnection& c)
{
    const ColumnNullability columns = columnNullability(c, QStringLiteral("messages"));
    if (columns.isEmpty()) {
        c.execute(chatMessagesSchema(QStringLiteral("messages")));
        c.execute(kChatMessagesIndex);
        return;
    }
    const bool hasAll = columns.contains(QStringLiteral("sender_actor_id")) && columns.contains(QStringLiteral("actor_kind"))
        && columns.contains(QStringLiteral("audience")) && columns.contains(QStringLiteral("source_internal_message_id"));
    if (hasAll && !columns.isNotNull(QStringLiteral("user_id")) && !columns.isNotNull(QStringLiteral("sender_name")))
        return;
    rebuildTable(c, QStringLiteral("messages"), chatMessagesSchema, {kChatMessagesIndex},
                 {{QStringLiteral("sender_actor_id"), QStringLiteral("user_id")}});
}

void rebuildChatParticipantsForActors(SqliteConnection& c)
{
    const ColumnNullability columns = columnNullability(c, QStringLiteral("chat_participants"));
    if (columns.isEmpty()) {
        c.execute(chatParticipantsSchema(QStringLiteral("chat_participants")));
        return;
    }
    const bool hasAll = columns.contains(QStringLiteral("actor_id")) && columns.contains(QStringLiteral("actor_kind"))
        && columns.contains(QStringLiteral("membership_class"));
    if (hasAll && !columns.isNotNull(QStringLiteral("user_id")) && !columns.isNotNull(QStringLiteral("user_name")))
        return;
    rebuildTable(c, QStringLiteral("chat_participants"), chatParticipantsSchema, {},
                 {{QStringLiteral("actor_id"), QStringLiteral("user_id")}});
}

void rebuildMessageQueueForActors(SqliteConnection& c)
{
    const ColumnNullability columns = columnNullability(c, QStringLiteral("message_queue"));
    if (columns.isEmpty()) {
        c.execute(chatMessageQueueSchema(QStringLiteral("message_queue")));
        return;
    }
    if (!columns.isNotNull(QStringLiteral("sender_id")) && !columns.isNotNull(QStringLiteral("sender_name")))
        return;
    rebuildTable(c, QStringLiteral("message_queue"), chatMessageQueueSchema, {});
}

void createV30ActorColumns(SqliteConnection& c)
{
    rebuildMessagesForActors(c);
    rebuildChatParticipantsForActors(c);
    rebuildMessageQueueForActors(c);
}

void createV31ExternalSenderColumn(SqliteConnection& c)
{
    chatSchemaPresenceTested(c, QStringLiteral("messages"), QStringLiteral("sender_external_identity_id"),
                             QStringLiteral("sender_external_identity_id TEXT"));
}

void createV32GenerationStatusColumn(SqliteConnection& c)
{
    chatSchemaPresenceTested(c, QStringLiteral("messages"), QStringLiteral("generation_status"),
                             QStringLiteral("generation_status TEXT"));
}

void createV33DraftMentionsColumn(SqliteConnection& c)
{
    chatSchemaPresenceTested(c, QStringLiteral("chat_drafts"), QStringLiteral("draft_mentions"),
                             QStringLiteral("draft_mentions TEXT"));
}

void createV34InheritsMembershipColumn(SqliteConnection& c)
{
    chatSchemaAdditive(c, QStringLiteral("chat_rooms"), {"inherits_membership INTEGER DEFAULT 1"});
}

void createV35DocumentIdColumn(SqliteConnection& c)
{
    chatSchemaAdditive(c, QStringLiteral("chat_rooms"), {"document_id TEXT"});
}

void createV36AccessLevelColumn(SqliteConnection& c)
{
    chatSchemaAdditive(c, QStringLiteral("chat_participants"), {"access_level TEXT NOT NULL DEFAULT 'participate'"});
}

void createV37LensFacetColumns(SqliteConnection& c)
{
    chatSchemaAdditive(c, QStringLiteral("chat_rooms"),
                       {"internal_member_count INTEGER DEFAULT 0", "has_inbound_email INTEGER DEFAULT 0",
                        "has_outbound_email INTEGER DEFAULT 0"});
}

void createV38MarkedUnreadColumn(SqliteConnection& c)
{
    chatSchemaAdditive(c, QStringLiteral("chat_rooms"), {"marked_unread INTEGER DEFAULT 0"});
}

void createV39MovedColumns(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("messages"), {"moved_from_room_id TEXT", "moved_at TEXT"});
}

void createV40SenderAuthorityColumns(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("messages"),
                      {"sender_authority_user_id TEXT", "sender_authority_name TEXT", "sender_authority_avatar TEXT"});
}

void createV41AsideColumn(SqliteConnection& c)
{
    chatSchemaAdditive(c, QStringLiteral("chat_rooms"), {"aside_of_message_id TEXT"});
}

void createV42CacheMeta(SqliteConnection& c)
{
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS cache_meta (key TEXT PRIMARY KEY, value TEXT)"));
}

void createV43PrivateAudienceColumns(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("messages"), {"private_to TEXT"});
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"viewer_last_activity_at TEXT"});
}

void createV44ReplyCountColumns(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"reply_count INTEGER", "reply_count_at TEXT"});
}

void createV45ReplyCountSeqColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"reply_count_seq INTEGER"});
}

void createV46SeatFloorAndDepartureColumns(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_participants"), {"internal_visible_from TEXT", "external_visible_from TEXT"});
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"left_at TEXT"});
}

void createV47MovedByColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("messages"), {"moved_by_actor_id TEXT"});
}

void createV48DirectMembersColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"direct_members TEXT"});
}

void createV49BlockColumns(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"viewer_blocked_by_peer INTEGER", "viewer_blocks_peer INTEGER"});
}

void createV50SenderKindColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"last_message_sender_kind TEXT"});
}

void createV51RoomVisibilityColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"visibility TEXT"});
}

void createV52EmailGuestsColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"has_email_guests INTEGER DEFAULT 0"});
}

void createV53ArchivedColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"is_archived INTEGER DEFAULT 0"});
}

void createV54OrchestratorColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_participants"), {"is_orchestrator INTEGER DEFAULT 0"});
}

void createV55PurposeBuiltColumns(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("messages"), {"sender_purpose_built INTEGER"});
    chatSchemaGuarded(c, QStringLiteral("chat_participants"), {"is_purpose_built INTEGER DEFAULT 0"});
}

void createV56SenderOwnerColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("messages"), {"sender_owner_user_id TEXT"});
}

void createV57ListSectionColumns(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"),
                      {"list_section TEXT", "default_list_section TEXT", "has_event_sources INTEGER DEFAULT 0"});
}

void createV58EmbedColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"embed TEXT"});
}

void createV59EmbedRecordColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"embed_record TEXT"});
}

void createV60MirrorColumn(SqliteConnection& c)
{
    chatSchemaGuarded(c, QStringLiteral("chat_rooms"), {"mirror TEXT"});
}

// Room pages read newest first by (created_at, server_seq_id): this index
// hands them over in that order, so a page reads only its own rows instead of
// sorting the room's. The (room_id, created_at) index it replaces is its prefix.
void createV61RoomPageIndex(SqliteConnection& c)
{
    c.execute(QStringLiteral("DROP INDEX IF EXISTS idx_messages_room_created"));
    c.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_messages_room_page ON messages(room_id, created_at DESC, server_seq_id DESC)"));
}

// The send queues, the cache's claim and the pinned list look for a few rows among every
// cached message (a hundred thousand at a thousand rooms): these hold only those rows, so
// each look reads them instead of the whole table.
void createV62UnsentAndPinnedIndexes(SqliteConnection& c)
{
    c.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_messages_unsent ON messages(status) WHERE status IN ('pending', 'failed')"));
    c.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_pinned ON messages(id) WHERE is_pinned = 1"));
}

using ChatSchemaStep = void (*)(SqliteConnection&);

// V43 to V62, in ascending order.
const QList<QPair<int, ChatSchemaStep>>& chatSchemaLateSteps()
{
    static const QList<QPair<int, ChatSchemaStep>> steps = {
        {43, createV43PrivateAudienceColumns}, {44, createV44ReplyCountColumns},
        {45, createV45ReplyCountSeqColumn},    {46, createV46SeatFloorAndDepartureColumns},
        {47, createV47MovedByColumn},          {48, createV48DirectMembersColumn},
        {49, createV49BlockColumns},           {50, createV50SenderKindColumn},
        {51, createV51RoomVisibilityColumn},   {52, createV52EmailGuestsColumn},
        {53, createV53ArchivedColumn},         {54, createV54OrchestratorColumn},
        {55, createV55PurposeBuiltColumns},    {56, createV56SenderOwnerColumn},
        {57, createV57ListSectionColumns},     {58, createV58EmbedColumn},
        {59, createV59EmbedRecordColumn},      {60, createV60MirrorColumn},
        {61, createV61RoomPageIndex},          {62, createV62UnsentAndPinnedIndexes},
    };
    return steps;
}

// Drops every table of the fixed lists, work tables included.
void chatSchemaDropAll(SqliteConnection& c)
{
    for (const QString& table : tableNames()) {
        c.execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        c.execute(QStringLiteral("DROP TABLE IF EXISTS ") + table + QStringLiteral("_v30"));
    }
}

} // namespace

const QStringList& tableNames()
{
    static const QStringList names = {
        QStringLiteral("messages"),          QStringLiteral("chat_sync_status"),
        QStringLiteral("chat_rooms"),        QStringLiteral("chat_drafts"),
        QStringLiteral("upload_queue"),      QStringLiteral("message_queue"),
        QStringLiteral("chat_participants"), QStringLiteral("call_queue"),
        QStringLiteral("chat_action_queue"), QStringLiteral("group_receipt_cache"),
        QStringLiteral("media"),             QStringLiteral("chat_room_user_state"),
        QStringLiteral("chat_read_state"),   QStringLiteral("cache_meta"),
    };
    return names;
}

bool ColumnNullability::contains(const QString& column) const
{
    for (const auto& entry : _columns) {
        if (entry.first == column)
            return true;
    }
    return false;
}

bool ColumnNullability::isNotNull(const QString& column) const
{
    for (const auto& entry : _columns) {
        if (entry.first == column)
            return entry.second;
    }
    return false;
}

QStringList ColumnNullability::names() const
{
    QStringList out;
    for (const auto& entry : _columns)
        out.append(entry.first);
    return out;
}

ColumnNullability columnNullability(SqliteConnection& connection, const QString& table)
{
    ColumnNullability out;
    const SqlRows rows = connection.query(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(")"));
    for (const SqlRow& row : rows.rows) {
        const QString name = row.value(u"name").asText().value_or(QString());
        const qint64 notNull = row.hasColumn(u"notnull") ? row.value(u"notnull").asInt64().value_or(0) : 0;
        out.add(name, notNull != 0);
    }
    return out;
}

void addColumnIfMissing(SqliteConnection& connection, const QString& statement)
{
    try {
        connection.execute(statement);
    } catch (const SqliteError& error) {
        if (error.isDuplicateColumn() || error.message().toLower().contains(QLatin1String("duplicate column")))
            return;
        throw;
    }
}

void rebuildTable(SqliteConnection& connection, const QString& table, const TableSchema& schema,
                  const QStringList& indexStatements, const QList<QPair<QString, QString>>& seedFrom)
{
    const QString work = table + QStringLiteral("_v30");
    connection.execute(QStringLiteral("DROP TABLE IF EXISTS ") + work);
    connection.execute(schema(work));
    const ColumnNullability oldColumns = columnNullability(connection, table);
    const ColumnNullability newColumns = columnNullability(connection, work);

    QStringList targets;
    QStringList sources;
    for (const QString& column : newColumns.names()) {
        if (oldColumns.contains(column)) {
            targets.append(column);
            sources.append(column);
        }
    }
    for (const auto& [newColumn, oldColumn] : seedFrom) {
        if (!targets.contains(newColumn) && newColumns.contains(newColumn) && oldColumns.contains(oldColumn)) {
            targets.append(newColumn);
            sources.append(oldColumn);
        }
    }
    if (!targets.isEmpty()) {
        connection.execute(QStringLiteral("INSERT INTO ") + work + QStringLiteral(" (") + targets.join(QStringLiteral(", "))
                           + QStringLiteral(") SELECT ") + sources.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                           + table);
    }
    connection.execute(QStringLiteral("DROP TABLE ") + table);
    connection.execute(QStringLiteral("ALTER TABLE ") + work + QStringLiteral(" RENAME TO ") + table);
    for (const QString& statement : indexStatements)
        connection.execute(statement);
}

void createDatabase(SqliteConnection& c, int version)
{
    // messages in its first shape; the V30 rebuild brings it to its later shape.
    QStringList first = chatSchemaMessageRange(QStringLiteral("source_internal_message_id"),
                                               {QStringLiteral("sender_actor_id"), QStringLiteral("actor_kind")});
    first.replace(first.indexOf(QStringLiteral("user_id TEXT")), QStringLiteral("user_id TEXT NOT NULL"));
    first.replace(first.indexOf(QStringLiteral("sender_name TEXT")), QStringLiteral("sender_name TEXT NOT NULL"));
    c.execute(QStringLiteral("CREATE TABLE messages (") + first.join(QStringLiteral(", ")) + QStringLiteral(")"));
    c.execute(QStringLiteral("CREATE INDEX idx_messages_room_created ON messages(room_id, created_at DESC)"));
    c.execute(QStringLiteral("CREATE TABLE chat_sync_status (chat_id TEXT PRIMARY KEY, last_sync_at INTEGER NOT NULL, "
                             "is_fully_synced INTEGER DEFAULT 0)"));

    const QList<QPair<int, ChatSchemaStep>> early = {
        {2, createV2Tables},
        {8, createV8Tables},
        {9, createV9Tables},
        {11, createV11Tables},
        {12, createV12Columns},
        {20, createV20Tables},
        {22, createV22Tables},
        {23, createV23Tables},
        {25, createV25Tables},
        {26, createV26Tables},
        {27, createV27Columns},
        {28, createV28Columns},
        {29, createV29Columns},
        {30, createV30ActorColumns},
        // V32 and V33 are not needed: the rebuilt messages and the new chat_drafts hold their columns.
        {31, createV31ExternalSenderColumn},
        {34, createV34InheritsMembershipColumn},
        {35, createV35DocumentIdColumn},
        {36, createV36AccessLevelColumn},
        {37, createV37LensFacetColumns},
        {38, createV38MarkedUnreadColumn},
        {39, createV39MovedColumns},
        {40, createV40SenderAuthorityColumns},
        {41, createV41AsideColumn},
        {42, createV42CacheMeta},
    };
    for (const auto& [stepVersion, step] : early) {
        if (stepVersion <= version)
            step(c);
    }
    for (const auto& [stepVersion, step] : chatSchemaLateSteps()) {
        if (stepVersion <= version)
            step(c);
    }
}

void upgradeDatabase(SqliteConnection& c, int v, int /*newVersion*/)
{
    // A version-1 file has no rooms or participants yet, and the steps below
    // expect both: it holds no queues or unsent work, so it starts over.
    if (v < 2) {
        chatSchemaDropAll(c);
        createDatabase(c, kVersion);
        return;
    }

    // The newer table steps, newest first.
    if (v < 42) createV42CacheMeta(c);
    if (v < 41) createV41AsideColumn(c);
    if (v < 40) createV40SenderAuthorityColumns(c);
    if (v < 39) createV39MovedColumns(c);
    const QList<QPair<int, ChatSchemaStep>> descending = {
        {38, createV38MarkedUnreadColumn},
        {37, createV37LensFacetColumns},
        {36, createV36AccessLevelColumn},
        {35, createV35DocumentIdColumn},
        {34, createV34InheritsMembershipColumn},
        {33, createV33DraftMentionsColumn},
        {32, createV32GenerationStatusColumn},
        {31, createV31ExternalSenderColumn},
        {30, createV30ActorColumns},
        {29, createV29Columns},
        {28, createV28Columns},
        {27, createV27Columns},
        {26, createV26Tables},
        {25, createV25Tables},
    };
    for (const auto& [stepVersion, step] : descending) {
        if (v < stepVersion)
            step(c);
    }

    const QString messages = QStringLiteral("messages");
    const QString rooms = QStringLiteral("chat_rooms");
    if (v < 24)
        chatSchemaTolerant(c, QStringLiteral("ALTER TABLE messages ADD COLUMN metadata TEXT"));
    if (v < 23)
        createV23Tables(c);
    if (v < 22)
        createV22Tables(c);
    if (v < 21)
        chatSchemaTolerant(c, QStringLiteral("ALTER TABLE messages ADD COLUMN deleted_for_all INTEGER DEFAULT 0"));
    if (v < 20)
        createV20Tables(c);
    if (v < 17)
        chatSchemaTolerantAdd(c, messages, {"local_file_path TEXT", "download_status INTEGER DEFAULT 0"});
    if (v < 16) {
        chatSchemaTolerant(c, QStringLiteral("DELETE FROM messages"));
        chatSchemaTolerant(c, QStringLiteral("DELETE FROM chat_sync_status"));
    }
    if (v < 15) {
        chatSchemaTolerantAdd(c, messages, {"whatsapp_direction TEXT", "whatsapp_message_id TEXT"});
        chatSchemaTolerantAdd(c, rooms, {"external_source TEXT", "whatsapp_jid TEXT", "whatsapp_chat_type TEXT"});
        chatSchemaTolerant(c, QStringLiteral("DELETE FROM messages WHERE room_id IN "
                                             "(SELECT id FROM chat_rooms WHERE external_source='whatsapp')"));
        chatSchemaTolerant(c, QStringLiteral("DELETE FROM chat_sync_status WHERE chat_id IN "
                                             "(SELECT id FROM chat_rooms WHERE external_source='whatsapp')"));
    }
    // (Below 2 is handled above by starting over.)
    if (v < 3)
        chatSchemaTolerantAdd(c, messages, {"is_pinned INTEGER DEFAULT 0", "pinned_at TEXT", "pinned_by TEXT"});
    if (v < 4)
        chatSchemaTolerantAdd(c, rooms, {"unread_mention_count INTEGER DEFAULT 0"});
    if (v < 5) {
        chatSchemaTolerantAdd(c, messages, {"mail_source TEXT", "gmail_message_id TEXT", "mail_attachments TEXT"});
        chatSchemaTolerantAdd(c, rooms, {"gmail_thread_id TEXT", "gmail_user_id TEXT", "mail_subject TEXT",
                                         "participant_emails TEXT", "mail_source TEXT"});
    }
    if (v < 6)
        chatSchemaTolerantAdd(c, rooms, {"mail_aggregation_type TEXT", "google_email TEXT"});
    if (v < 7)
        chatSchemaTolerantAdd(c, messages, {"mail_subject TEXT", "mail_to_emails TEXT", "gmail_thread_id TEXT"});
    if (v < 8)
        createV8Tables(c);
    if (v < 9)
        createV9Tables(c);
    if (v < 10)
        chatSchemaTolerantAdd(c, QStringLiteral("chat_drafts"), {"draft_attachments TEXT"});
    if (v < 11) {
        chatSchemaTolerantAdd(c, messages, {"status TEXT DEFAULT 'sent'", "retry_count INTEGER DEFAULT 0", "delivered_at TEXT"});
        createV11Tables(c);
    }
    if (v < 12)
        createV12Columns(c);
    if (v < 13) {
        bool deleted = true;
        try {
            c.execute(QStringLiteral("DELETE FROM messages WHERE mail_source IS NULL AND gmail_message_id IS NULL AND "
                                     "(content LIKE '%<br>%' OR content LIKE '%<style>%' OR content LIKE '%<table>%' "
                                     "OR content LIKE '%<html%' OR content LIKE '%</%')"));
        } catch (const std::exception&) {
            deleted = false;
        }
        if (deleted)
            chatSchemaTolerant(c, QStringLiteral("DELETE FROM chat_sync_status"));
    }
    if (v < 14) {
        bool added = true;
        try {
            c.execute(QStringLiteral("ALTER TABLE messages ADD COLUMN actions TEXT"));
        } catch (const std::exception&) {
            added = false;
        }
        if (added)
            chatSchemaTolerant(c, QStringLiteral("DELETE FROM chat_sync_status"));
    }
    if (v < 18)
        chatSchemaTolerantAdd(c, messages, {"delivered_recipient_at TEXT"});
    if (v < 19)
        chatSchemaTolerantAdd(c, messages, {"server_seq_id INTEGER"});

    for (const auto& [stepVersion, step] : chatSchemaLateSteps()) {
        if (v < stepVersion)
            step(c);
    }
}

void preserveOnDowngrade(const QString& path, int oldVersion, int newVersion)
{
    qCInfo(logCategory("chat.db")) << "keeping" << path << "written at version" << oldVersion << "as version"
                                   << newVersion;
}

} // namespace tolvik::chat_schema
