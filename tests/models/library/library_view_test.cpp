#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_view.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

LibraryDocNode labelledPage(const char* id, std::optional<QString> label)
{
    LibraryDocNode page;
    page.id = QString::fromLatin1(id);
    page.label = std::move(label);
    return page;
}

TEST(LibraryViewRules, LabelSuggestionsKeepTheFirstSpellingInOrderOfAppearance)
{
    LibrarySectionNode section;
    section.id = QStringLiteral("section:pinned");
    const QList<LibraryNodeRef> rows{labelledPage("a", QStringLiteral("finance")),
                                     labelledPage("b", QStringLiteral("Ops")),
                                     labelledPage("c", QString()),
                                     labelledPage("d", std::nullopt),
                                     section,
                                     labelledPage("e", QStringLiteral("Legal")),
                                     labelledPage("f", QStringLiteral("LEGAL"))};
    EXPECT_EQ(labelSuggestions({QStringLiteral("Finance"), QStringLiteral("ops")}, rows),
              (QStringList{QStringLiteral("Finance"), QStringLiteral("ops"), QStringLiteral("Legal")}));
    EXPECT_EQ(labelSuggestions({QString(), QStringLiteral("x"), QStringLiteral("X")}, {}), QStringList{QStringLiteral("x")});
}

TEST(LibraryViewRules, PresumedAccessComesFromVisibilityAndOwner)
{
    struct Case
    {
        DocumentVisibility visibility;
        std::optional<QString> owner;
        std::optional<QString> user;
        DocumentAccessLevel expected;
    };
    const QString me = QStringLiteral("u-me");
    const Case cases[] = {
        {DocumentVisibility::team, QStringLiteral("someone"), me, DocumentAccessLevel::workspace},
        {DocumentVisibility::team, std::nullopt, std::nullopt, DocumentAccessLevel::workspace},
        {DocumentVisibility::private_, me, me, DocumentAccessLevel::private_},
        {DocumentVisibility::private_, QStringLiteral("someone"), me, DocumentAccessLevel::people},
        {DocumentVisibility::private_, std::nullopt, me, DocumentAccessLevel::people},
        // Signed out: no row is known to be one's own.
        {DocumentVisibility::private_, me, std::nullopt, DocumentAccessLevel::people},
    };
    for (const Case& c : cases) {
        LibraryDocNode row = labelledPage("p", std::nullopt);
        row.visibility = c.visibility;
        row.ownerId = c.owner;
        EXPECT_EQ(presumedAccessLevel(row, c.user), c.expected) << c.owner.value_or(QStringLiteral("-")).toStdString();
    }
}

TEST(LibraryViewRules, KindChoicesStartWithAnyAndPageThenFollowTheKindTable)
{
    const QList<LibraryKindChoice>& choices = kindFilterChoices();
    ASSERT_EQ(choices.size(), 2 + DocumentKinds::kinds().size());
    EXPECT_EQ(choices[0], (LibraryKindChoice{true, std::nullopt, QStringLiteral("Any kind")}));
    EXPECT_EQ(choices[1], (LibraryKindChoice{false, std::nullopt, QStringLiteral("Page")}));
    EXPECT_EQ(choices[2], (LibraryKindChoice{false, QStringLiteral("collection"), QStringLiteral("Collection")}));
    EXPECT_EQ(choices[5], (LibraryKindChoice{false, QStringLiteral("meeting"), QStringLiteral("Meeting notes")}));
    EXPECT_EQ(choices.last(), (LibraryKindChoice{false, QStringLiteral("import"), QStringLiteral("Import")}));
}

