#include "models/calendar/entry_draft.h"

#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"


#include "support/calendar_local_test.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class EntryDraftRules : public test::CalendarLocalTest
{
protected:
};

TEST_F(EntryDraftRules, AtDefaultsAndSaveLabels)
{
    const EntryDraft tapped = EntryDraft::at(at("2026-03-03T10:30:00"));
    EXPECT_EQ(tapped.end, at("2026-03-03T11:00:00"));
    EXPECT_EQ(tapped.kind, NewEntryKind::meeting);
    EXPECT_TRUE(tapped.busy);
    EXPECT_FALSE(tapped.withPeople());
    EXPECT_EQ(saveLabel(tapped), QStringLiteral("Add to calendar"));

    const EntryDraft invited = tapped.copyWith({.people = QList<CalendarMeetWithPerson>{{"u1", "Ana"}}});
    EXPECT_TRUE(invited.withPeople());
    EXPECT_EQ(saveLabel(invited), QStringLiteral("Send invites"));
    const EntryDraft focus = invited.copyWith({.kind = NewEntryKind::focus});
    EXPECT_FALSE(focus.withPeople());
    EXPECT_EQ(focus.people, invited.people); // kept for a switch back
    EXPECT_EQ(saveLabel(focus), QStringLiteral("Add to calendar"));
    EXPECT_EQ(saveLabel(focus.copyWith({.kind = NewEntryKind::task})), QStringLiteral("Create task"));
    EXPECT_EQ(saveLabel(tapped.copyWith({.emails = QStringList{"a@example.com"}})), QStringLiteral("Send invites"));

    const EntryDraft dropped = EntryDraft::at(at("2026-03-03T10:00:00"), at("2026-03-03T11:00:00"),
                                              NewEntryKind::meeting, CalendarTaskRef{"t1", "Write report"});
    EXPECT_EQ(dropped.title, QStringLiteral("Write report"));
    EXPECT_EQ(dropped.copyWith({.task = CalendarTaskRef{"t2", "Other"}, .clearTask = true}).task, std::nullopt);
}

TEST_F(EntryDraftRules, SavedTitle)
{
    const EntryDraft draft = EntryDraft::at(at("2026-03-03T10:00:00"));
    EXPECT_EQ(draft.copyWith({.kind = NewEntryKind::focus}).savedTitle(), QStringLiteral("Focus time"));
    EXPECT_EQ(draft.copyWith({.title = QStringLiteral("   ")}).savedTitle(), QString());
    EXPECT_EQ(draft.copyWith({.title = QStringLiteral(" Plan ")}).savedTitle(), QStringLiteral("Plan"));
}

TEST_F(EntryDraftRules, DraftContextLine)
{
    EntryDraft draft = EntryDraft::at(at("2026-03-03T15:30:00"));
    draft.title = QStringLiteral("Review");
    draft.people = {{"u1", "Ana"}, {"u2", "Bo"}};
    draft.task = CalendarTaskRef{"t1", "Write report"};
    EXPECT_EQ(draftContext(draft), QStringLiteral("(My draft calendar entry: \"Review\", ") + draftStartText(draft.start)
                                       + QStringLiteral(", 30 min, with Ana, Bo, for the task \"Write report\")"));
    const QString start = draftStartText(draft.start);
    EXPECT_TRUE(start.startsWith(formatDate(draft.start, QStringLiteral("EEE d MMM")) + QStringLiteral(", 3:30"))) << qPrintable(start);
    EXPECT_TRUE(start.endsWith(QStringLiteral("PM"))) << qPrintable(start);
    EntryDraft task = EntryDraft::at(at("2026-03-03T15:30:00"), at("2026-03-03T16:30:00"), NewEntryKind::task);
    EXPECT_EQ(draftContext(task), QStringLiteral("(My draft task: \"untitled\", ") + draftStartText(task.start)
                                      + QStringLiteral(", 60 min)"));
    EntryDraft focus = task.copyWith({.emails = QStringList{"x@example.com"}, .kind = NewEntryKind::focus});
    EXPECT_TRUE(draftContext(focus).endsWith(QStringLiteral(", 60 min, with x@example.com)")));
    EXPECT_TRUE(draftContext(EntryDraft::at(task.start)).endsWith(QStringLiteral(", 30 min, just me)")));
}

} // namespace
} // namespace tolvik
