// What the app sends beside a route's main keys changes what the stand-in keeps and answers: the
// person, workspace, text and time of an attention answer, a member's share of a group's history,
// who a meeting invites, what a capture says of its meeting, a timer's note, what the tracker
// matches on, the generation settings, an enrolment code's kind, a terminal's program and
// workspace, the room a dictation is corrected for and why an award was undone.
#include "api_context.h"
#include "json_util.h"
#include "store.h"
#include "tasks/task_routes.h"

#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

class SentKeysRoutesTest : public ::testing::Test
{
protected:
    SentKeysRoutesTest()
    {
        ada = server.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob Marsh"));
        cy = server.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
        workspace = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.userId);
        server->addTeamMember(workspace, bob.userId, QStringLiteral("member"));
        elsewhere = server->createTeam(QStringLiteral("Elsewhere"), QStringLiteral("company"), cy.userId);
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), workspace, ada.userId,
                                  {ada.userId, bob.userId});
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path,
                    const Json& body = Json::object())
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {qMakePair(QByteArray("Authorization"), ("Bearer " + who.accessToken).toUtf8()),
                          qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))});
    }
    Json data(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body,
              int status = 200)
    {
        const HttpResult answer = call(who, method, path, body);
        EXPECT_EQ(answer.status, status) << method.toStdString() << ' ' << path.toStdString() << ": "
                                         << answer.body.toStdString();
        return Json::parse(answer.body.toStdString(), nullptr, false);
    }
    static std::string s(const QString& text) { return text.toStdString(); }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ada, bob, cy;
    QString workspace, elsewhere, room;
};

// --- Attention answers -------------------------------------------------------------------------

Json sentKeysAttentionItem(const Json& page, const std::string& id)
{
    for (const Json& item : page.value("items", Json::array()))
        if (item.value("id", std::string()) == id)
            return item;
    return Json();
}

TEST_F(SentKeysRoutesTest, AnAttentionAnswerKeepsThePersonTextAndTimeItCarries)
{
    data(ada, "GET", QStringLiteral("/api/v1/attention"), Json());
    const auto answer = [&](const char* item, const char* name, Json actor, Json text, Json until) {
        return data(ada, "POST", QStringLiteral("/api/v1/attention/%1/answer").arg(QLatin1String(item)),
                    Json{{"answer", name}, {"actor_id", actor}, {"text", text}, {"until", until}, {"team_id", s(workspace)}});
    };

    // Handed to Bob: off Ada's list, on Bob's as handed on by her; undone, back the other way.
    const Json handed = answer("att-ask", "redirect", s(bob.userId), nullptr, nullptr);
    EXPECT_EQ(handed["effect"], "Handed to Bob Marsh");
    EXPECT_EQ(handed["can_undo"], true);
    EXPECT_TRUE(sentKeysAttentionItem(data(ada, "GET", QStringLiteral("/api/v1/attention"), Json()), "att-ask").is_null());
    const std::string handedId = "att-from-" + handed["answer_id"].get<std::string>();
    const Json onBobs = sentKeysAttentionItem(data(bob, "GET", QStringLiteral("/api/v1/attention"), Json()), handedId);
    ASSERT_TRUE(onBobs.is_object());
    EXPECT_EQ(onBobs["title"], "Which logo goes on the invoice?");
    EXPECT_EQ(onBobs["raised_by"]["id"], s(ada.userId));
    data(ada, "POST", QStringLiteral("/api/v1/attention/answers/%1/undo").arg(QString::fromStdString(handed["answer_id"].get<std::string>())), Json());
    EXPECT_TRUE(sentKeysAttentionItem(data(ada, "GET", QStringLiteral("/api/v1/attention"), Json()), "att-ask").is_object());
    EXPECT_TRUE(sentKeysAttentionItem(data(bob, "GET", QStringLiteral("/api/v1/attention"), Json()), handedId).is_null());

    // The answers that leave the item listed change it by what they carry.
    EXPECT_EQ(answer("att-wendo", "waiting_on", s(bob.userId), "the signed contract", nullptr)["effect"], "Waiting on Bob Marsh");
    EXPECT_EQ(answer("att-goal", "add", s(bob.userId), nullptr, nullptr)["effect"], "Brought in Bob Marsh");
    EXPECT_EQ(answer("att-skill", "wrong", nullptr, "It is the wordmark", nullptr)["effect"], "Correction sent");
    answer("att-invite", "later", nullptr, nullptr, "2099-05-04T09:00:00Z");
    const Json page = data(ada, "GET", QStringLiteral("/api/v1/attention"), Json());
    const Json waiting = sentKeysAttentionItem(page, "att-wendo");
    EXPECT_EQ(waiting["state"], "waiting");
    EXPECT_EQ(waiting["waits_on"], Json::array({Json{{"id", s(bob.userId)}, {"name", "Bob Marsh"}}}));
    EXPECT_EQ(waiting["waiting_note"], "the signed contract");
    EXPECT_EQ(sentKeysAttentionItem(page, "att-goal")["brought_in"][0]["id"], s(bob.userId));
    EXPECT_EQ(sentKeysAttentionItem(page, "att-skill")["correction"], "It is the wordmark");
    const Json later = sentKeysAttentionItem(page, "att-invite");
    EXPECT_EQ(later["state"], "later");
    EXPECT_EQ(later["not_before"], "2099-05-04T09:00:00.000000Z");
    EXPECT_EQ(page["counts"]["open"], page["items"].size() - 2) << "waiting and put-off items are not counted";
}

