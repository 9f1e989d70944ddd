#include "widgets/library/library_kind_label_panel.h"

#include "widgets/library/library_chip.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

LibraryKindLabelInputs panelInputs(std::optional<QString> label = std::nullopt, QStringList suggestions = {})
{
    LibraryKindLabelInputs inputs;
    inputs.node.id = QStringLiteral("p1");
    inputs.node.title = QStringLiteral("Roadmap");
    inputs.node.label = std::move(label);
    inputs.suggestions = std::move(suggestions);
    return inputs;
}

QList<DocumentClassification> sent(const QSignalSpy& spy)
{
    QList<DocumentClassification> out;
    for (const QList<QVariant>& call : spy)
        out << call[0].value<DocumentClassification>();
    return out;
}

TEST(LibraryKindLabelPanel, CommitsTheCleanedLabelInASuggestionsSpellingAndOnlyWhenItChanges)
{
    struct Case
    {
        std::optional<QString> current;
        QStringList suggestions;
        QString typed;
        std::optional<std::optional<QString>> sends; // none: nothing sent
        QString fieldAfter;
    };
    const QList<Case> cases{
        {std::nullopt, {}, QStringLiteral("  q3   report "), std::optional<QString>(QStringLiteral("q3 report")),
         QStringLiteral("q3 report")},
        {std::nullopt, {QStringLiteral("Q3 Report")}, QStringLiteral("  q3   report "),
         std::optional<QString>(QStringLiteral("Q3 Report")), QStringLiteral("Q3 Report")},
        {QStringLiteral("PRD"), {}, QStringLiteral("PRD"), std::nullopt, QStringLiteral("PRD")},
        {std::nullopt, {}, QStringLiteral("   "), std::nullopt, QString()},
        {QStringLiteral("PRD"), {}, QString(), std::optional<QString>(), QString()},
    };
    for (const Case& c : cases) {
        LibraryKindLabelPanel panel;
        panel.setInputs(panelInputs(c.current, c.suggestions));
        QSignalSpy classified(&panel, &LibraryKindLabelPanel::classifyRequested);
        panel.labelField()->setText(c.typed);
        panel.commitLabel();
        // A second commit of the same text (Enter, then the focus leaving) sends nothing more.
        panel.commitLabel();
        if (c.sends) {
            ASSERT_EQ(classified.size(), 1) << c.typed.toStdString();
            EXPECT_EQ(sent(classified).first(), DocumentClassification::labelOnly(*c.sends));
        } else {
            EXPECT_EQ(classified.size(), 0) << c.typed.toStdString();
        }
        EXPECT_EQ(panel.labelField()->text(), c.fieldAfter);
    }
}

TEST(LibraryKindLabelPanel, KindChipsKeepTheRoleOnlyForCollectionsAndLockWhileBusy)
{
    LibraryKindLabelPanel panel;
    LibraryKindLabelInputs inputs = panelInputs();
    inputs.node.kind = QStringLiteral("collection");
    inputs.node.role = QStringLiteral("function");
    panel.setInputs(inputs);
    ASSERT_EQ(panel.kindChips().size(), 3);
    EXPECT_EQ(panel.kindChips()[2]->label(), QStringLiteral("Collection"));
    EXPECT_TRUE(panel.kindChips()[2]->isSelected());
    EXPECT_FALSE(panel.kindChips()[2]->isInteractive());
    EXPECT_TRUE(panel.titleText() == QStringLiteral("What is Roadmap?"));

    QSignalSpy classified(&panel, &LibraryKindLabelPanel::classifyRequested);
    panel.kindChips()[0]->activate();
    panel.kindChips()[1]->activate();
    ASSERT_EQ(classified.size(), 2);
    EXPECT_EQ(sent(classified)[0], DocumentClassification::kindAndRole(std::nullopt, std::nullopt));
    EXPECT_EQ(sent(classified)[1], DocumentClassification::kindAndRole(QStringLiteral("process"), std::nullopt));

    inputs.node.kind = std::nullopt;
    panel.setInputs(inputs);
    panel.kindChips()[2]->activate();
    EXPECT_EQ(sent(classified)[2],
              DocumentClassification::kindAndRole(QStringLiteral("collection"), QStringLiteral("function")));
    ASSERT_EQ(panel.lifecycleChips().size(), 2);
    panel.lifecycleChips()[1]->activate();
    EXPECT_EQ(sent(classified)[3], DocumentClassification::lifecycleOnly(QStringLiteral("working")));

    inputs.busy = true;
    panel.setInputs(inputs);
    EXPECT_TRUE(panel.showsSpinner());
    for (LibraryChip* chip : panel.kindChips() + panel.lifecycleChips())
        EXPECT_FALSE(chip->isInteractive()) << chip->label().toStdString();
    EXPECT_FALSE(panel.labelField()->isEditable());
    EXPECT_TRUE(panel.doneButton()->isInteractive());
}

TEST(LibraryKindLabelPanel, KindsSetElsewhereAndSourcesExplainThemselves)
{
    LibraryKindLabelPanel panel;
    LibraryKindLabelInputs inputs = panelInputs();
    inputs.node.kind = QStringLiteral("meeting");
    panel.setInputs(inputs);
    EXPECT_TRUE(panel.kindChips().isEmpty());
    EXPECT_EQ(panel.kindNote(), QStringLiteral("Meeting notes. Set by what made it."));
    EXPECT_EQ(panel.lifecycleChips().size(), 2);
    EXPECT_EQ(panel.lifecycleNote(), QString());

    inputs.node.kind = QStringLiteral("transcript");
    inputs.node.lifecycle = Lifecycle::source;
    panel.setInputs(inputs);
    EXPECT_EQ(panel.kindNote(), QStringLiteral("Transcript. Set by what made it."));
    EXPECT_TRUE(panel.lifecycleChips().isEmpty());
    EXPECT_EQ(panel.lifecycleNote(), QStringLiteral("A record of what happened; it has no lifecycle."));
}

TEST(LibraryKindLabelPanel, SuggestionsFollowTheTextAndClearLabelSendsNoLabel)
{
    QStringList labels;
    for (int i = 1; i <= 10; ++i)
        labels << QStringLiteral("Label %1").arg(i);
    labels << QStringLiteral("PRD");
    LibraryKindLabelPanel panel;
    panel.setInputs(panelInputs(QStringLiteral("PRD"), labels));
    panel.labelField()->setText({});
    ASSERT_EQ(panel.suggestionChips().size(), 8);
    EXPECT_EQ(panel.suggestionChips().first()->label(), QStringLiteral("Label 1"));
    panel.labelField()->setText(QStringLiteral("prd"));
    EXPECT_TRUE(panel.suggestionChips().isEmpty());
    panel.labelField()->setText(QStringLiteral("label 1"));
    ASSERT_EQ(panel.suggestionChips().size(), 1);
    EXPECT_EQ(panel.suggestionChips().first()->label(), QStringLiteral("Label 10"));

    QSignalSpy classified(&panel, &LibraryKindLabelPanel::classifyRequested);
    ASSERT_NE(panel.clearButton(), nullptr);
    EXPECT_FALSE(panel.clearButton()->isHidden());
    panel.clearButton()->activate();
    ASSERT_EQ(classified.size(), 1);
    EXPECT_EQ(sent(classified).first(), DocumentClassification::labelOnly(std::nullopt));
    EXPECT_EQ(panel.labelField()->text(), QString());

    panel.setInputs(panelInputs(std::nullopt, labels));
    EXPECT_TRUE(panel.clearButton()->isHidden());
}

} // namespace
} // namespace tolvik
