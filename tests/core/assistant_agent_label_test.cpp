#include "core/assistant/agent_label.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(AgentLabelForViewer, NamesAgentsAsTheViewerKnowsThem)
{
    const AgentLabelViewer ann{QStringLiteral("own"), QStringLiteral("Juno"), QStringLiteral("u-ann"),
                               QStringLiteral("Ann Lee")};
    const QString owned = QStringLiteral("Research (Ann Lee)");

    // The viewer's own assistant goes by the name the viewer gave it.
    EXPECT_EQ(agentLabelForViewer(QStringLiteral("own"), QStringLiteral("Wendo (Ann Lee)"), ann), QStringLiteral("Juno"));
    // An agent the viewer owns loses the "(Ann Lee)" the backend adds.
    EXPECT_EQ(agentLabelForViewer(QStringLiteral("a2"), owned, ann), QStringLiteral("Research"));
    EXPECT_EQ(agentLabelForViewer(QStringLiteral("a2"), owned, ann, true, QStringLiteral("u-ann")),
              QStringLiteral("Research"));
    // Someone else's agent keeps its whole name.
    EXPECT_EQ(agentLabelForViewer(QStringLiteral("a2"), owned, ann, true, QStringLiteral("u-bo")), owned);
    // The suffix alone is a name, not a suffix.
    EXPECT_EQ(agentLabelForViewer(QStringLiteral("a2"), QStringLiteral(" (Ann Lee)"), ann), QStringLiteral(" (Ann Lee)"));

    // Without a viewer id, or without the assistant's name, nothing is relabelled.
    AgentLabelViewer anonymous = ann;
    anonymous.userId.reset();
    EXPECT_EQ(agentLabelForViewer(QStringLiteral("a2"), owned, anonymous), owned);
    AgentLabelViewer unnamed = ann;
    unnamed.ownAssistantName.reset();
    EXPECT_EQ(agentLabelForViewer(QStringLiteral("own"), QStringLiteral("Wendo"), unnamed), QStringLiteral("Wendo"));
}

} // namespace tolvik