TEST_F(SentKeysRoutesTest, AnAttentionAnswerRefusesAPersonOrWorkspaceItCannotUse)
{
    data(ada, "GET", QStringLiteral("/api/v1/attention"), Json());
    struct Case
    {
        const char* why;
        const char* answer;
        Json actor;
        Json text;
        Json until;
        QString team;
        int status;
        const char* field;
    };
    const std::vector<Case> cases{
        {"handing over to nobody", "redirect", nullptr, nullptr, nullptr, workspace, 422, "actor_id"},
        {"a person outside the workspace", "add", s(cy.userId), nullptr, nullptr, workspace, 422, "actor_id"},
        {"a person who does not exist", "waiting_on", "no-such-user", nullptr, nullptr, workspace, 422, "actor_id"},
        {"a correction without words", "wrong", nullptr, "  ", nullptr, workspace, 422, "text"},
        {"a return time that is none", "later", nullptr, nullptr, "soon", workspace, 422, "until"},
        {"a workspace of someone else", "not_mine", nullptr, nullptr, nullptr, elsewhere, 403, nullptr},
    };
    for (const Case& c : cases) {
        const HttpResult answer = call(ada, "POST", QStringLiteral("/api/v1/attention/att-ask/answer"),
                                       Json{{"answer", c.answer}, {"actor_id", c.actor}, {"text", c.text},
                                            {"until", c.until}, {"team_id", s(c.team)}});
        EXPECT_EQ(answer.status, c.status) << c.why << ": " << answer.body.toStdString();
        if (c.field)
            EXPECT_NE(answer.body.indexOf(c.field), -1) << c.why;
    }
    EXPECT_TRUE(sentKeysAttentionItem(data(ada, "GET", QStringLiteral("/api/v1/attention"), Json()), "att-ask").is_object())
        << "a refused answer leaves the item as it was";
}

// --- Groups ------------------------------------------------------------------------------------

