#include "models/chat/messages/chat_message.h"
#include "models/chat/agents/decision_items.h"
#include "models/chat/agents/item_decisions.h"
#include "models/linked_work/question_card_preview.h"

#include "core/chat/share_proposal.h"
#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

QList<ChatMessage> demoApprovalsRoom(DevBackendFixture& server, HttpProbe& http, const QString& userId,
                                     const QString& token)
{
    QString roomId;
    for (const auto& room : server->store().roomsOfUser(userId)) {
        if (room.name == QLatin1String("Approvals"))
            roomId = room.id;
    }
    QList<ChatMessage> messages;
    EXPECT_FALSE(roomId.isEmpty());
    if (roomId.isEmpty())
        return messages;
    const HttpResult page =
        http.get(QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/messages?limit=100"), token);
    EXPECT_EQ(page.status, 200) << page.body.left(300).toStdString();
    const Json body = page.json();
    for (const Json& row : body["messages"])
        messages.append(ChatMessage::fromMap(row));
    return messages;
}

// Read over the wire as the app reads it: one e-mail approval, a question pair,
// a share proposal and an undo offer; approving the e-mail takes its buttons away.
TEST(DemoSeedTest, TheApprovalsRoomWaitsOnTheDemoUser)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-approvals"));
    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(seeded.demoUserId);
    const QList<ChatMessage> messages = demoApprovalsRoom(server, http, seeded.demoUserId, token);
    ASSERT_FALSE(messages.isEmpty());

    QStringList types;
    int questions = 0;
    for (const ChatMessage& m : messages) {
        if (!m.actions)
            continue;
        const Json* context = m.aiContext ? &*m.aiContext : nullptr;
        ApprovalPreviewEntries stored;
        for (const StoredApprovalPreview& preview : storedApprovalPreviews(context))
            stored.append({preview.approvalId, preview.preview});
        for (const DecisionItem& item : decisionItems(*m.actions, stored, questionCardPreviews(context))) {
            if (const auto* question = std::get_if<QuestionItem>(&item)) {
                questions = int(question->preview.questions.size());
                types << QStringLiteral("question");
            } else if (const auto& preview = std::get<ApprovalItem>(item).preview) {
                types << QString::fromStdString(preview->value("type", std::string()));
                if (types.last() == QLatin1String("share_proposal")) {
                    EXPECT_TRUE(readShareProposal(&*preview));
                }
                if (types.last() == QLatin1String("blocker_clear_undo")) {
                    EXPECT_TRUE(isUndoPreview(*preview));
                }
            }
        }
    }
    EXPECT_EQ(types, (QStringList{QStringLiteral("share_proposal"), QStringLiteral("blocker_clear_undo"),
                                  QStringLiteral("question"), QStringLiteral("email")}));
    EXPECT_EQ(questions, 2);

    const HttpResult sent = http.postJson(QStringLiteral("/api/v1/approvals/demo-mail-supplier/approve"),
                                          Json{{"execute", true}}, token);
    ASSERT_EQ(sent.status, 200);
    const Json answer = sent.json();
    EXPECT_EQ(answer["tool_result"]["success"], true);
    const QList<ChatMessage> after = demoApprovalsRoom(server, http, seeded.demoUserId, token);
    for (const ChatMessage& m : after) {
        for (const ChatMessageAction& action : m.actions.value_or(QList<ChatMessageAction>()))
            EXPECT_NE(action.approvalId(), QStringLiteral("demo-mail-supplier"));
    }
    EXPECT_EQ(http.postJson(QStringLiteral("/api/v1/approvals/demo-mail-supplier/reject"), Json::object(), token).status, 409);
}

// The demo people last worked in the demo workspace, so a first sign-in opens where its data
// is; a person's own later choice survives a second seeding.
TEST(DemoSeedTest, TheDemoPeopleRememberTheDemoWorkspace)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-workspace"));
    ASSERT_FALSE(seeded.workspaceId.isEmpty());
    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(seeded.demoUserId);
    const auto remembered = [&] {
        const HttpResult read = http.get(QStringLiteral("/api/v1/users/me/preferences"), token);
        EXPECT_EQ(read.status, 200) << read.body.left(300).toStdString();
        const Json value = read.json()["preferences"].value("workspace.active", Json());
        return value.is_string() ? devbackend::fromStd(value.get<std::string>()) : QString();
    };
    EXPECT_EQ(remembered(), seeded.workspaceId);
    if (!seeded.secondUserId.isEmpty()) {
        const Json stored = server->store().preferences(seeded.secondUserId);
        ASSERT_TRUE(stored.contains("workspace.active"));
        EXPECT_EQ(stored["workspace.active"]["value"], Json(devbackend::toStd(seeded.workspaceId)));
    }

    const HttpResult chosen = http.send("PATCH", QStringLiteral("/api/v1/users/me/preferences"),
                                        QByteArray(R"({"preferences": {"workspace.active": "personal"}})"),
                                        {{"Authorization", "Bearer " + token.toUtf8()},
                                         {"Content-Type", "application/json"}});
    ASSERT_EQ(chosen.status, 200) << chosen.body.left(300).toStdString();
    server->seedDemo(QStringLiteral("demo-pass-workspace"));
    EXPECT_EQ(remembered(), QStringLiteral("personal"));
}

} // namespace
} // namespace tolvik::test
