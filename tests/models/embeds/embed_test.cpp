#include "models/embeds/embed.h"

#include "models/common/record_json.h"
#include "models/embeds/embed_changes.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <QDebug>

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Json embedFixture()
{
    return Json::parse(R"({
        "id": 42, "team_id": "t1", "name": "Help", "actor_id": "a1", "status": "disabled",
        "allowed_origins": ["https://a.example", 3, "https://b.example"],
        "has_secret": true, "secret_version": 2.9, "previous_secret_expires_at": "2026-05-01T10:00:00Z",
        "assistant_name": "Ada", "avatar_url": "https://cdn.example/a.png", "accent_color": "#ff0000",
        "welcome_message": "Hi", "suggested_questions": ["Price?"], "team_label": "Acme",
        "room_table": {"desks": [{"key": "sales", "name": "Sales"}]},
        "product_name": "Widget", "mcp_connection_id": "m1",
        "mcp_connection": {"id": "m1", "server_name": "tools", "status": "ok"},
        "mail_address_id": "ma1",
        "mail_address": {"id": "ma1", "address": "help@acme.example", "display_name": null, "status": "Active"},
        "instructions_doc_id": "d1", "admin_roles": ["owner"],
        "monthly_cap_inr": 500, "person_monthly_cap_inr": 50.5, "person_daily_answers": 10.0,
        "snippets": [{"key": "html", "label": "HTML", "file_name": "index.html", "text": "<script>"}, "junk"],
        "created_at": "2026-01-01T00:00:00Z", "updated_at": "2026-01-02T00:00:00Z"
    })");
}

} // namespace

TEST(Embed, ReadsEveryFieldByItsRuleAndRoundTrips)
{
    const Embed embed = Embed::fromJson(embedFixture());
    EXPECT_EQ(embed.id, QStringLiteral("42"));
    EXPECT_EQ(embed.status, EmbedStatus::disabled);
    EXPECT_EQ(embed.allowedOrigins, (QStringList{"https://a.example", "https://b.example"}));
    EXPECT_EQ(embed.secretVersion, 2);
    EXPECT_EQ(embed.personDailyAnswers, 10);
    EXPECT_EQ(embed.monthlyCapInr, 500.0);
    ASSERT_EQ(embed.snippets.size(), 1);
    EXPECT_EQ(embed.snippets[0].fileName, QStringLiteral("index.html"));
    ASSERT_TRUE(embed.roomTable);
    ASSERT_EQ(embed.roomTable->desks.size(), 1);
    ASSERT_TRUE(embed.mailAddress);
    EXPECT_FALSE(embed.mailAddress->isActive()) << "only the exact \"active\" is active";
    EXPECT_EQ(embed.mcpConnection->serverName, QStringLiteral("tools"));
    EXPECT_EQ(embed.previousSecretUntil(), parseIsoStrict(u"2026-05-01T10:00:00Z"));

    const Json json = embed.toJson();
    ASSERT_EQ(json.size(), 29u);
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> order{
        "id", "team_id", "name", "actor_id", "status", "allowed_origins", "has_secret", "secret_version",
        "previous_secret_expires_at", "assistant_name", "avatar_url", "accent_color", "welcome_message",
        "suggested_questions", "team_label", "room_table", "product_name", "mcp_connection_id", "mcp_connection",
        "mail_address_id", "mail_address", "instructions_doc_id", "admin_roles", "monthly_cap_inr",
        "person_monthly_cap_inr", "person_daily_answers", "snippets", "created_at", "updated_at"};
    EXPECT_EQ(keys, order);
    EXPECT_EQ(json["status"], "disabled");
    EXPECT_EQ(json["snippets"][0], (Json{{"key", "html"}, {"label", "HTML"}, {"file_name", "index.html"},
                                         {"text", "<script>"}}));
    EXPECT_EQ(Embed::fromJson(json).toJson(), json);

    const Embed empty = Embed::fromJson(Json::object());
    EXPECT_EQ(empty.id, QString());
    EXPECT_EQ(empty.status, EmbedStatus::active);
    EXPECT_EQ(empty.secretVersion, 0);
    EXPECT_FALSE(empty.previousSecretUntil());
    const Json emptyJson = empty.toJson();
    EXPECT_EQ(emptyJson.size(), 29u);
    EXPECT_TRUE(emptyJson["room_table"].is_null());
    EXPECT_TRUE(emptyJson["assistant_name"].is_null());
}

TEST(Embed, StatusAndTypeErrors)
{
    for (const Json& status : {Json(nullptr), Json("paused"), Json("DISABLED"), Json(1)})
        EXPECT_EQ(parseEmbedStatus(&status), EmbedStatus::active) << status.dump();
    const Json disabled = "disabled";
    EXPECT_EQ(parseEmbedStatus(&disabled), EmbedStatus::disabled);

    const std::vector<std::pair<const char*, Json>> wrongKinds{
        {"assistant_name", 5}, {"snippets", "text"}, {"allowed_origins", "https://a.example"},
        {"monthly_cap_inr", "500"}, {"secret_version", "2"}, {"person_daily_answers", true}};
    for (const auto& [key, value] : wrongKinds) {
        Json json = embedFixture();
        json[key] = value;
        EXPECT_THROW(Embed::fromJson(json), RecordFormatError) << key;
    }
    EXPECT_THROW(EmbedMailAddress::fromJson(Json{{"display_name", 3}}), RecordFormatError);
    EXPECT_THROW(EmbedInstructions::fromJson(Json{{"content", Json::array()}}), RecordFormatError);

    Json badTime = embedFixture();
    badTime["previous_secret_expires_at"] = "soon";
    EXPECT_FALSE(Embed::fromJson(badTime).previousSecretUntil());
    badTime["previous_secret_expires_at"] = "";
    EXPECT_FALSE(Embed::fromJson(badTime).previousSecretUntil());
}