TEST_F(SentKeysRoutesTest, AGroupMemberReadsTheHistoryTheMembershipWriteShares)
{
    const auto carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    const auto dan = server.createAccount(QStringLiteral("dan@example.com"), QStringLiteral("Dan"));
    for (const auto* person : {&carol, &dan})
        server->addTeamMember(workspace, person->userId, QStringLiteral("member"));
    const Json group = data(ada, "POST", QStringLiteral("/api/v1/teams/%1/groups").arg(workspace), Json{{"name", "Design"}}, 201);
    const QString groupId = QString::fromStdString(group.value("id", std::string()));
    ASSERT_FALSE(groupId.isEmpty()) << group.dump();
    const QString members = QStringLiteral("/api/v1/teams/%1/groups/%2/members").arg(workspace, groupId);

    struct Case
    {
        const DevBackendAccount* who;
        Json share;
        bool seesEarlier;
    };
    for (const Case& c : {Case{&bob, true, true}, Case{&carol, false, false}, Case{&dan, nullptr, true}}) {
        data(ada, "PUT", members,
             Json{{"add", Json::array({Json{{"user_id", s(c.who->userId)}, {"role", "member"}}})},
                  {"remove", Json::array()},
                  {"share_history", c.share}});
    }
    const Json listed = data(ada, "GET", QStringLiteral("/api/v1/teams/%1/members").arg(groupId), Json());
    for (const Case& c : {Case{&bob, true, true}, Case{&carol, false, false}, Case{&dan, nullptr, true}}) {
        Json member;
        for (const Json& entry : listed["members"])
            if (entry.value("user_id", std::string()) == s(c.who->userId))
                member = entry;
        ASSERT_TRUE(member.is_object()) << c.who->email.toStdString();
        EXPECT_EQ(member["history_visible_from"].is_null(), c.seesEarlier)
            << c.who->email.toStdString() << " with share_history " << c.share.dump();
    }
    EXPECT_EQ(call(ada, "PUT", members, Json{{"add", Json::array()}, {"remove", Json::array()}, {"share_history", "yes"}}).status, 422);
}

// --- Meetings and captures ---------------------------------------------------------------------

TEST_F(SentKeysRoutesTest, AMeetingInvitesTheRoomAndItsGuestsOnlyWhenAsked)
{
    const auto gina = server.createAccount(QStringLiteral("gina@example.com"), QStringLiteral("Gina"));
    server->store().addParticipant(room, gina.userId, QStringLiteral("guest"), 0);
    devbackend::standInPutTask(server->store(), Json{{"id", "t-launch"}, {"title", "Launch"}, {"status", "todo"},
                                                     {"team_id", s(workspace)}, {"created_by", s(ada.userId)},
                                                     {"chat_room_id", s(room)}});
    const auto participantsOf = [](const Json& meeting) {
        std::set<std::string> ids;
        for (const Json& id : meeting.value("participants", Json::array()))
            ids.insert(id.get<std::string>());
        return ids;
    };

    // The calendar's meeting: the people named, and with the room's people only when asked to.
    const auto calendarMeeting = [&](bool inviteRoom) {
        return data(ada, "POST", QStringLiteral("/api/v1/meetings"),
                    Json{{"title", "Plan"}, {"start_at", "2099-03-02T10:00:00Z"}, {"end_at", "2099-03-02T10:30:00Z"},
                         {"task_id", "t-launch"}, {"invite_room_members", inviteRoom}}, 201)["meeting"];
    };
    const std::set<std::string> adaAlone{s(ada.userId)};
    const std::set<std::string> launchPeople{s(ada.userId), s(bob.userId), s(gina.userId)};
    EXPECT_EQ(participantsOf(calendarMeeting(false)), adaAlone);
    EXPECT_EQ(participantsOf(calendarMeeting(true)), launchPeople);

    // A meeting posted in the room: its guest only with include_guests.
    const auto roomMeeting = [&](bool includeGuests) {
        return data(ada, "POST", QStringLiteral("/api/v1/scheduled-calls/"),
                    Json{{"chat_room_id", s(room)}, {"title", "Sync"}, {"description", nullptr},
                         {"scheduled_start_at", "2099-03-03T10:00:00Z"}, {"scheduled_end_at", nullptr},
                         {"participants", Json::array({s(bob.userId), s(gina.userId), s(ada.userId)})},
                         {"task_id", nullptr}, {"team_id", s(workspace)}, {"invite_emails", Json::array()},
                         {"include_guests", includeGuests}}, 201);
    };
    const Json internal = roomMeeting(false);
    EXPECT_EQ(participantsOf(internal), (std::set<std::string>{s(ada.userId), s(bob.userId)}));
    EXPECT_EQ(internal["include_guests"], false);
    EXPECT_EQ(participantsOf(roomMeeting(true)), launchPeople);
}

