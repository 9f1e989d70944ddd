#include "models/library/library_overview_text.h"

#include "core/documents/document_kinds.h"
#include "models/library/library_overview.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using namespace overview_text;

Instant at(const char* iso)
{
    return *parseIsoStrict(QString::fromLatin1(iso));
}

TEST(OverviewTextTest, PluralsJoinsAndTheLinesBuiltOnThem)
{
    EXPECT_EQ(plural(1, QStringLiteral("finished page")), QStringLiteral("1 finished page"));
    EXPECT_EQ(plural(0, QStringLiteral("finished page")), QStringLiteral("0 finished pages"));
    EXPECT_EQ(plural(2, QStringLiteral("person"), QStringLiteral("people")), QStringLiteral("2 people"));
    EXPECT_EQ(joined({std::nullopt, QString(), QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a \u00B7 b"));
    EXPECT_EQ(joined({std::nullopt, QString()}), QString());

    EXPECT_EQ(archiveLine(1), QStringLiteral("1 finished page, kept as history"));
    EXPECT_EQ(archiveLine(2), QStringLiteral("2 finished pages, kept as history"));
    EXPECT_EQ(archiveLine(0), std::nullopt);

    // The "All" link counts what shows and what was held back.
    EXPECT_EQ(allLink(2, 5, QStringLiteral("processes")), QStringLiteral("All 7 processes"));
    EXPECT_EQ(allLink(2, 0, QStringLiteral("processes")), std::nullopt);

    OverviewGroup group{QStringLiteral("g"), QStringLiteral("Design"), std::nullopt, 1, 0};
    EXPECT_EQ(groupChip(group), QStringLiteral("Design group \u00B7 1 person"));
    group.people = 3;
    group.agents = 1;
    EXPECT_EQ(groupChip(group), QStringLiteral("Design group \u00B7 3 people, 1 agent"));

    OverviewCollection collection;
    collection.pages = 1;
    EXPECT_EQ(collectionLine(collection), QStringLiteral("1 page"));
    collection.pages = 3;
    collection.processes = 2;
    collection.inProgress = 1;
    EXPECT_EQ(collectionLine(collection), QStringLiteral("3 pages \u00B7 2 processes \u00B7 1 in progress"));

    OverviewLinkedWork linked;
    EXPECT_EQ(linkedMeta(linked), std::nullopt);
    linked.total = 3;
    linked.done = 1;
    EXPECT_EQ(linkedMeta(linked), QStringLiteral("1 of 3 tasks done"));

    EXPECT_EQ(whereLine(std::nullopt), std::nullopt);
    EXPECT_EQ(whereLine(OverviewParent{QStringLiteral("c"), QString()}), QStringLiteral("in Untitled"));
}

TEST(OverviewTextTest, WorkMetaJoinsKindPlaceTimeAndTheFirstTask)
{
    const Instant now = at("2026-12-30T12:00:00Z");
    OverviewWork bare;
    bare.page.id = QStringLiteral("w");
    EXPECT_EQ(workMeta(bare, now), std::nullopt) << "no kind, parent, time or task: no line";

    OverviewWork work = bare;
    work.page.parent = OverviewParent{QStringLiteral("c"), QStringLiteral("Ops")};
    work.updatedAt = QStringLiteral("not a time");
    EXPECT_EQ(workMeta(work, now), QStringLiteral("in Ops")) << "an unreadable time is left out";

    work.firstTask = OverviewFirstTask{QStringLiteral("k"), QStringLiteral("Write copy"), QStringLiteral("todo"),
                                       QStringLiteral("Ada")};
    work.tasksTotal = 1;
    EXPECT_EQ(workMeta(work, now), QStringLiteral("in Ops \u2014 Task: Write copy \u00B7 To Do \u00B7 Ada"))
        << "one task has no count";

    work.tasksTotal = 4;
    work.tasksDone = 2;
    work.kind = QStringLiteral("decision");
    const QString badge = DocumentKinds::badge(work.kind, std::nullopt).value_or(QString());
    EXPECT_EQ(workMeta(work, now), joined({badge, QStringLiteral("in Ops")}) + QStringLiteral(
                                       " \u2014 Task: Write copy \u00B7 To Do \u00B7 Ada \u00B7 2 of 4 tasks done"));

    OverviewChange change{QStringLiteral("d"), QStringLiteral("Pricing"), std::nullopt, QStringLiteral("yesterday-ish")};
    EXPECT_EQ(changeMeta(change, now), QString()) << "no actor and an unreadable time: an empty second line";
    change.actorName = QStringLiteral("Ada");
    EXPECT_EQ(changeMeta(change, now), QStringLiteral("by Ada"));
    change.at = QStringLiteral("2026-12-30T11:00:00Z");
    EXPECT_TRUE(changeMeta(change, now).endsWith(QStringLiteral(" \u00B7 by Ada")));
    EXPECT_NE(changeMeta(change, now), QStringLiteral("by Ada"));
}

} // namespace
} // namespace tolvik
