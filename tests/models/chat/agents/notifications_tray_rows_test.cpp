#include "models/chat/agents/call_facts.h"
#include "models/chat/messages/chat_message.h"
#include "models/notifications/notification_tray_rows.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(NotificationTrayRowsTest, RowsReadAsTheTrayShowsThem)
{
    const Json bare{{"id", "n1"}};
    EXPECT_EQ(tray_row::title(bare), QStringLiteral("Notification"));
    EXPECT_FALSE(tray_row::isRead(bare));
    EXPECT_FALSE(tray_row::isRead(Json{{"is_read", false}}));
    EXPECT_FALSE(tray_row::isRead(Json{{"is_read", "true"}}));
    EXPECT_TRUE(tray_row::isRead(Json{{"is_read", true}}));
    EXPECT_EQ(tray_row::unreadCount({bare, Json{{"is_read", true}}, Json{{"is_read", nullptr}}}), 2);
    EXPECT_TRUE(tray_row::isRead(tray_row::markedRead(bare)));
    EXPECT_EQ(tray_row::markedRead(bare)["id"], "n1");
}

TEST(NotificationTrayRowsTest, TimeSinceInWholeUnits)
{
    const Instant now = *parseIsoStrict(QStringLiteral("2026-03-10T12:00:00Z"));
    const struct
    {
        Json createdAt;
        const char* text;
    } cases[] = {
        {"2026-03-10T11:58:30Z", "1m"},  // 90 s
        {"2026-03-10T11:59:01Z", "just now"},
        {"2026-03-09T12:01:00Z", "23h"}, // 23 h 59 min
        {"2026-03-07T12:00:00Z", "3d"},
        {"2026-03-10T11:00:00Z", "1h"},
        {"2026-03-10T12:05:00Z", "just now"}, // the future
        {"yesterday", ""},
        {Json(), ""},
        {42, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.createdAt.dump());
        EXPECT_EQ(traySinceText(c.createdAt, now), QString::fromUtf8(c.text));
    }
}