TEST_F(SentKeysRoutesTest, ACaptureFilesItsMeetingWithTheTitleAppStartAndWorkspaceItSaid)
{
    const Json start = data(ada, "POST", QStringLiteral("/api/v1/meetings/captures"),
                            Json{{"meeting_id", nullptr}, {"kind", "app"}, {"started_at", "2026-03-04T09:00:00Z"},
                                 {"capture_key", "k1"}, {"title", "Weekly with Northwind"}, {"meeting_link", nullptr},
                                 {"app", "Zoom"}, {"workspace_id", s(workspace)}, {"room_id", s(room)},
                                 {"people", Json::array()}});
    EXPECT_EQ(start["workspace_id"], s(workspace));
    const QString session = QString::fromStdString(start["session_id"].get<std::string>());
    data(ada, "POST", QStringLiteral("/api/v1/meetings/captures/%1/finish").arg(session),
         Json{{"capture_id", start["capture_id"]}, {"tracks", Json::array()}});
    const Json library = server->store().metaJson(QStringLiteral("library:meetings:") + workspace, Json::array());
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0]["title"], "Weekly with Northwind");
    EXPECT_EQ(library[0]["capture_app"], "Zoom");
    EXPECT_EQ(library[0]["source"], "zoom");
    EXPECT_EQ(library[0]["started_at"], "2026-03-04T09:00:00.000000Z");

    // Notes go only to a workspace of the caller's, from a start that is a time.
    struct Case
    {
        Json startedAt;
        QString workspaceId;
        int status;
    };
    for (const Case& c : {Case{"yesterday", workspace, 422}, Case{"2026-03-04T09:00:00Z", elsewhere, 403}}) {
        const HttpResult refused = call(ada, "POST", QStringLiteral("/api/v1/meetings/captures"),
                                        Json{{"kind", "app"}, {"capture_key", "k2"}, {"started_at", c.startedAt},
                                             {"title", "x"}, {"app", "Zoom"}, {"workspace_id", s(c.workspaceId)}});
        EXPECT_EQ(refused.status, c.status) << refused.body.toStdString();
    }
}

// --- Time -------------------------------------------------------------------------------------

TEST_F(SentKeysRoutesTest, ATimersNoteIsKeptFromItsStartAndReplacedByOneGivenOnStop)
{
    devbackend::standInPutTask(server->store(), Json{{"id", "t-a"}, {"title", "A"}, {"status", "todo"}, {"created_by", s(ada.userId)}});
    devbackend::standInPutTask(server->store(), Json{{"id", "t-b"}, {"title", "B"}, {"status", "todo"}, {"created_by", s(ada.userId)}});
    const Json started = data(ada, "POST", QStringLiteral("/api/v1/time-entries/start"),
                              Json{{"task_ids", Json::array({"t-a", "t-b"})}, {"note", "Pairing"}, {"team_id", nullptr}});
    ASSERT_EQ(started["data"].size(), 2u);
    for (const Json& entry : started["data"])
        EXPECT_EQ(entry["note"], "Pairing");
    // Paused (kept, however short), one with a note of its own, one without.
    const Json a = data(ada, "POST", QStringLiteral("/api/v1/time-entries/stop"),
                        Json{{"task_id", "t-a"}, {"note", "Paired on the parser"}, {"pause", true}});
    const Json b = data(ada, "POST", QStringLiteral("/api/v1/time-entries/stop"),
                        Json{{"task_id", "t-b"}, {"note", nullptr}, {"pause", true}});
    EXPECT_EQ(a["data"]["note"], "Paired on the parser");
    EXPECT_EQ(b["data"]["note"], "Pairing");
    EXPECT_EQ(call(ada, "POST", QStringLiteral("/api/v1/time-entries/start"),
                   Json{{"task_ids", Json::array({"t-a"})}, {"note", 7}}).status, 422);
}

