#include "widgets/calendar/calendar_new_entry_form.h"

#include "utils/time/iso_time.h"
#include "widgets/calendar/duration_pills.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "support/calendar_local_test.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CalendarNewEntryFormTest : public test::CalendarLocalTest
{
protected:
    void SetUp() override
    {
        CalendarLocalTest::SetUp();
        // A controlled form: every edit comes back as the new draft, as the screen does.
        QObject::connect(&form, &CalendarNewEntryForm::changed, &form,
                         [this](const EntryDraft& draft) { form.setDraft(draft); });
        form.resize(420, 700);
        form.show();
    }

    static User user(const char* id, const char* name, bool agent = false)
    {
        User u;
        u.id = QString::fromLatin1(id);
        u.displayName = QString::fromLatin1(name);
        if (agent)
            u.actorKind = QStringLiteral("agent");
        return u;
    }

    static void type(AppSearchField* field, const QString& text)
    {
        field->editor()->setFocus();
        field->editor()->selectAll();
        QTest::keyClicks(field->editor(), text);
    }

    CalendarNewEntryForm form;
};

TEST_F(CalendarNewEntryFormTest, PeopleAndKindChangeTheRowsAndTheSaveLabel)
{
    form.setDraft(EntryDraft::at(at("2026-03-03T10:30:00")));
    EXPECT_EQ(form.draft().end, at("2026-03-03T11:00:00"));
    EXPECT_EQ(form.summaryText(), QStringLiteral("Just you"));
    EXPECT_EQ(form.saveButton()->label(), QStringLiteral("Add to calendar"));
    EXPECT_FALSE(form.showsField(QStringLiteral("Where")));
    EXPECT_TRUE(form.showsField(QStringLiteral("Busy")));

    CalendarPeopleField* people = form.peopleField();
    people->setViewerId(QStringLiteral("me"));
    type(people->searchField(), QStringLiteral("an"));
    people->setResults({user("me", "Me Andersen"), user("bot", "Anna Bot", true), user("u1", "Ana Lind")});
    ASSERT_EQ(people->suggestionRows().size(), 1); // not the user, not agents
    people->suggestionRows()[0]->activate();
    EXPECT_EQ(form.draft().people, (QList<CalendarMeetWithPerson>{{"u1", "Ana Lind"}}));
    EXPECT_EQ(people->query(), QString());
    EXPECT_EQ(form.summaryText(), QStringLiteral("Meeting"));
    EXPECT_TRUE(form.showsField(QStringLiteral("Where")));
    EXPECT_EQ(form.saveButton()->label(), QStringLiteral("Send invites"));

    form.setDraft(form.draft().copyWith({.busy = false}));
    form.kindPill(NewEntryKind::focus)->activate();
    EXPECT_EQ(form.draft().kind, NewEntryKind::focus);
    EXPECT_TRUE(form.draft().busy);
    EXPECT_FALSE(form.showsField(QStringLiteral("People")));
    EXPECT_FALSE(form.showsField(QStringLiteral("Where")));
    EXPECT_FALSE(form.showsField(QStringLiteral("Busy")));
    EXPECT_TRUE(form.showsField(QStringLiteral("For task")));
    EXPECT_EQ(form.summaryText(), QString());
    EXPECT_EQ(form.saveButton()->label(), QStringLiteral("Add to calendar"));
    EXPECT_EQ(form.draft().people.size(), 1); // kept for a switch back

    form.kindPill(NewEntryKind::task)->activate();
    EXPECT_FALSE(form.showsField(QStringLiteral("For task")));
    EXPECT_EQ(form.saveButton()->label(), QStringLiteral("Create task"));
    form.kindPill(NewEntryKind::meeting)->activate();
    EXPECT_EQ(form.saveButton()->label(), QStringLiteral("Send invites"));
}

TEST_F(CalendarNewEntryFormTest, PeopleFieldLinesAndInvitations)
{
    form.setDraft(EntryDraft::at(at("2026-03-03T10:30:00")).copyWith({.emails = QStringList{"bo@example.com"}}));
    CalendarPeopleField* people = form.peopleField();
    type(people->searchField(), QStringLiteral("a"));
    EXPECT_EQ(people->emptyLine(), QStringLiteral("No one by that name. Type an email to invite them."));
    type(people->searchField(), QStringLiteral("bo@example.com"));
    EXPECT_FALSE(people->invitationCandidate()); // already chosen
    EXPECT_TRUE(people->inviteRow()->isHidden());
    type(people->searchField(), QStringLiteral("cy@example.com"));
    ASSERT_FALSE(people->inviteRow()->isHidden());
    EXPECT_EQ(people->inviteRow()->label(), QStringLiteral("Invite cy@example.com"));
    people->inviteRow()->activate();
    EXPECT_EQ(form.draft().emails, (QStringList{"bo@example.com", "cy@example.com"}));
    people->setEmailsOffered(false);
    type(people->searchField(), QStringLiteral("zz"));
    EXPECT_EQ(people->emptyLine(), QStringLiteral("No one by that name."));
    ASSERT_EQ(people->chips().size(), 2);
    people->setEmailsOffered(true);
    people->chips()[0]->activate();
    EXPECT_EQ(form.draft().emails, (QStringList{"cy@example.com"}));
}

TEST_F(CalendarNewEntryFormTest, LengthsStartsAndTasks)
{
    form.setDraft(EntryDraft::at(at("2026-03-03T10:00:00"), at("2026-03-03T10:45:00")));
    for (const int minutes : {30, 60, 90})
        EXPECT_FALSE(form.lengthPills()->pill(minutes)->selected()) << minutes;
    form.lengthPills()->pill(60)->activate();
    EXPECT_EQ(form.draft().end, at("2026-03-03T11:00:00"));

    form.setDraft(EntryDraft::at(at("2026-03-03T10:00:00"), at("2026-03-03T11:30:00")));
    QSignalSpy changed(&form, &CalendarNewEntryForm::changed);
    form.pickStart(at("2026-03-03T14:15:00"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(form.draft().end, at("2026-03-03T15:45:00"));

    form.setTasks({{"t1", "Write report"}, {"t2", "Write tests", true}, {"t3", "Read mail"}});
    type(form.taskSearch(), QStringLiteral("WRITE"));
    ASSERT_EQ(form.taskSuggestions().size(), 1); // done tasks are not offered
    form.taskSuggestions()[0]->activate();
    EXPECT_EQ(form.draft().task, (CalendarTaskRef{"t1", "Write report"}));
    EXPECT_EQ(form.draft().title, QStringLiteral("Write report")); // an empty title takes the task's
    EXPECT_EQ(form.summaryText(), QStringLiteral("Time for a task"));
    ASSERT_FALSE(form.taskChip()->isHidden());
    form.taskChip()->activate();
    EXPECT_FALSE(form.draft().task);
    EXPECT_EQ(form.draft().title, QStringLiteral("Write report"));

    form.setDraft(form.draft().copyWith({.title = QStringLiteral("Mine")}));
    type(form.taskSearch(), QStringLiteral("read"));
    ASSERT_EQ(form.taskSuggestions().size(), 1);
    form.taskSuggestions()[0]->activate();
    EXPECT_EQ(form.draft().title, QStringLiteral("Mine")); // a typed title stays

    QSignalSpy saves(&form, &CalendarNewEntryForm::saveRequested);
    form.setSaving(true);
    form.saveButton()->activate();
    EXPECT_EQ(saves.size(), 0);
    form.setSaving(false);
    form.saveButton()->activate();
    EXPECT_EQ(saves.size(), 1);
}

} // namespace
} // namespace tolvik