TEST(NotificationTrayRowsTest, TrashRowsNameWhatTheyPutBack)
{
    using K = TrashedItemKind;
    const struct
    {
        Json row;
        std::optional<TrashNotification> expected;
    } cases[] = {
        {Json{{"notification_type", "task_trashed"}, {"task_id", "t1"}, {"reference_id", "r1"}},
         TrashNotification{K::task, QStringLiteral("t1"), {}}},
        {Json{{"notification_type", "task_trashed"}, {"reference_id", "r1"}}, TrashNotification{K::task, QStringLiteral("r1"), {}}},
        // A present but empty task id is the id: nothing to restore.
        {Json{{"notification_type", "task_trashed"}, {"task_id", ""}, {"reference_id", "r1"}}, std::nullopt},
        {Json{{"notification_type", "document_trashed"}, {"reference_id", "d1"}},
         TrashNotification{K::document, QStringLiteral("d1"), {}}},
        {Json{{"notification_type", "document_trashed"}}, std::nullopt},
        {Json{{"notification_type", "terminal_removed"}, {"reference_id", "run1"}, {"task_id", "t1"}},
         TrashNotification{K::terminal, QStringLiteral("run1"), QStringLiteral("t1")}},
        {Json{{"notification_type", "terminal_removed"}, {"reference_id", "run1"}}, std::nullopt},
        {Json{{"notification_type", "task_assigned"}, {"task_id", "t1"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.dump());
        EXPECT_EQ(TrashNotification::fromRow(c.row), c.expected);
    }
}

TEST(NotificationTrayRowsTest, RestoreCallsGoOnlyToPlainApiPaths)
{
    auto row = [](Json restore) { return Json{{"id", "n1"}, {"restore", std::move(restore)}}; };
    const std::optional<RestoreCall> good =
        RestoreCall::fromRow(row(Json{{"command", "undo"}, {"method", "POST"}, {"path", "/api/v1/runs/r%201/restore"},
                                      {"body", Json{{"task_id", "t1"}, {"count", 3}}}}));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->method, QStringLiteral("POST"));
    EXPECT_EQ(good->path, QStringLiteral("/api/v1/runs/r%201/restore"));
    EXPECT_EQ(good->bodyJson(), (Json{{"task_id", "t1"}, {"count", "3"}}));
    EXPECT_TRUE(RestoreCall::fromRow(row(Json{{"command", "undo"}, {"method", "delete"}, {"path", "/api/v1/x"}})));

    const Json refused[] = {
        Json{{"method", "POST"}, {"path", "/api/v1/x"}},                          // no command
        Json{{"command", "undo"}, {"method", "POST"}, {"path", "/v1/x"}},         // not under /api/
        Json{{"command", "undo"}, {"method", "POST"}, {"path", "/api/../admin"}},
        Json{{"command", "undo"}, {"method", "POST"}, {"path", "/api/%2e%2e/admin"}},
        Json{{"command", "undo"}, {"method", "POST"}, {"path", "/api//evil.example/x"}},
        Json{{"command", "undo"}, {"method", "POST"}, {"path", "/api/x?admin=1"}},
        Json{{"command", "undo"}, {"method", "POST"}, {"path", "/api/x#frag"}},
        Json{{"command", "undo"}, {"method", "POST"}, {"path", "/api/redirect/https://evil.example"}},
        Json{{"command", "undo"}, {"method", "POST"}, {"path", "/api/x\\..\\y"}},
        Json{{"command", "undo"}, {"method", "GET"}, {"path", "/api/v1/x"}},
        Json{{"command", "undo"}, {"method", "CONNECT"}, {"path", "/api/v1/x"}},
        Json{{"command", 1}, {"method", "POST"}, {"path", "/api/v1/x"}},
        Json("not an object"),
    };
    for (const Json& restore : refused) {
        SCOPED_TRACE(restore.dump());
        EXPECT_FALSE(RestoreCall::fromRow(row(restore)));
    }
}

ChatMessage trayCallRow(const char* id, const char* placed, Json metadata, bool deleted = false)
{
    ChatMessage message;
    message.id = QString::fromLatin1(id);
    message.messageType = MessageType::call;
    message.createdAt = *parseIsoStrict(QStringLiteral("2026-03-01T08:00:00Z"));
    message.placedAt = parseIsoStrict(QString::fromLatin1(placed));
    message.metadata = std::move(metadata);
    message.isDeleted = deleted;
    return message;
}

TEST(NotificationTrayRowsTest, TheCallToNameIsTheLatestWithATranscriptAndUnnamedSpeakers)
{
    const Json toName{{"transcript_doc_id", "doc"}, {"session_pk", "pk"}, {"unnamed_speakers", 2.7}};
    QList<ChatMessage> rows{
        trayCallRow("older", "2026-03-01T09:00:00Z", toName),
        trayCallRow("named", "2026-03-01T11:00:00Z", Json{{"transcript_doc_id", "doc"}, {"session_pk", "pk"}, {"unnamed_speakers", 0}}),
        trayCallRow("no-session", "2026-03-01T11:30:00Z", Json{{"transcript_doc_id", "doc"}, {"unnamed_speakers", 1}}),
        trayCallRow("deleted", "2026-03-01T12:00:00Z", toName, true),
        trayCallRow("latest", "2026-03-01T10:00:00Z", toName),
        trayCallRow("tie", "2026-03-01T10:00:00Z", toName),
    };
    ChatMessage text = trayCallRow("text", "2026-03-01T13:00:00Z", toName);
    text.messageType = MessageType::text;
    rows.append(text);
    const std::optional<ChatMessage> found = callRowToName(rows);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, QStringLiteral("latest"));
    EXPECT_EQ(callFactsOf(*found).unnamedSpeakers, 2);
    EXPECT_FALSE(callRowToName({rows[1], rows[2], rows[3]}));
}

} // namespace
} // namespace tolvik