TEST_F(SentKeysRoutesTest, TheTrackersMatchUsesTheRoomAddressesStepsHintAndLastTask)
{
    const auto task = [&](const char* id, const char* title, const QString& teamId, const QString& roomId = {}) {
        // Made by someone of the task's workspace, so only its people see it.
        Json row{{"id", id}, {"title", title}, {"status", "todo"}, {"team_id", s(teamId)},
                 {"created_by", s(teamId == elsewhere ? cy.userId : bob.userId)}};
        if (!roomId.isEmpty())
            row["chat_room_id"] = s(roomId);
        devbackend::standInPutTask(server->store(), row);
    };
    task("t-room", "Room work", workspace, room);
    task("t-room-2", "More room work", workspace, room);
    task("t-linked", "Pricing", workspace);
    task("t-invoice", "Invoice emails", workspace);
    task("t-roadmap", "Quarterly roadmap", workspace);
    task("t-before", "Before", workspace);
    task("t-hidden", "Hidden", elsewhere);
    const Json nothing{{"title", "untitled"}};
    const auto match = [&](const Json& keys) {
        Json body{{"focused_task_id", nullptr}, {"focused_room_id", nullptr}, {"urls", Json::array()},
                  {"recent", Json::array()}, {"last_task_id", nullptr}, {"project_hint", nullptr}, {"resource", nothing}};
        for (auto it = keys.begin(); it != keys.end(); ++it)
            body[it.key()] = it.value();
        return data(ada, "POST", QStringLiteral("/api/v1/time-entries/match"), body)["data"];
    };
    struct Case
    {
        const char* why;
        Json keys;
        Json taskId;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"the room open in the app", {{"focused_room_id", s(room)}}, "t-room", "inside"},
        {"an address of a task", {{"urls", Json::array({"https://app.example/tasks/t-linked?tab=1"})}}, "t-linked", "link"},
        {"a recent step's address", {{"recent", Json::array({Json{{"app", "Browser"}, {"url", "https://x/tasks/t-linked"}}})}}, "t-linked", "link"},
        {"a recent step's title", {{"recent", Json::array({Json{{"app", "Mail"}, {"title", "Re: invoice run"}}})}}, "t-invoice", "link"},
        {"the project hint", {{"project_hint", "roadmap"}}, "t-roadmap", "link"},
        {"the activity's task", {{"last_task_id", "t-before"}}, "t-before", "fallback"},
        {"a task of another workspace", {{"urls", Json::array({"https://x/tasks/t-hidden"})}, {"last_task_id", "t-hidden"}}, nullptr, "none"},
        {"a room the caller is not in", {{"focused_room_id", "no-such-room"}}, nullptr, "none"},
    };
    for (const Case& c : cases) {
        const Json answer = match(c.keys);
        EXPECT_EQ(answer["task_id"], c.taskId) << c.why;
        EXPECT_EQ(answer["reason"], c.reason) << c.why;
    }
    EXPECT_EQ(match({{"focused_room_id", s(room)}})["suggestions"][0]["task_id"], "t-room-2");
}

