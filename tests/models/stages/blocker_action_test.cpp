#include "models/stages/blocker_action.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

WorkRef blockerActionRef(WorkRefKind kind, const QString& title = {}, std::optional<WorkRefRel> rel = std::nullopt)
{
    WorkRef ref;
    ref.kind = kind;
    ref.id = QStringLiteral("id-") + workRefKindWireName(kind);
    ref.title = title;
    ref.rel = rel;
    if (kind == WorkRefKind::link)
        ref.url = QStringLiteral("https://") + title;
    return ref;
}

Blocker blockerActionBlocker(const QString& reason, QList<WorkRef> refs, bool waitsOnTask = false)
{
    Blocker blocker;
    blocker.id = QStringLiteral("b");
    blocker.taskId = QStringLiteral("t");
    blocker.reason = reason;
    blocker.refs = std::move(refs);
    blocker.waitsOnTask = waitsOnTask;
    return blocker;
}

TEST(BlockerActions, TheWaitedOnReferencePrefersATaskThenAPersonThenAContact)
{
    const WorkRef task = blockerActionRef(WorkRefKind::task, "Review");
    const WorkRef person = blockerActionRef(WorkRefKind::actor, "Ann");
    const WorkRef contact = blockerActionRef(WorkRefKind::contact, "Bo");
    const WorkRef doc = blockerActionRef(WorkRefKind::document, "Spec");
    const WorkRef gone = blockerActionRef(WorkRefKind::task, "Old", WorkRefRel::clearedBy);
    struct Case
    {
        QList<WorkRef> refs;
        bool waitsOnTask;
        std::optional<WorkRef> expected;
    } const cases[] = {
        {{doc, contact, person, task}, false, task},
        {{doc, contact, person}, false, person},
        {{doc, contact}, false, contact},
        {{doc}, false, doc},
        {{}, false, std::nullopt},
        {{gone}, false, std::nullopt},
        {{gone, doc}, false, doc},
        // The task is hidden from this reader: nothing stands in for it.
        {{doc, contact, person}, true, std::nullopt},
        {{person, task}, true, task},
    };
    for (const Case& c : cases) {
        const std::optional<WorkRef> got = waitedOnRef(blockerActionBlocker("x", c.refs, c.waitsOnTask));
        EXPECT_EQ(got ? got->id : QString(), c.expected ? c.expected->id : QString())
            << c.refs.size() << " refs, waits on task " << c.waitsOnTask;
    }
}

