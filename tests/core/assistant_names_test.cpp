#include "core/assistant/assistant_names.h"
#include "models/agents/own_assistant.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(AssistantNames, KindLabels)
{
    const std::pair<QString, QString> cases[] = {
        {"", "Wendo"},         {"  wendo ", "Wendo"},        {"sales_ops", "Sales Ops"},
        {"research_agent", "Research Agent"}, {"__a__b_", "A B"}, {"x", "X"},
        {"weekly_cleanUp", "Weekly CleanUp"},
    };
    for (const auto& [type, label] : cases)
        EXPECT_EQ(agentKindLabel(type), label) << type.toStdString();
}

TEST(AssistantNames, DefaultNamesAndWhatTheOwnerSees)
{
    struct Case
    {
        std::optional<QString> name;
        QString type;
        bool isDefault;
        QString ownerSees;
    };
    const Case cases[] = {
        {std::nullopt, "wendo", true, "My Wendo"},
        {"   ", "wendo", true, "My Wendo"},
        {"wEnDo", "wendo", true, "My Wendo"},
        {"Ana's Wendo", "wendo", true, "My Wendo"},
        {"  ana's    WENDO ", "", true, "My Wendo"},
        {QStringLiteral("Ana\u2019s Wendo"), "wendo", true, "My Wendo"},
        {"Ana\t\ns Wendo", "wendo", false, "Ana\t\ns Wendo"},
        {"'s Wendo", "wendo", false, "'s Wendo"}, // nothing before the owner part
        {"Sales Ops", "sales_ops", true, "My Sales Ops"},
        {"Ana's Sales Ops", "sales_ops", true, "My Sales Ops"},
        {"Ana's Wendo", "sales_ops", false, "Ana's Wendo"},
        {"  Pixel  ", "wendo", false, "Pixel"},
    };
    for (const Case& c : cases) {
        const std::string what = c.name.value_or("<none>").toStdString() + " / " + c.type.toStdString();
        EXPECT_EQ(isDefaultAssistantName(c.name, c.type), c.isDefault) << what;
        EXPECT_EQ(assistantNameForViewer(c.type, c.name), c.ownerSees) << what;
    }
}

TEST(AssistantNames, OwnerAttributedNames)
{
    EXPECT_EQ(ownerAttributedAssistantName(QStringLiteral(" Ana "), QStringLiteral("wendo")), QStringLiteral("Ana's Wendo"));
    EXPECT_EQ(ownerAttributedAssistantName(QStringLiteral("Ana"), QStringLiteral("sales_ops")),
              QStringLiteral("Ana's Sales Ops"));
    EXPECT_EQ(ownerAttributedAssistantName(QStringLiteral("  "), QStringLiteral("wendo")), QStringLiteral("Wendo"));
    EXPECT_EQ(ownerAttributedAssistantName(std::nullopt, QStringLiteral("sales_ops")), QStringLiteral("Sales Ops"));
    // What everyone else sees counts as a default for the owner.
    EXPECT_TRUE(isDefaultAssistantName(ownerAttributedAssistantName(QStringLiteral("Bo"), QStringLiteral("wendo")),
                                       QStringLiteral("wendo")));
}

TEST(AssistantNames, Validation)
{
    EXPECT_EQ(validateAssistantName(QString(60, QLatin1Char('a'))), std::nullopt);
    EXPECT_EQ(validateAssistantName(QStringLiteral("  ") + QString(60, QLatin1Char('a')) + QStringLiteral(" ")),
              std::nullopt);
    EXPECT_EQ(validateAssistantName(QString(61, QLatin1Char('a'))), QStringLiteral("Keep it to 60 characters"));
    EXPECT_EQ(validateAssistantName(QStringLiteral("   ")), QStringLiteral("Give it a name"));
    EXPECT_EQ(validateAssistantName(QString()), QStringLiteral("Give it a name"));
}

TEST(OwnAssistantRecord, ReadsAndWritesItsJson)
{
    EXPECT_EQ(OwnAssistant::fromJson(Json::parse(R"({"display_name":"X"})")), std::nullopt);
    EXPECT_EQ(OwnAssistant::fromJson(Json::parse(R"({"actor_id":""})")), std::nullopt);
    EXPECT_EQ(OwnAssistant::fromJson(Json::parse(R"([1])")), std::nullopt);
    EXPECT_EQ(OwnAssistant::fromJson(Json::parse(R"({"actor_id":{"a":1}})")), std::nullopt);

    const std::optional<OwnAssistant> numeric = OwnAssistant::fromJson(Json::parse(R"({"actor_id":42,"display_name":7})"));
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->actorId, QStringLiteral("42"));
    EXPECT_EQ(numeric->displayName, std::nullopt);
    EXPECT_EQ(numeric->agentType, QStringLiteral("wendo"));
    EXPECT_EQ(numeric->toJson().dump(), R"({"actor_id":"42","agent_type":"wendo"})");

    const OwnAssistant named = *OwnAssistant::fromJson(
        Json::parse(R"({"agent_type":"sales_ops","display_name":"Pixel","actor_id":"a1"})"));
    EXPECT_EQ(named.toJson().dump(), R"({"actor_id":"a1","display_name":"Pixel","agent_type":"sales_ops"})");
    EXPECT_EQ(OwnAssistant::fromJson(named.toJson()), named);
    EXPECT_EQ(named.copyWith(std::nullopt), named);
    EXPECT_EQ(named.copyWith(QStringLiteral("Nova")).displayName, QStringLiteral("Nova"));
}

} // namespace tolvik