TEST_F(SentKeysRoutesTest, TheTrackersMatchNamesTheOpenActivityTheResourceGoesTo)
{
    for (const auto& [id, title] : {std::pair{"t-pricing", "Pricing"}, std::pair{"t-other", "Other"}})
        devbackend::standInPutTask(server->store(), Json{{"id", id}, {"title", title}, {"status", "todo"},
                                                         {"team_id", s(workspace)}, {"created_by", s(bob.userId)}});
    devbackend::standInPutTask(server->store(), Json{{"id", "t-hidden"}, {"title", "Hidden"}, {"status", "todo"},
                                                     {"team_id", s(elsewhere)}, {"created_by", s(cy.userId)}});
    const auto activity = [](const char* id, Json taskId, bool notWork, Json resources, const char* focus) {
        return Json{{"id", id}, {"task_id", std::move(taskId)}, {"not_work", notWork}, {"resources", std::move(resources)},
                    {"last_focus_at", focus}};
    };
    // Two on the pricing task (the later in focus is the one named), one not work, one unplaced,
    // one on a task of a workspace Ada is not in.
    const Json open = Json::array({
        activity("a-old", "t-pricing", false, Json::array({"Editor · prices.md"}), "2026-03-02T08:00:00Z"),
        activity("a-new", "t-pricing", false, Json::array({"Editor · sheet.md"}), "2026-03-02T09:00:00Z"),
        activity("a-break", nullptr, true, Json::array({"Music"}), "2026-03-02T09:30:00Z"),
        activity("a-loose", nullptr, false, Json::array({"Terminal · tolvik · main"}), "2026-03-02T09:40:00Z"),
        activity("a-far", "t-hidden", false, Json::array({"Viewer"}), "2026-03-02T09:50:00Z"),
    });
    const auto match = [&](Json resource, Json keys, const Json& activities) {
        Json body{{"focused_task_id", nullptr}, {"focused_room_id", nullptr}, {"urls", Json::array()},
                  {"recent", Json::array()}, {"last_task_id", nullptr}, {"project_hint", nullptr}};
        for (auto it = keys.begin(); it != keys.end(); ++it)
            body[it.key()] = it.value();
        if (!activities.empty())
            body["activities"] = activities;
        body["resource"] = std::move(resource);
        return data(ada, "POST", QStringLiteral("/api/v1/time-entries/match"), body)["data"];
    };
    const Json window{{"kind", "window"}, {"app", "Browser"}, {"title", "untitled"}};
    struct Case
    {
        const char* why;
        Json resource;
        Json keys;
        Json taskId;
        const char* reason;
        Json activityId;
    };
    const std::vector<Case> cases{
        {"a task found by its words, with activities on it", window, {{"project_hint", "pricing"}}, "t-pricing", "link", "a-new"},
        {"a task no activity is on", window, {{"project_hint", "other"}}, "t-other", "link", nullptr},
        {"the last task, with activities on it", window, {{"last_task_id", "t-pricing"}}, "t-pricing", "fallback", "a-new"},
        {"a window an activity lists", {{"kind", "window"}, {"app", "Editor"}, {"context", "prices.md"}}, Json::object(),
         "t-pricing", "fallback", "a-old"},
        {"a window a not-work activity lists", {{"kind", "window"}, {"app", "Music"}}, Json::object(), nullptr, "not_work", "a-break"},
        {"a branch an unplaced activity lists",
         {{"kind", "window"}, {"app", "Terminal"}, {"context", "tolvik"}, {"branch", "main"}}, Json::object(), nullptr, "none",
         "a-loose"},
        {"an activity on a task Ada may not see", {{"kind", "window"}, {"app", "Viewer"}}, Json::object(), nullptr, "none", "a-far"},
        {"a window no activity lists", {{"kind", "window"}, {"app", "Editor"}, {"context", "notes.md"}}, Json::object(), nullptr,
         "none", nullptr},
    };
    for (const Case& c : cases) {
        const Json answer = match(c.resource, c.keys, open);
        EXPECT_EQ(answer["task_id"], c.taskId) << c.why;
        EXPECT_EQ(answer["reason"], c.reason) << c.why;
        EXPECT_EQ(answer.value("activity_id", Json()), c.activityId) << c.why;
    }
    // Without the list the same questions name no activity.
    EXPECT_FALSE(match(window, {{"project_hint", "pricing"}}, Json::array()).contains("activity_id"));
    EXPECT_EQ(match({{"kind", "window"}, {"app", "Music"}}, Json::object(), Json::array())["reason"], "none");
}

// --- Generation, computers, dictation, wallet -----------------------------------------------------

TEST_F(SentKeysRoutesTest, GenerationFollowsItsOutputLimitAndSafetyRules)
{
    devbackend::standInSetAiGenerateText(server->store(), ada.userId, QStringLiteral("0123456789abcdef"));
    const auto generate = [&](Json config, Json safety) {
        return call(ada, "POST", QStringLiteral("/api/v1/ai/generate"),
                    Json{{"model", "gemini-2.5-flash"}, {"prompt", "p"}, {"generation_config", config}, {"safety", safety}});
    };
    const Json wide{{"max_output_tokens", 8192}, {"temperature", 0.8}, {"top_p", 0.95}, {"top_k", 40}};
    const Json full = generate(wide, Json::array()).json();
    EXPECT_EQ(full["text"], "0123456789abcdef");
    EXPECT_EQ(full["finish_reason"], "STOP");
    Json tight = wide;
    tight["max_output_tokens"] = 2;
    const Json cut = generate(tight, Json::array()).json();
    EXPECT_EQ(cut["text"], "01234567");
    EXPECT_EQ(cut["finish_reason"], "MAX_TOKENS");

    devbackend::standInSetAiGenerateHarm(server->store(), ada.userId, QStringLiteral("HARM_CATEGORY_HARASSMENT"),
                                         QStringLiteral("MEDIUM"));
    const auto rule = [](const char* category, const char* threshold) {
        return Json::array({Json{{"category", category}, {"threshold", threshold}}});
    };
    struct Case
    {
        Json safety;
        int status;
    };
    for (const Case& c : {Case{rule("HARM_CATEGORY_HARASSMENT", "BLOCK_MEDIUM_AND_ABOVE"), 400},
                          Case{rule("HARM_CATEGORY_HARASSMENT", "BLOCK_ONLY_HIGH"), 200},
                          Case{rule("HARM_CATEGORY_HATE_SPEECH", "BLOCK_LOW_AND_ABOVE"), 200},
                          Case{Json::array(), 200},
                          Case{rule("HARM_CATEGORY_HARASSMENT", "BLOCK_SOMETIMES"), 422}}) {
        const HttpResult answer = generate(wide, c.safety);
        EXPECT_EQ(answer.status, c.status) << c.safety.dump() << ": " << answer.body.toStdString();
    }
    Json hot = wide;
    hot["temperature"] = 5;
    EXPECT_EQ(generate(hot, Json::array()).status, 422);
}

