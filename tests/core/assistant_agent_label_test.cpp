#include "core/assistant/agent_label.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(AgentLabelForViewer, OwnAssistantOwnBuiltAgentsAndOthers)
{
    const AgentViewer viewer{QStringLiteral("own"), QStringLiteral("Juniper"), QStringLiteral("u-1"),
                             QStringLiteral("Ana")};
    const QString built = QStringLiteral("Research (Ana)");
    struct Case
    {
        const char* what;
        QString agentId;
        QString label;
        AgentViewer viewer;
        AgentOwner owner;
        QString expected;
    };
    const Case cases[] = {
        {"own assistant", "own", "Wendo", viewer, {}, "Juniper"},
        {"own assistant without a name", "own", "Wendo", {QStringLiteral("own"), std::nullopt, QStringLiteral("u-1"),
                                                         QStringLiteral("Ana")}, {}, "Wendo"},
        {"built for the viewer", "a-2", built, viewer, {}, "Research"},
        {"built for the viewer, owner known", "a-2", built, viewer, {true, QStringLiteral("u-1")}, "Research"},
        {"built for someone else", "a-2", built, viewer, {true, QStringLiteral("u-9")}, built},
        {"no viewer id", "a-2", built, {std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Ana")}, {}, built},
        {"label is only the suffix", "a-2", " (Ana)", viewer, {}, " (Ana)"},
        {"other name in brackets", "a-2", "Research (Bo)", viewer, {}, "Research (Bo)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(agentLabelForViewer(c.agentId, c.label, c.viewer, c.owner), c.expected) << c.what;
}

} // namespace tolvik