TEST(BlockerActions, SummariesOfEveryShape)
{
    struct Case
    {
        Blocker blocker;
        QString summary;
        BlockerParts parts;
    } const cases[] = {
        {blockerActionBlocker("Legal sign-off", {}), "Legal sign-off", {"Legal sign-off", std::nullopt, true}},
        {blockerActionBlocker("", {}), "Blocked", {"", std::nullopt, true}},
        {blockerActionBlocker("  review THE brief ", {blockerActionRef(WorkRefKind::task, "Review the brief")}),
         "Review the brief", {"", QStringLiteral("Review the brief"), false}},
        {blockerActionBlocker("Needs review", {blockerActionRef(WorkRefKind::task, "Review the brief")}), "Needs review",
         {"Needs review", QStringLiteral("Review the brief"), true}},
        {blockerActionBlocker("", {blockerActionRef(WorkRefKind::link, "example.com")}), "waiting on example.com",
         {"", QStringLiteral("example.com"), true}},
        {blockerActionBlocker("", {blockerActionRef(WorkRefKind::task, "Review")}), "waiting on Review",
         {"", QStringLiteral("Review"), true}},
        {blockerActionBlocker("", {blockerActionRef(WorkRefKind::actor, "Ann")}, true),
         "waiting on a task you can't open", {"", QStringLiteral("a task you can't open"), true}},
        {blockerActionBlocker("", {blockerActionRef(WorkRefKind::message)}), "waiting on a message",
         {"", QStringLiteral("a message"), true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blockerSummary(c.blocker), c.summary) << c.summary.toStdString();
        EXPECT_EQ(blockerParts(c.blocker), c.parts) << c.summary.toStdString();
    }
}

TEST(BlockerActions, TheOfferedActionFollowsTheWaitedOnReference)
{
    struct Case
    {
        QList<WorkRef> refs;
        bool waitsOnTask;
        bool mayEdit;
        BlockerActionKind kind;
        QString label;
    } const cases[] = {
        {{blockerActionRef(WorkRefKind::task, "Review")}, true, true, BlockerActionKind::openTask, "Open"},
        {{blockerActionRef(WorkRefKind::actor, "  Ann   Marie  Lee")}, false, false, BlockerActionKind::remindPerson,
         "Remind Ann"},
        {{blockerActionRef(WorkRefKind::actor)}, false, true, BlockerActionKind::remindPerson, "Remind them"},
        {{blockerActionRef(WorkRefKind::actor, "   ")}, false, true, BlockerActionKind::remindPerson, "Remind them"},
        {{blockerActionRef(WorkRefKind::link, "x.org")}, false, true, BlockerActionKind::openLink, "Open"},
        {{blockerActionRef(WorkRefKind::document)}, false, true, BlockerActionKind::openRef, "Open"},
        {{blockerActionRef(WorkRefKind::message)}, false, true, BlockerActionKind::openRef, "Open"},
        {{blockerActionRef(WorkRefKind::room)}, false, true, BlockerActionKind::openRef, "Open"},
        {{blockerActionRef(WorkRefKind::contact, "bo@x.org")}, false, true, BlockerActionKind::remindOwner,
         "Remind me"},
        {{}, false, true, BlockerActionKind::makeTask, "Make it a task"},
        {{}, false, false, BlockerActionKind::openBlocked, "Open"},
        {{blockerActionRef(WorkRefKind::task, "Old", WorkRefRel::clearedBy)}, false, true,
         BlockerActionKind::makeTask, "Make it a task"},
        {{blockerActionRef(WorkRefKind::actor, "Ann")}, true, true, BlockerActionKind::remindOwner, "Remind me"},
    };
    for (const Case& c : cases) {
        const BlockerAction action = blockerAction(blockerActionBlocker("x", c.refs, c.waitsOnTask), c.mayEdit);
        EXPECT_EQ(blockerActionKindText(action.kind), blockerActionKindText(c.kind)) << c.label.toStdString();
        EXPECT_EQ(action.label, c.label);
    }
    EXPECT_EQ(blockerActionKindText(BlockerActionKind::remindPerson), QStringLiteral("BlockerActionKind.remindPerson"));
}

TEST(BlockerActions, RemindPromptsNameTheRightPersonAndSubject)
{
    Blocker person = blockerActionBlocker("Needs sign-off", {blockerActionRef(WorkRefKind::actor, "Ann Lee")});
    person.taskTitle = QStringLiteral("Ship 2.0");
    EXPECT_EQ(remindPrompt(person), QStringLiteral("Remind Ann Lee that \"Ship 2.0\" is blocked: Needs sign-off"));

    Blocker untitledPerson = blockerActionBlocker("Needs sign-off", {blockerActionRef(WorkRefKind::actor)});
    EXPECT_EQ(remindPrompt(untitledPerson), QStringLiteral("Remind me that this task is blocked: Needs sign-off"));

    WorkRef email;
    email.kind = WorkRefKind::contact;
    email.email = QStringLiteral("bo@x.org");
    Blocker contact = blockerActionBlocker("", {email});
    contact.taskTitle = QStringLiteral("Launch");
    EXPECT_EQ(remindPrompt(contact),
              QStringLiteral("Remind me to chase bo@x.org about \"Launch\": waiting on bo@x.org"));

    EXPECT_EQ(remindPrompt(blockerActionBlocker("", {})), QStringLiteral("Remind me that this task is blocked: Blocked"));
}

} // namespace
} // namespace tolvik