TEST_F(SentKeysRoutesTest, AnEnrolledComputerIsOfTheKindItsCodeAskedFor)
{
    const auto enrol = [&](const DevBackendAccount& who, Json kind, const QString& teamId) {
        return call(who, "POST", QStringLiteral("/api/v1/computers/enrollment-codes"),
                    Json{{"team_id", s(teamId)}, {"kind", kind}, {"suggested_name", "Studio"}});
    };
    for (const char* kind : {"personal", "shared"}) {
        const HttpResult made = enrol(ada, kind, workspace);
        ASSERT_EQ(made.status, 200) << made.body.toStdString();
        const QString codeId = QString::fromStdString(made.json()["code_id"].get<std::string>());
        EXPECT_EQ(data(ada, "GET", QStringLiteral("/api/v1/computers/enrollment-codes/") + codeId, Json())["kind"], kind);
        ASSERT_TRUE(devbackend::standInConnectEnrollment(server->store(), server->events(), ada.userId, codeId, QStringLiteral("Studio")));
        Json computer;
        for (const Json& entry : data(ada, "GET", QStringLiteral("/api/v1/computers"), Json()))
            if (entry.value("id", std::string()) == "computer-" + s(codeId))
                computer = entry;
        EXPECT_EQ(computer["kind"], kind);
    }
    EXPECT_EQ(enrol(ada, "robot", workspace).status, 422);
    EXPECT_EQ(enrol(bob, "shared", workspace).status, 403) << "a member adds only a computer of their own";
    EXPECT_EQ(enrol(bob, "personal", workspace).status, 200);
    EXPECT_EQ(enrol(ada, "personal", elsewhere).status, 403);
}

TEST_F(SentKeysRoutesTest, ATerminalSessionKeepsItsProgramWorkspaceAndRepositoryChoice)
{
    devbackend::standInPutComputer(server->store(), ada.userId, Json{{"id", "desk"}, {"location", "desk"}, {"shell_enabled", true}});
    const QString path = QStringLiteral("/api/v1/computers/desk/terminal-sessions");
    const Json choosing = data(ada, "POST", path,
                               Json{{"team_id", s(workspace)}, {"program", "claude"}, {"choose_repository", true},
                                    {"workspace_mode", "current_folder"}}, 201);
    EXPECT_TRUE(choosing["note"].is_string());
    const Json plain = data(ada, "POST", path, Json{{"program", "shell"}}, 201);
    EXPECT_TRUE(plain["note"].is_null());

    std::map<std::string, Json> runsByExecution;
    for (const Json& run : data(ada, "GET", QStringLiteral("/api/v1/runs?kind=terminal"), Json()))
        runsByExecution[run["executions"][0]["id"].get<std::string>()] = run;
    const Json& chosen = runsByExecution[choosing["execution_id"].get<std::string>()];
    EXPECT_EQ(chosen["team_id"], s(workspace));
    EXPECT_EQ(chosen["executions"][0]["program"], "claude");
    EXPECT_EQ(chosen["executions"][0]["workspace"]["mode"], "current_folder");
    EXPECT_EQ(chosen["executions"][0]["workspace"]["choosing_repository"], true);
    const Json& shell = runsByExecution[plain["execution_id"].get<std::string>()];
    EXPECT_EQ(shell["executions"][0]["program"], "shell");
    EXPECT_FALSE(shell["executions"][0].contains("workspace"));

    EXPECT_EQ(call(ada, "POST", path, Json{{"workspace_mode", "everywhere"}, {"choose_repository", true}}).status, 422);
    EXPECT_EQ(call(ada, "POST", path, Json{{"team_id", s(elsewhere)}}).status, 403);
    EXPECT_EQ(call(ada, "POST", path, Json{{"program", ""}}).status, 422);
}