TEST(Embed, CopyWithReplacesOnlyWhatIsGiven)
{
    const Embed embed = Embed::fromJson(embedFixture());
    Embed copy = embed.copyWith({std::optional<bool>(false), std::nullopt, std::nullopt});
    EXPECT_FALSE(copy.hasSecret);
    EXPECT_EQ(copy.previousSecretExpiresAt, embed.previousSecretExpiresAt);
    EXPECT_EQ(copy.instructionsDocId, QStringLiteral("d1"));

    copy = embed.copyWith({std::optional<bool>(), std::optional<QString>(), QStringLiteral("d2")});
    EXPECT_TRUE(copy.hasSecret) << "hasSecret given as none keeps the value";
    EXPECT_FALSE(copy.previousSecretExpiresAt) << "a text given as none is cleared";
    EXPECT_EQ(copy.instructionsDocId, QStringLiteral("d2"));
}

TEST(Embed, ApplyingAndUndoingAnEdit)
{
    const Embed before = Embed::fromJson(embedFixture());
    const EmbedChanges changes(Json{{"name", "Support"}, {"welcome_message", "Hello"}, {"avatar_url", nullptr},
                                    {"monthly_cap_inr", 900}, {"allowed_origins", Json::array({"https://c.example", 1})},
                                    {"id", "forged"}, {"has_secret", false}});
    EXPECT_FALSE(changes.values().contains("id")) << "an edit cannot change the id or the secret state";

    const Embed applied = before.applying(changes);
    EXPECT_EQ(applied.name, QStringLiteral("Support"));
    EXPECT_FALSE(applied.avatarUrl);
    EXPECT_EQ(applied.monthlyCapInr, 900.0);
    EXPECT_EQ(applied.id, QStringLiteral("42"));
    EXPECT_TRUE(applied.hasSecret);

    // Nothing changed since: every key returns, including the integer cap
    // (held as 900.0) and the origins (held without the number).
    Embed undone = applied.undoing(changes, before);
    EXPECT_EQ(undone.toJson(), before.toJson());

    // The name was changed again meanwhile: it stays, the rest returns.
    Embed renamed = applied;
    renamed.name = QStringLiteral("Newer");
    undone = renamed.undoing(changes, before);
    EXPECT_EQ(undone.name, QStringLiteral("Newer"));
    EXPECT_EQ(undone.welcomeMessage, QStringLiteral("Hi"));
    EXPECT_EQ(undone.avatarUrl, QStringLiteral("https://cdn.example/a.png"));
    EXPECT_EQ(undone.monthlyCapInr, 500.0);
}

TEST(EmbedSecret, TextFormNeverHoldsTheSecret)
{
    const EmbedSecret secret
        = EmbedSecret::fromJson(Json{{"embed", Json{{"id", "e7"}}}, {"secret", "sk_live_very_secret"}});
    EXPECT_EQ(secret.secret(), QStringLiteral("sk_live_very_secret"));
    EXPECT_EQ(secret.embed().id, QStringLiteral("e7"));
    EXPECT_EQ(secret.toString(), QStringLiteral("EmbedSecret(e7)"));
    QString logged;
    QDebug(&logged) << secret;
    EXPECT_FALSE(logged.contains(QStringLiteral("sk_live")));
    EXPECT_TRUE(logged.contains(QStringLiteral("EmbedSecret(e7)")));

    EXPECT_THROW(EmbedSecret::fromJson(Json{{"secret", "x"}}), RecordFormatError);
    EXPECT_THROW(EmbedSecret::fromJson(Json{{"embed", "e7"}}), RecordFormatError);
}

TEST(EmbedInstructions, IsADocumentTextCopy)
{
    const EmbedInstructions instructions = EmbedInstructions::fromJson(
        Json{{"embed_id", 9}, {"document_id", "d1"}, {"title", "Rules"}, {"content", "Be kind"},
             {"content_sha256", "abc"}, {"trashed", "yes"}});
    const DocumentTextCopy& copy = instructions;
    EXPECT_EQ(copy.textDocumentId(), QStringLiteral("d1"));
    EXPECT_EQ(copy.textContent(), QStringLiteral("Be kind"));
    EXPECT_EQ(copy.textContentSha256(), QStringLiteral("abc"));
    EXPECT_FALSE(copy.textTrashed()) << "true only for the boolean true";
    EXPECT_EQ(instructions.toJson(), (Json{{"embed_id", "9"}, {"document_id", "d1"}, {"title", "Rules"},
                                           {"content", "Be kind"}, {"content_sha256", "abc"}, {"trashed", false}}));
}

} // namespace tolvik