TEST(LibraryViewRules, FilterChangesKeepTheOtherFieldsAndCountOnlyWhatTheUserSet)
{
    const LibraryFilters kinded = LibraryFilters{}.withKind(false, QStringLiteral("process")).withLifecycle(QStringLiteral("working"));
    EXPECT_EQ(kinded.activeCount(), 2);

    const LibraryFilters changed = kinded.copyWith({.lens = LibraryLens::trash, .labels = QStringList{QStringLiteral("ops")}});
    EXPECT_EQ(changed.lens, LibraryLens::trash);
    EXPECT_EQ(changed.kind, QStringLiteral("process"));
    EXPECT_FALSE(changed.anyKind);
    EXPECT_EQ(changed.lifecycle, QStringLiteral("working"));
    EXPECT_EQ(changed.labels, QStringList{QStringLiteral("ops")});
    // The lens never counts.
    EXPECT_EQ(changed.activeCount(), 3);

    const LibraryFilters anyAgain = changed.withKind(true, QStringLiteral("process")).withLifecycle(std::nullopt);
    EXPECT_TRUE(anyAgain.anyKind);
    EXPECT_EQ(anyAgain.kind, std::nullopt);
    EXPECT_EQ(anyAgain.lifecycle, std::nullopt);
    EXPECT_EQ(anyAgain.labels, changed.labels);
    EXPECT_EQ(anyAgain.activeCount(), 1);
    EXPECT_EQ(anyAgain.copyWith({.status = LibraryStatusFilter::draft, .access = LibraryAccessFilter::team}).activeCount(), 3);
}

TEST(LibraryViewRules, FilterMatchEdgeCases)
{
    LibraryDocNode folder = labelledPage("c", std::nullopt);
    folder.kind = QStringLiteral("collection");
    folder.visibility = DocumentVisibility::team;
    LibraryFilters strict;
    strict.status = LibraryStatusFilter::published;
    strict.access = LibraryAccessFilter::private_;
    strict.labels = {QStringLiteral("q3")};
    strict = strict.withKind(false, QStringLiteral("process"));
    EXPECT_TRUE(matchesLibraryFilters(folder, strict));

    LibraryDocNode archived = labelledPage("a", std::nullopt);
    archived.status = DocumentStatus::archived;
    EXPECT_FALSE(matchesLibraryFilters(archived, LibraryFilters{}.copyWith({.status = LibraryStatusFilter::draft})));
    EXPECT_FALSE(matchesLibraryFilters(archived, LibraryFilters{}.copyWith({.status = LibraryStatusFilter::published})));
    EXPECT_TRUE(matchesLibraryFilters(archived, LibraryFilters{}));

    LibraryDocNode source = labelledPage("s", QStringLiteral("Finance"));
    source.lifecycle = Lifecycle::source;
    EXPECT_FALSE(matchesLibraryFilters(source, LibraryFilters{}.withLifecycle(QStringLiteral("evergreen"))));
    EXPECT_TRUE(matchesLibraryFilters(source, LibraryFilters{}.copyWith({.labels = QStringList{QStringLiteral("FINANCE")}})));
}

TEST(LibraryViewRules, ALabelIsCommittedCleanInAnExistingSpellingAndOnlyWhenItChanges)
{
    struct Case
    {
        const char* typed;
        QStringList suggestions;
        std::optional<QString> current;
        LibraryLabelCommit expected;
    };
    const Case cases[] = {
        {"  q3   report ", {}, std::nullopt, {QStringLiteral("q3 report"), true}},
        {"  q3   report ", {QStringLiteral("PRD"), QStringLiteral("Q3 Report")}, std::nullopt, {QStringLiteral("Q3 Report"), true}},
        {"Q3 Report", {QStringLiteral("Q3 Report")}, QStringLiteral("Q3 Report"), {QStringLiteral("Q3 Report"), false}},
        {"q3 report", {QStringLiteral("Q3 Report")}, QStringLiteral("Q3 Report"), {QStringLiteral("Q3 Report"), false}},
        {"   ", {}, std::nullopt, {std::nullopt, false}},
        {"", {}, QString(), {std::nullopt, false}},
        {"", {}, QStringLiteral("PRD"), {std::nullopt, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(libraryLabelCommit(QString::fromLatin1(c.typed), c.suggestions, c.current), c.expected) << c.typed;
}

TEST(LibraryViewRules, LabelChipsFollowTheTypedTextAndStopAtEight)
{
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("Label %1").arg(i);
    EXPECT_EQ(shownLabelSuggestions(many, QString()), many.mid(0, 8));
    EXPECT_EQ(shownLabelSuggestions(many, QStringLiteral(" LABEL 1 ")), (QStringList{"Label 10", "Label 11"}));
    EXPECT_EQ(shownLabelSuggestions({QStringLiteral("PRD"), QStringLiteral("Pitch deck")}, QStringLiteral("prd")),
              QStringList{});
}

} // namespace
} // namespace tolvik