TEST_F(SentKeysRoutesTest, DictationIsCorrectedWithTheNamesOfTheRoomAndWorkspaceItIsFor)
{
    const auto carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    server->addTeamMember(workspace, carol.userId, QStringLiteral("member"));
    const Json runs = Json::array({Json{{"id", "r1"}, {"source", "dictated"}, {"text", "ask bob and carol about marsh"}},
                                   Json{{"id", "r2"}, {"source", "typed"}, {"text", "bob"}}});
    struct Case
    {
        const char* why;
        Json roomId;
        Json workspaceId;
        Json text; // of r1; null: no replacement
    };
    const std::vector<Case> cases{
        {"the room's people", s(room), nullptr, "ask Bob and carol about Marsh"},
        {"the workspace's people", nullptr, s(workspace), "ask Bob and Carol about Marsh"},
        {"no room or workspace", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const Json answer = data(ada, "POST", QStringLiteral("/api/v1/dictation/correct"),
                                 Json{{"runs", runs}, {"room_id", c.roomId}, {"workspace_id", c.workspaceId}});
        if (c.text.is_null()) {
            EXPECT_TRUE(answer["replacements"].empty()) << c.why;
            continue;
        }
        ASSERT_EQ(answer["replacements"].size(), 1u) << c.why << ": typed runs stay";
        EXPECT_EQ(answer["replacements"][0], (Json{{"run_id", "r1"}, {"text", c.text}})) << c.why;
    }
    // Names lent only by rooms and workspaces the caller is in.
    EXPECT_EQ(call(cy, "POST", QStringLiteral("/api/v1/dictation/correct"), Json{{"runs", runs}, {"room_id", s(room)}}).status, 404);
    EXPECT_EQ(call(cy, "POST", QStringLiteral("/api/v1/dictation/correct"), Json{{"runs", runs}, {"workspace_id", s(workspace)}}).status, 403);
}

TEST_F(SentKeysRoutesTest, AnUndoneAwardKeepsWhyOnItsReversal)
{
    const auto award = [&](const char* key) {
        return data(ada, "POST", QStringLiteral("/api/v1/wallet/awards"),
                    Json{{"team_id", s(workspace)}, {"recipient_user_id", s(bob.userId)}, {"currency", "knowledge"},
                         {"amount", 5}, {"note", "Great notes"}, {"task_id", nullptr}, {"idempotency_key", key}})["transaction_id"];
    };
    const Json withNote = award("k1");
    const Json without = award("k2");
    const auto undo = [&](const Json& id, Json note) {
        return data(ada, "POST", QStringLiteral("/api/v1/wallet/awards/%1/undo").arg(QString::fromStdString(id.get<std::string>())),
                    Json{{"note", note}})["reversal_id"];
    };
    const Json reversedWithNote = undo(withNote, "Given twice by mistake");
    const Json reversedWithout = undo(without, nullptr);
    std::map<std::string, Json> rows;
    const Json activity = data(bob, "GET", QStringLiteral("/api/v1/wallet/activity"), Json());
    for (const Json& row : activity["items"])
        rows[row["id"].get<std::string>()] = row;
    EXPECT_EQ(rows[reversedWithNote.get<std::string>()]["note"], "Given twice by mistake");
    EXPECT_EQ(rows[reversedWithNote.get<std::string>()]["reason"], "award_reversed");
    EXPECT_EQ(rows[reversedWithNote.get<std::string>()]["actor_name"], "Ada");
    EXPECT_TRUE(rows[reversedWithout.get<std::string>()]["note"].is_null());
}

} // namespace
} // namespace tolvik::test
