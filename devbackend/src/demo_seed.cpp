// The demo workspace of `tolvik-devbackend --seed demo`.
#include "api_context.h"
#include "account/auth_service.h"
#include "chat/chat_service.h"
#include "agents/demo_agent_script.h"
#include "seeds/demo_approvals_seed.h"
#include "seeds/demo_audio_seed.h"
#include "seeds/demo_file_seed.h"
#include "seeds/demo_groups_seed.h"
#include "seeds/demo_pulse_seed.h"
#include "documents/demo_library_seed.h"
#include "seeds/demo_media_seed.h"
#include "seeds/demo_video_seed.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "event_hub.h"
#include "json_util.h"
#include "chat/mentionable_entity_routes.h"
#include "password_hash.h"
#include "tasks/process_routes.h"
#include "store.h"
#include "tasks/task_inbox_routes.h"
#include "tasks/stage_routes.h"
#include "tasks/goal_routes.h"
#include "account/teams_routes.h"
#include "tasks/entity_draft_routes.h"
#include "tasks/task_routes.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {
void seedDemoShareTargets(DevBackend& backend, const QString& userId, const QString& general, const QString& noor);
} // namespace

} // namespace tolvik::devbackend

namespace tolvik::devbackend {

namespace {

constexpr auto kDemoEmail = "demo@tolvik.local";
// The second person one can sign in as, for two clients side by side.
constexpr auto kDemoSecondEmail = "ada@tolvik.local";
constexpr auto kDemoSecondOpened = "demo_second_account_opened";
constexpr auto kDemoWorkspace = "Tolvik Demo";

QString demoEnsureUser(DevBackend& backend, const QString& email, const QString& displayName, const QString& password,
                       bool* created)
{
    if (const auto existing = backend.store().userByEmail(email)) {
        *created = false;
        return existing->id;
    }
    *created = true;
    return backend.createUser(email, password, Json{{"display_name", toStd(displayName)}});
}

// The demo people last worked in the demo workspace, so a first sign-in opens where the demo data
// is instead of an empty personal space; a choice a person made stays theirs.
void demoRememberWorkspace(DevBackend& backend, const QString& userId, const QString& workspaceId)
{
    const char* const key = "workspace.active";
    if (userId.isEmpty() || workspaceId.isEmpty() || backend.store().preferences(userId).contains(key))
        return;
    backend.store().setPreference(userId, QString::fromLatin1(key), Json(toStd(workspaceId)),
                                  Clock::instance().now().micros());
}

// The demo person's own tasks: they lead the release and sign off its checklist, so "My
// issues" holds something. Adds the assignment only where it is missing.
void demoAssignOwnTasks(Store& store, const QString& userId)
{
    for (const char* taskId : {"demo-task-release", "demo-task-checklist"}) {
        std::optional<TaskRecord> task = store.task(QString::fromLatin1(taskId));
        if (!task)
            continue;
        Json assignments = task->row.value("task_assignments", Json::array());
        if (!assignments.is_array())
            assignments = Json::array();
        bool assigned = false;
        for (const Json& existing : assignments)
            assigned = assigned || (existing.is_object() && jsonString(existing, "actor_id") == userId);
        if (assigned)
            continue;
        assignments.push_back(Json{{"id", std::string("demo-assignment-") + taskId}, {"task_id", taskId},
                                   {"actor_id", toStd(userId)}, {"is_admin", true}, {"role", nullptr},
                                   {"assigned_at", "2026-01-05T09:15:00Z"}, {"assigned_by", toStd(userId)},
                                   {"actor_kind", "user"}, {"user_name", "Demo User"}, {"user_avatar", ""}});
        task->row["task_assignments"] = std::move(assignments);
        task->version += 1;
        store.putTask(*task);
    }
}

// The demo workspace shows every area the app has, as the service sets up a demo workspace:
// every module on and the alpha build channel, where the early features are released. Done
// once per store, so modules a person turns off in Settings stay off after a restart; other
// workspaces keep the service's defaults.
constexpr auto kDemoEveryAreaOpened = "demo_every_area_opened";

void demoOpenEveryArea(DevBackend& backend, const QString& workspaceId, const QString& demoUserId)
{
    Store& store = backend.store();
    if (workspaceId.isEmpty() || !store.meta(QString::fromLatin1(kDemoEveryAreaOpened)).value_or(QString()).isEmpty())
        return;
    store.transaction([&] {
        QStringList modules;
        for (const char* module : {"gamification", "goals", "dashboard", "calendar"})
            modules.append(QString::fromLatin1(module));
        standInSetTeamModules(store, workspaceId, modules);
        standInSetTeamBuildChannel(store, workspaceId, QStringLiteral("alpha"));
        demoAssignOwnTasks(store, demoUserId);
        store.setMeta(QString::fromLatin1(kDemoEveryAreaOpened), QStringLiteral("1"));
    });
}

void demoSay(DevBackend& backend, const QString& roomId, const QString& senderId, const QString& text)
{
    backend.chat().send(senderId, Json{{"id", toStd(newUuid())}, {"room_id", toStd(roomId)}, {"content", toStd(text)},
                                       {"message_type", "text"}},
                        QString());
}

// A message written `minutesAgo` before now, so a long history spans several days.
void demoSayAt(DevBackend& backend, const QString& roomId, const QString& senderId, const QString& text,
               qint64 minutesAgo)
{
    const qint64 at = Clock::instance().now().micros() - minutesAgo * 60 * 1000000;
    backend.chat().send(senderId,
                        Json{{"id", toStd(newUuid())}, {"room_id", toStd(roomId)}, {"content", toStd(text)},
                             {"message_type", "text"}, {"created_at", toStd(isoFromMicros(at))}},
                        QString());
}

// Earlier calls of a room, in the call messages' own metadata: a recorded call whose notes are
// ready and whose transcript still has speakers to name, and a call the demo user missed.
void demoSeedCallHistory(DevBackend& backend, const QString& roomId, const QString& workspaceId, const QString& demoUserId,
                         const QString& ada, const QString& noor)
{
    const qint64 minute = 60 * qint64(1000000);
    const qint64 now = Clock::instance().now().micros();
    const QString recorded = newUuid();
    // The card's "Transcript" opens this document, one voice in it still to name.
    const QString transcriptId = QStringLiteral("demo-doc-release-call-transcript");
    const QString transcriptText = QStringLiteral(
        "Ada Lind: Release planning: what still blocks Friday?\n\n"
        "Speaker 3: Only the migration checks; they finish tomorrow.\n\n"
        "Ada Lind: Then we cut the release candidate on Thursday.");
    documentRoutesWrite(backend.store(),
                        Json{{"id", toStd(transcriptId)}, {"title", "Release planning transcript"},
                             {"content", toStd(transcriptText)},
                             {"content_sha256", toStd(documentRoutesContentHash(transcriptText))}, {"type", "markdown"},
                             {"team_id", toStd(workspaceId)}, {"created_by", toStd(ada)}});
    const QString sessionPk = newUuid();
    backend.store().setMeta(QStringLiteral("call_transcript_document:") + sessionPk, transcriptId);
    backend.chat().send(
        ada, Json{{"id", toStd(newUuid())}, {"room_id", toStd(roomId)}, {"content", "Release planning - call"},
                  {"message_type", "call"}, {"call_type", "video"}, {"call_status", "completed"},
                  {"call_duration", 2460}, {"created_at", toStd(isoFromMicros(now - 2 * 24 * 60 * minute))},
                  {"metadata", Json{{"call_session_id", toStd(recorded)}, {"session_pk", toStd(sessionPk)},
                                    {"caller_id", toStd(ada)},
                                    {"invitee_ids", Json::array({toStd(demoUserId), toStd(noor)})},
                                    {"joined_ids", Json::array({toStd(ada), toStd(demoUserId), toStd(noor)})},
                                    {"call_settled", true}, {"analysis_status", "done"},
                                    {"transcript_doc_id", toStd(transcriptId)}, {"unnamed_speakers", 1},
                                    {"speaker_guesses", Json{{"Speaker 3", "Noor"}}}}}},
        QString());
    backend.chat().send(
        noor, Json{{"id", toStd(newUuid())}, {"room_id", toStd(roomId)}, {"content", ""}, {"message_type", "call"},
                   {"call_type", "voice"}, {"call_status", "missed"},
                   {"created_at", toStd(isoFromMicros(now - 26 * 60 * minute))},
                   {"metadata", Json{{"call_session_id", toStd(newUuid())}, {"caller_id", toStd(noor)},
                                     {"invitee_ids", Json::array({toStd(demoUserId), toStd(ada)})},
                                     {"joined_ids", Json::array({toStd(noor)})}, {"call_settled", true}}}},
        QString());
}

// A meeting recorded on the demo user's device this morning, its notes written: the notes and a
// transcript by speakers are documents of the workspace, one voice still to name.
void demoSeedRecordedMeeting(DevBackend& backend, const QString& roomId, const QString& workspaceId,
                             const QString& demoUserId, const QString& ada, const QString& noor)
{
    const qint64 minute = 60 * qint64(1000000);
    const qint64 now = Clock::instance().now().micros();
    const QString sessionPk = QStringLiteral("demo-meeting-launch-review");
    const QString notesText = QStringLiteral(
        "## Decisions\n- Ship on Thursday\n- Ada owns the release checklist\n\n"
        "## Follow-ups\n- Noor shares last week's numbers");
    const QString transcriptText = QStringLiteral(
        "Ada Lind: Let's go over what is left before Thursday.\n\n"
        "Speaker B: The numbers from last week are ready; I'll share them after this.\n\n"
        "Ada Lind: Good. Then the checklist is mine.\n\n"
        "Speaker B: Shipping on Thursday still works for us.");
    Store& store = backend.store();
    const struct
    {
        const char* id;
        const char* title;
        const QString& text;
    } documents[] = {{"demo-doc-meeting-notes", "Launch review notes", notesText},
                     {"demo-doc-meeting-transcript", "Launch review transcript", transcriptText}};
    for (const auto& document : documents)
        documentRoutesWrite(store, Json{{"id", document.id}, {"title", document.title}, {"content", toStd(document.text)},
                                        {"content_sha256", toStd(documentRoutesContentHash(document.text))},
                                        {"type", "markdown"}, {"team_id", toStd(workspaceId)},
                                        {"created_by", toStd(demoUserId)}});
    // A rename of one of its voices rewrites this document's turns, as the backend does.
    store.setMeta(QStringLiteral("call_transcript_document:") + sessionPk, QStringLiteral("demo-doc-meeting-transcript"));
    backend.chat().send(
        demoUserId,
        Json{{"id", toStd(newUuid())}, {"room_id", toStd(roomId)}, {"content", ""}, {"message_type", "call"},
             {"call_duration", 1860}, {"created_at", toStd(isoFromMicros(now - 3 * 60 * minute))},
             {"metadata", Json{{"call_source", "device"}, {"kind", "meeting"}, {"meeting_status", "ended"},
                               {"title", "Launch review"}, {"session_pk", toStd(sessionPk)},
                               {"caller_id", toStd(demoUserId)},
                               {"joined_ids", Json::array({toStd(demoUserId), toStd(ada), toStd(noor)})},
                               {"call_settled", true}, {"analysis_status", "done"},
                               {"notes_document_id", "demo-doc-meeting-notes"},
                               {"transcript_doc_id", "demo-doc-meeting-transcript"}, {"unnamed_speakers", 1},
                               {"speaker_guesses", Json{{"Speaker B", "Noor Haddad"}}}}}},
        QString());
}

// A meeting being recorded on the demo user's device: on narrow windows the
// room shows framed as a live meeting.
void demoSeedLiveMeeting(DevBackend& backend, const QString& roomId, const QString& demoUserId,
                         const QString& ada, const QString& noor)
{
    demoSayAt(backend, roomId, ada, QStringLiteral("Agenda: release status, then hiring."), 12);
    const qint64 started = Clock::instance().now().micros() - 9 * 60 * qint64(1000000);
    backend.chat().send(demoUserId,
                        Json{{"id", toStd(newUuid())}, {"room_id", toStd(roomId)}, {"content", ""},
                             {"message_type", "call"}, {"created_at", toStd(isoFromMicros(started))},
                             {"metadata", Json{{"call_source", "device"}, {"kind", "meeting"},
                                               {"meeting_status", "started"}, {"title", "Weekly sync"}}}},
                        QString());
    demoSay(backend, roomId, noor, QStringLiteral("Joining in a minute, start without me."));
}

// Reactions on the room's newest message, so its chips and the reactions sheet have something to show.
void demoReactToNewest(DevBackend& backend, const QString& roomId, const Json& reactions)
{
    const QList<Json> newest = backend.store().roomMessages(roomId, 0, 0, 1, true);
    if (newest.isEmpty())
        return;
    Json message = newest.first();
    message["reactions"] = reactions;
    backend.store().replaceMessage(message);
}

// Ada, who shares the demo workspace's rooms with the demo user, gets a password one
// can sign in with: the demo account's when that is known here, else a new one.
// Once per store, so it stays secret on reruns as the demo account's does.
SeedSummary demoWithSecondPerson(DevBackend& backend, SeedSummary summary, const QString& password)
{
    std::optional<UserRecord> ada = backend.store().userByEmail(QString::fromLatin1(kDemoSecondEmail));
    if (!ada)
        return summary;
    summary.secondUserId = ada->id;
    summary.secondEmail = ada->email;
    bool hasPersonal = false;
    for (const auto& [team, role] : backend.store().teamsOfUser(ada->id))
        hasPersonal = hasPersonal || team.teamType == QLatin1String("personal");
    if (!hasPersonal)
        backend.createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), ada->id);
    if (!backend.store().meta(QString::fromLatin1(kDemoSecondOpened)).value_or(QString()).isEmpty())
        return summary;
    const QString secret = !password.isEmpty() ? password : (summary.created ? summary.demoPassword : randomToken(12));
    ada->passwordHash = PasswordHash::make(secret, backend.settings().passwordIterations);
    backend.store().transaction([&] {
        backend.store().updateUser(*ada);
        backend.store().setMeta(QString::fromLatin1(kDemoSecondOpened), QStringLiteral("1"));
    });
    summary.secondPassword = secret;
    return summary;
}

// Agent replies in every state a reply can be in, in one room.
void seedDemoAgentReplies(DevBackend& backend, const QString& roomId, const QString& agentId, const QString& userId);
void seedDemoShareLinks(DevBackend& backend, const QString& workspaceId, const QString& userId);

} // namespace

SeedSummary DevBackend::seedDemo(const QString& password)
{
    SeedSummary summary;
    const QString demoPassword = password.isEmpty() ? randomToken(12) : password;
    summary.demoUserId = demoEnsureUser(*this, QString::fromLatin1(kDemoEmail), QStringLiteral("Demo User"), demoPassword,
                                        &summary.created);
    if (summary.created)
        summary.demoPassword = demoPassword;

    const auto teams = store().teamsOfUser(summary.demoUserId);
    bool hasPersonal = false;
    for (const auto& [team, role] : teams) {
        hasPersonal = hasPersonal || team.teamType == QLatin1String("personal");
        if (team.name == QLatin1String(kDemoWorkspace))
            summary.workspaceId = team.id;
    }
    if (!hasPersonal)
        createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), summary.demoUserId);
    if (!summary.workspaceId.isEmpty()) {
        demoRememberWorkspace(*this, summary.demoUserId, summary.workspaceId);
        // A store seeded before the demo opened every area gets them now.
        demoOpenEveryArea(*this, summary.workspaceId, summary.demoUserId);
        summary = demoWithSecondPerson(*this, std::move(summary), password);
        demoRememberWorkspace(*this, summary.secondUserId, summary.workspaceId);
        return summary;
    }

    // Colleagues get random passwords: nobody signs in as them.
    bool ignored = false;
    const QString ada = demoEnsureUser(*this, QStringLiteral("ada@tolvik.local"), QStringLiteral("Ada Lind"), randomToken(12), &ignored);
    const QString noor = demoEnsureUser(*this, QStringLiteral("noor@tolvik.local"), QStringLiteral("Noor Haddad"), randomToken(12), &ignored);

    // Every person lives somewhere: availability and best times read each one's own zone.
    const std::pair<QString, const char*> zones[] = {{summary.demoUserId, "Europe/Stockholm"}, {ada, "Europe/London"},
                                                     {noor, "Asia/Dubai"}};
    for (const auto& [person, zone] : zones)
        store().setMeta(QStringLiteral("timezone:") + person, QString::fromLatin1(zone));

    summary.workspaceId = createTeam(QString::fromLatin1(kDemoWorkspace), QStringLiteral("company"), summary.demoUserId);
    addTeamMember(summary.workspaceId, ada, QStringLiteral("admin"));
    addTeamMember(summary.workspaceId, noor, QStringLiteral("member"));
    demoRememberWorkspace(*this, summary.demoUserId, summary.workspaceId);
    demoRememberWorkspace(*this, ada, summary.workspaceId);
    seedDemoGroups(store(), summary.workspaceId, DemoGroupPeople{summary.demoUserId, ada, noor});
    seedDemoPulse(store(), summary.workspaceId, DemoPulsePeople{summary.demoUserId, ada, noor});
    // The demo workspace's Slack is connected, so a room's ways in can mirror a channel.
    standInConnectVendorWorkspace(store(), summary.workspaceId, QStringLiteral("slack"));
    // And its Linear, so the connector pages show teams and a home.
    standInConnectVendorWorkspace(store(), summary.workspaceId, QStringLiteral("linear"));

    const QString direct = createRoom(QStringLiteral("direct"), QString(), summary.workspaceId, summary.demoUserId,
                                      {summary.demoUserId, ada});
    demoSay(*this, direct, ada, QStringLiteral("Morning! Did you get a chance to look at the release notes?"));
    demoSay(*this, direct, summary.demoUserId, QStringLiteral("Yes, two small fixes and they are good to go."));
    demoSay(*this, direct, ada, QStringLiteral("Great, I will ship them after lunch."));

    const QString general = createRoom(QStringLiteral("group"), QStringLiteral("General"), summary.workspaceId,
                                       summary.demoUserId, {summary.demoUserId, ada, noor});
    demoSay(*this, general, noor, QStringLiteral("Welcome to the Tolvik Demo workspace."));
    demoSay(*this, general, ada, QStringLiteral("Planning is on Thursday at 10:00."));
    demoSay(*this, general, summary.demoUserId, QStringLiteral("Thanks, see you there."));

    const QString design = createRoom(QStringLiteral("group"), QStringLiteral("Design"), summary.workspaceId, noor,
                                      {summary.demoUserId, noor});
    demoSay(*this, design, noor, QStringLiteral("New icons are in the shared folder."));
    seedDemoPictures(*this, design, noor);
    seedDemoVoiceMessages(*this, design, noor, summary.demoUserId);
    seedDemoVideo(*this, design, noor);
    seedDemoFiles(*this, design, noor);
    // Web links to the stand-in's own fixture page: a full card, then text with a compact one.
    const QString article = baseUrl().toString() + QStringLiteral("/fixtures/web/article");
    demoSay(*this, design, noor, QStringLiteral("🔗 ") + article);
    demoSay(*this, design, summary.demoUserId, QStringLiteral("Saving this one for the offsite: ") + article + QLatin1Char('.'));
    demoReactToNewest(*this, design, Json{{"👍", Json::array({toStd(noor)})}, {"🎉", Json::array({toStd(noor), toStd(summary.demoUserId)})}});

    // A room that reaches outside: a guest, an e-mail address and an agent.
    const QString lena = demoEnsureUser(*this, QStringLiteral("lena@partner.example"), QStringLiteral("Lena Voss"),
                                        randomToken(12), &ignored);
    const QString scout = createUser(demoAgentEmail(), randomToken(12),
                                     Json{{"display_name", "Scout"}, {"actor_kind", "agent"}});
    const QString partners = createRoom(QStringLiteral("group"), QStringLiteral("Partners"), summary.workspaceId,
                                        summary.demoUserId, {summary.demoUserId, ada, scout});
    store().setMeta(QStringLiteral("timezone:") + lena, QStringLiteral("Europe/Berlin"));
    store().addParticipant(partners, lena, QStringLiteral("guest"), nowMicros());
    standInAddMailGuest(store(), partners, QStringLiteral("orders@supplier.example"));
    // The demo user manages the workspace's partner desk, so mail can go out from this room.
    standInPutMailAddress(store(), Json{{"address_id", "demo-partner-desk"}, {"address", "partners@tolvik.local"},
                                        {"display_name", "Partner desk"},
                                        {"managers", Json::array({toStd(summary.demoUserId)})},
                                        {"room_ids", Json::array({toStd(partners)})},
                                        {"owner_team_id", toStd(summary.workspaceId)}});
    demoSay(*this, partners, ada, QStringLiteral("Lena joins us from the partner side."));
    const QString agentDesk = createRoom(QStringLiteral("group"), QStringLiteral("Agent desk"), summary.workspaceId,
                                         summary.demoUserId, {summary.demoUserId, ada, scout});
    seedDemoAgentReplies(*this, agentDesk, scout, summary.demoUserId);
    seedDemoTaskInbox(store(), events(), summary.demoUserId);
    const QString approvals = createRoom(QStringLiteral("group"), QStringLiteral("Approvals"), summary.workspaceId,
                                         summary.demoUserId, {summary.demoUserId, scout});
    seedDemoApprovals(*this, approvals, scout, summary.demoUserId);
    seedDemoLibrary(store(), summary.workspaceId, summary.demoUserId);
    // Boosts spend Influence, which nothing in the demo earns: the demo people start with some.
    for (const QString& person : {summary.demoUserId, ada, noor})
        standInSetWalletBalance(store(), person, QStringLiteral("influence"), 25);
    const QString weeklySync = createRoom(QStringLiteral("group"), QStringLiteral("Weekly sync"), summary.workspaceId,
                                          summary.demoUserId, {summary.demoUserId, ada, noor});
    demoSeedCallHistory(*this, weeklySync, summary.workspaceId, summary.demoUserId, ada, noor);
    demoSeedRecordedMeeting(*this, weeklySync, summary.workspaceId, summary.demoUserId, ada, noor);
    demoSeedLiveMeeting(*this, weeklySync, summary.demoUserId, ada, noor);
    // Its agent answers mentions live, as the backend would.
    scriptDemoAgentOnce(scout);

    // A long history: 300 messages over six days, the demo user mentioned now and then.
    const QString launch = createRoom(QStringLiteral("group"), QStringLiteral("Launch"), summary.workspaceId, ada,
                                      {summary.demoUserId, ada, noor});
    const QString demoMention = QStringLiteral("@[user:%1:Demo User]").arg(summary.demoUserId);
    for (int i = 0; i < 300; ++i) {
        const QString sender = i % 3 == 0 ? noor : (i % 3 == 1 ? ada : summary.demoUserId);
        QString text = QStringLiteral("Launch note %1: checklist item %2 is done.").arg(i + 1).arg(i % 17 + 1);
        if (i % 40 == 7 && sender != summary.demoUserId)
            text = demoMention + QStringLiteral(" can you confirm step %1?").arg(i + 1);
        demoSayAt(*this, launch, sender, text, qint64(300 - i) * 29);
    }
    // Two of Launch's newest notes are pinned, so the room shows its pinned bar.
    const QList<Json> launchNewest = store().roomMessages(launch, 0, 0, 6, true);
    for (int at : {0, 4}) {
        if (at >= launchNewest.size())
            continue;
        Json pinned = launchNewest[at];
        pinned["is_pinned"] = true;
        pinned["pinned_at"] = toStd(isoFromMicros(nowMicros() - qint64(at + 1) * 60'000'000));
        pinned["pinned_by"] = toStd(ada);
        store().replaceMessage(pinned);
    }

    // A task's room: its messages discuss the task the room belongs to.
    const QString taskRoom = createRoom(QStringLiteral("task"), QStringLiteral("Ship the release"), summary.workspaceId,
                                        summary.demoUserId, {summary.demoUserId, ada, noor});
    store().setRoomExtras(taskRoom, Json{{"task_id", "demo-task-release"}});
    // The task the room belongs to, and its checklist, as task records of their own.
    standInPutTask(store(), Json{{"id", "demo-task-release"}, {"title", "Ship the release"},
                                 {"description", "Cut the build, run the checks and post the notes before Friday."},
                                 {"status", "in_progress"}, {"priority", "high"}, {"visibility", "team"},
                                 {"team_id", toStd(summary.workspaceId)}, {"created_by", toStd(summary.demoUserId)},
                                 {"chat_room_id", toStd(taskRoom)}, {"created_at", "2026-01-05T09:00:00Z"},
                                 {"updated_at", "2026-01-06T09:00:00Z"}});
    standInPutTask(store(), Json{{"id", "demo-task-checklist"}, {"title", "Sign off the checklist"},
                                 {"status", "todo"}, {"priority", "medium"}, {"visibility", "team"},
                                 {"team_id", toStd(summary.workspaceId)}, {"created_by", toStd(summary.demoUserId)},
                                 {"parent_ids", Json::array({"demo-task-release"})},
                                 {"created_at", "2026-01-05T09:10:00Z"}, {"updated_at", "2026-01-06T09:10:00Z"}});
    // The goal Needs you asks the demo user to review, proposed by Ada.
    standInPutTask(store(), Json{{"id", "demo-goal-ship"}, {"title", "Ship 2.0"}, {"status", "todo"},
                                 {"priority", "none"}, {"visibility", "team"}, {"planning_role", "goal"},
                                 {"draft", false}, {"team_id", toStd(summary.workspaceId)}, {"created_by", toStd(ada)},
                                 {"user_id", toStd(ada)}, {"proposed_by", toStd(ada)}, {"horizon", "quarter"},
                                 {"groups", Json::array()}, {"planning", Json::object()},
                                 {"stages", Json::array({Json{{"group_key", "goal_lifecycle"}, {"stage", "proposed"},
                                                              {"is_terminal", false}}})},
                                 {"created_at", "2026-01-05T08:00:00Z"}, {"updated_at", "2026-01-06T08:30:00Z"}});
    // The task the inbox tells was moved to the trash, there to restore.
    standInPutTask(store(), Json{{"id", "demo-task-notes"}, {"title", "Draft launch notes"}, {"status", "todo"},
                                 {"priority", "low"}, {"visibility", "team"}, {"team_id", toStd(summary.workspaceId)},
                                 {"created_by", toStd(ada)}, {"created_at", "2026-01-04T09:00:00Z"},
                                 {"updated_at", "2026-01-06T08:00:00Z"}, {"deleted_at", "2026-01-06T08:00:00Z"},
                                 {"deleted_by", toStd(ada)}});
    // A mixed calendar week around today: a Google meeting, an e-mail invitation, an all-day
    // offsite, a call and tracked time on the release.
    {
        constexpr qint64 day = 86'400LL * 1'000'000;
        const qint64 today = nowMicros() / day * day;
        const auto at = [today](int days, int hour, int minute = 0) {
            return toStd(isoFromMicros(today + days * day + (hour * 60LL + minute) * 60'000'000));
        };
        const QString me = summary.demoUserId;
        // A meeting of the workspace's own, in a room of its people, so it takes answers and calls.
        {
            const QString room = createRoom(QStringLiteral("group"), QStringLiteral("Design review"),
                                            summary.workspaceId, ada, {me, ada, noor});
            demoSay(*this, room, ada, QStringLiteral("Tomorrow at ten: bring the new onboarding screens."));
            const Json meeting{{"id", "demo-cal-design"}, {"chat_room_id", toStd(room)}, {"task_id", Json()},
                               {"team_id", Json()}, {"title", "Design review"}, {"description", Json()},
                               {"status", "scheduled"}, {"scheduled_start_at", at(1, 10)}, {"scheduled_end_at", at(1, 11)},
                               {"duration_minutes", 60}, {"created_by", toStd(ada)},
                               {"participants", Json::array({toStd(ada), toStd(me), toStd(noor)})},
                               {"meeting_code", "des-ign0-rev"}, {"invited_emails", Json::array()},
                               {"invited_email_count", 0}, {"invites", Json::array()}, {"source", "tolvik"},
                               {"created_at", toStd(isoFromMicros(today - day))},
                               {"updated_at", toStd(isoFromMicros(today - day))}};
            store().setMeta(QStringLiteral("room_meetings:") + room, fromStd(Json::array({meeting}).dump()));
            store().setMeta(QStringLiteral("scheduled_call_room:demo-cal-design"), room);
            Json rooms = store().metaJson(QStringLiteral("meeting_rooms"), Json::array());
            if (!rooms.is_array())
                rooms = Json::array();
            rooms.push_back(toStd(room));
            store().setMeta(QStringLiteral("meeting_rooms"), fromStd(rooms.dump()));
            store().setMeta(QStringLiteral("meeting_code:des-ign0-rev"), QStringLiteral("demo-cal-design"));
        }
        // The invitations from outside calendars stay on the calendar as what those calendars sent,
        // yet each has a room of its own and a record there, so opening one shows its details and
        // its conversation. Their rooms are not meeting rooms: the calendar lists them once.
        const auto outsideMeeting = [&](const QString& id, const QString& title, const QStringList& people,
                                        const std::string& start, const std::string& end, int minutes) {
            const QString room = createRoom(QStringLiteral("group"), title, summary.workspaceId, me, people);
            const Json meeting{{"id", toStd(id)}, {"chat_room_id", toStd(room)}, {"task_id", Json()},
                               {"team_id", Json()}, {"title", toStd(title)}, {"description", Json()},
                               {"status", "scheduled"}, {"scheduled_start_at", start}, {"scheduled_end_at", end},
                               {"duration_minutes", minutes}, {"created_by", toStd(me)},
                               {"participants", Json::array()}, {"invited_emails", Json::array()},
                               {"invited_email_count", 0}, {"invites", Json::array()}, {"source", "tolvik"},
                               {"created_at", toStd(isoFromMicros(today - day))},
                               {"updated_at", toStd(isoFromMicros(today - day))}};
            Json participants = Json::array();
            for (const QString& person : people)
                participants.push_back(toStd(person));
            Json kept = meeting;
            kept["participants"] = participants;
            store().setMeta(QStringLiteral("room_meetings:") + room, fromStd(Json::array({kept}).dump()));
            store().setMeta(QStringLiteral("scheduled_call_room:") + id, room);
            return room;
        };
        const QString vendorRoom = outsideMeeting(QStringLiteral("demo-cal-vendor"), QStringLiteral("Vendor call"), {me, ada},
                                                  at(2, 14), at(2, 14, 45), 45);
        // A day old, so the rooms sit under the ones the demo talks in.
        demoSayAt(*this, vendorRoom, ada, QStringLiteral("I'll bring the renewal numbers to the vendor call."), 24 * 60);
        standInPutCalendarEntry(store(), me, Json{{"kind", "meeting"}, {"id", "demo-cal-vendor"}, {"title", "Vendor call"},
                                                  {"start_at", at(2, 14)}, {"end_at", at(2, 14, 45)}, {"source", "email"},
                                                  {"app", "zoom"}, {"people_count", 2}, {"room_id", toStd(vendorRoom)},
                                                  {"external_organizer_email", "sales@vendor.example"}});
        const QString offsiteRoom = outsideMeeting(QStringLiteral("demo-cal-offsite"), QStringLiteral("Offsite"),
                                                   {me, ada, noor}, at(3, 0), at(5, 0), 2 * 24 * 60);
        demoSayAt(*this, offsiteRoom, noor, QStringLiteral("The offsite agenda is in the notes; add what you want to cover."),
                  25 * 60);
        standInPutCalendarEntry(store(), me, Json{{"kind", "meeting"}, {"id", "demo-cal-offsite"}, {"title", "Offsite"},
                                                  {"all_day", true}, {"start_at", at(3, 0)}, {"end_at", at(5, 0)},
                                                  {"source", "google"}, {"busy", true}, {"room_id", toStd(offsiteRoom)}});
        standInPutCalendarEntry(store(), me, Json{{"kind", "call"}, {"session_id", "demo-cal-call"},
                                                  {"start_at", at(-1, 15)}, {"end_at", at(-1, 15, 20)},
                                                  {"status", "completed"}, {"direction", "in"},
                                                  {"counterpart", Json{{"name", "Ada Lind"}, {"user_id", toStd(ada)}}}});
        standInPutCalendarEntry(store(), me, Json{{"kind", "tracked"}, {"id", "demo-cal-tracked"},
                                                  {"start_at", at(-1, 9)}, {"end_at", at(-1, 10, 30)}, {"source", "timer"},
                                                  {"task", Json{{"id", "demo-task-release"}, {"title", "Ship the release"}}}});
    }
    // The workspace's pipelines, with the release task under review.
    standInSeedStagePipelines(store(), summary.workspaceId);
    standInPlaceTaskStage(store(), QStringLiteral("demo-task-release"), summary.workspaceId, QStringLiteral("release"),
                          QStringLiteral("review"));
    standInPlaceTaskStage(store(), QStringLiteral("demo-task-checklist"), summary.workspaceId,
                          QStringLiteral("delivery"), QStringLiteral("build"));
    standInSeedGoals(store(), summary.workspaceId, summary.demoUserId, ada);
    standInSeedCycles(store(), summary.workspaceId,
                      {QStringLiteral("demo-task-release"), QStringLiteral("demo-task-checklist")});
    // An agent's proposed change to the release task, open in the task's room until it is filed.
    standInPutEntityDraft(store(), Json{{"id", "demo-draft-release"},
                                        {"entity_id", "TASK_demo-task-release"},
                                        {"room_id", toStd(taskRoom)},
                                        {"summary", "Moves the release to Thursday and adds the smoke test"},
                                        {"changes", {{"due_date", "2026-01-08"},
                                                     {"description", "Cut the build, run the checks and the smoke "
                                                                     "test, and post the notes before Thursday."}}},
                                        {"snapshot", {{"title", "Ship the release"},
                                                      {"due_date", "2026-01-08"},
                                                      {"description", "Cut the build, run the checks and the smoke "
                                                                      "test, and post the notes before Thursday."}}},
                                        {"created_by", "agent"},
                                        {"run_id", "demo-run-release"}});
    demoSay(*this, taskRoom, ada, QStringLiteral("Release notes are drafted; the build goes out Friday."));
    demoSay(*this, taskRoom, noor, QStringLiteral("@[user:%1:Demo User] can you sign off the checklist?").arg(summary.demoUserId));

    // Something to share until tasks and documents keep their own records.
    store().putShareResource({QStringLiteral("task"), QStringLiteral("demo-task-release"), summary.demoUserId,
                              summary.workspaceId, QStringLiteral("Ship the release"), {}, {}, {}, {}, false});
    store().putShareResource({QStringLiteral("document"), QStringLiteral("demo-doc-notes"), summary.demoUserId,
                              summary.workspaceId, QStringLiteral("Release notes"), {}, {}, {}, {}, false});
    seedDemoShareLinks(*this, summary.workspaceId, summary.demoUserId);
    standInSeedDemoProcesses(store(), summary.workspaceId, summary.demoUserId, launch);
    standInPutMentionableEntities(
        store(), taskRoom,
        Json::array({Json{{"id", "demo-task-release"}, {"type", "task"}, {"title", "Ship the release"},
                          {"searchable_text", "Cut the build, run the checks and post the notes before Friday."},
                          {"created_at", "2026-01-05T09:00:00Z"}, {"updated_at", "2026-01-06T09:00:00Z"}},
                     Json{{"id", "demo-task-checklist"}, {"type", "subtask"}, {"title", "Sign off the checklist"},
                          {"created_at", "2026-01-05T09:10:00Z"}, {"updated_at", "2026-01-06T09:10:00Z"}},
                     Json{{"id", "demo-doc-notes"}, {"type", "document"}, {"title", "Release notes"},
                          {"created_at", "2026-01-05T10:00:00Z"}, {"updated_at", "2026-01-06T10:00:00Z"}}}));

    // General carries a pull request and shares the release task, whose room already has replies.
    store().setMeta(QStringLiteral("shared_item:task:demo-task-release"),
            QString::fromStdString(Json{{"type", "task"}, {"id", "demo-task-release"}, {"title", "Ship the release"},
                                        {"room_id", toStd(taskRoom)}, {"status", "in_progress"}}
                                       .dump()));
    chat().send(ada, Json{{"id", toStd(newUuid())}, {"room_id", toStd(general)}, {"content", ""},
                          {"message_type", "text"},
                          {"metadata", {{"pr", {{"repo", "tolvik/desktop"}, {"number", 482}, {"state", "open"},
                                                {"title", "Retry sync on token expiry"},
                                                {"url", "https://git.example.com/tolvik/desktop/pull/482"},
                                                {"ci", "failed"}, {"review", "changes_requested"}}}}}},
                QString());
    chat().send(noor, Json{{"id", toStd(newUuid())}, {"room_id", toStd(general)},
                           {"content", "Where does the release stand?"}, {"message_type", "text"},
                           {"metadata", {{"shared_item", {{"type", "task"}, {"id", "demo-task-release"}}}}}},
                QString());

    // The demo user owns the server, so the Server settings have something to show.
    standInSetServerOwners(store(), {QString::fromLatin1(kDemoEmail), QStringLiteral("ops@tolvik.local")});
    standInGrantServerAdmin(store(), ada, summary.demoUserId);
    standInSetWorkspaceAi(store(), summary.workspaceId, 1234.4, 5000.0, std::nullopt);
    const QString studio = createTeam(QStringLiteral("Noor's Studio"), QStringLiteral("company"), noor);
    standInSetWorkspaceAi(store(), studio, 5.5, std::nullopt, std::nullopt);
    standInSeedDemoWendoMonitor(store(), summary.workspaceId, {summary.demoUserId, ada, noor});
    seedDemoShareTargets(*this, summary.demoUserId, general, noor);
    standInSeedDemoGitHub(store(), summary.workspaceId);
    // GitHub and Notion connected in the demo workspace, so their pages show the imports.
    {
        Json accounts = Json::array();
        for (const char* provider : {"github", "notion_mcp"})
            accounts.push_back(Json{{"id", std::string(provider) + ":demo"}, {"provider", provider},
                                    {"account_label", std::string(provider) == "github" ? "ada-dev" : "Acme Notion"},
                                    {"team_id", toStd(summary.workspaceId)}, {"invalid_at", nullptr},
                                    {"connected_at", "2026-11-20T08:00:00Z"}});
        standInSetOAuthAccounts(store(), summary.demoUserId, accounts);
    }
    standInSetGitHubImportRepos(store(), summary.demoUserId, Json::parse(R"([
        {"full_name": "acme-labs/api", "private": true}, {"full_name": "acme-labs/api-gateway", "private": true},
        {"full_name": "acme-labs/docs", "private": false}])"));
    // An outside agent with a key, so the agents settings list one.
    standInPutConnectedAgent(store(), summary.demoUserId,
                             Json{{"actor_id", "outside-demo-coder"}, {"name", "Claude Code"},
                                  {"credentials", Json::array({Json{{"id", "cred-demo-1"}, {"kind", "api_key"}, {"name", "laptop"},
                                                                    {"prefix", "tk_d3mo"}, {"scopes", {"brisko:read", "brisko:write"}},
                                                                    {"client_id", nullptr}, {"device", "mbp"},
                                                                    {"last_used_at", "2026-12-01T09:30:00Z"},
                                                                    {"expires_at", nullptr},
                                                                    {"created_at", "2026-11-20T08:00:00Z"}}})}});
    // Every demo page carries its text's hash, as a save made through the API leaves it.
    for (Json row : documentRoutesOfTeam(store(), summary.workspaceId)) {
        if (row.value("content_sha256", Json()).is_string())
            continue;
        row["content_sha256"] = toStd(documentRoutesContentHash(jsonString(row, "content")));
        documentRoutesWrite(store(), row);
    }
    demoOpenEveryArea(*this, summary.workspaceId, summary.demoUserId);
    return demoWithSecondPerson(*this, std::move(summary), password);
}

} // namespace tolvik::devbackend

namespace tolvik::devbackend {

namespace {

// Sends a message `minutesAgo` before now and returns its stored row.
Json demoAgentDeskSend(DevBackend& backend, const QString& roomId, const QString& senderId, const QString& text,
                       double minutesAgo)
{
    const qint64 at = Clock::instance().now().micros() - qint64(minutesAgo * 60 * 1000000);
    const SendOutcome sent = backend.chat().send(
        senderId,
        Json{{"id", toStd(newUuid())}, {"room_id", toStd(roomId)}, {"content", toStd(text)},
             {"message_type", "text"}, {"created_at", toStd(isoFromMicros(at))}},
        QString());
    return sent.message;
}

// Turns a stored message into the agent's reply as the backend keeps rewriting it.
void demoAgentDeskReply(DevBackend& backend, Json row, const char* status, double updatedMinutesAgo, Json aiContext,
                        Json metadata = Json())
{
    row["message_type"] = "aiResponse";
    row["actor_kind"] = "agent";
    row["sender"]["kind"] = "agent";
    row["generation_status"] = status;
    row["updated_at"] = toStd(isoFromMicros(Clock::instance().now().micros() - qint64(updatedMinutesAgo * 60 * 1000000)));
    if (!aiContext.is_null())
        row["ai_context"] = std::move(aiContext);
    if (!metadata.is_null())
        row["metadata"] = std::move(metadata);
    backend.store().replaceMessage(row);
}

void seedDemoAgentReplies(DevBackend& backend, const QString& roomId, const QString& agentId, const QString& userId)
{
    const std::string requester = toStd(userId);
    const std::string startedAt = toStd(isoFromMicros(Clock::instance().now().micros() - 150 * 1000000));

    // A delegation: the parent reply names the sub-agent, whose anchor stays in the room.
    demoAgentDeskSend(backend, roomId, userId, QStringLiteral("Scout, have the pull request reviewed before Friday."), 40);
    demoAgentDeskReply(backend, demoAgentDeskSend(backend, roomId, agentId, QStringLiteral("I asked a reviewer to go through it."), 39),
                       "complete", 39,
                       Json{{"agent", {{"v", 1}, {"run_id", "demo-run-parent"}, {"requester_user_id", requester},
                                       {"steps", Json::array({Json{{"kind", "delegation"}, {"name", "Reviewer"},
                                                                   {"task", "review pull request 482"},
                                                                   {"status", "running"}}})}}}});
    demoAgentDeskReply(backend, demoAgentDeskSend(backend, roomId, agentId, QStringLiteral("Reviewing pull request 482."), 38.5),
                       "streaming", 38.5, Json(),
                       Json{{"delegation", {{"agent_type", "code_review"}, {"status", "running"},
                                            {"parent_run_id", "demo-run-parent"}}}});

    // Stopped before it wrote anything.
    demoAgentDeskSend(backend, roomId, userId, QStringLiteral("Summarise last week's support tickets."), 35);
    demoAgentDeskReply(backend, demoAgentDeskSend(backend, roomId, agentId, QStringLiteral("…"), 34), "cancelled", 34,
                       Json{{"agent", {{"run_id", "demo-run-stopped"}, {"requester_user_id", requester}}}});

    // Failed with its own message.
    demoAgentDeskSend(backend, roomId, userId, QStringLiteral("Find the latest invoice from the supplier."), 30);
    demoAgentDeskReply(backend, demoAgentDeskSend(backend, roomId, agentId, QStringLiteral("…"), 29), "failed", 29,
                       Json{{"agent", {{"run_id", "demo-run-failed"}, {"requester_user_id", requester},
                                       {"error", {{"code", "tool_error"},
                                                  {"message", "The mail search did not answer in time."}}}}}});

    // Waiting for the user's approval.
    demoAgentDeskSend(backend, roomId, userId, QStringLiteral("Draft a note to the team about the launch date."), 25);
    Json awaiting = demoAgentDeskSend(backend, roomId, agentId,
                                      QStringLiteral("The note is drafted. Shall I send it to the team?"), 24);
    awaiting["actions"] = Json::array({Json{{"approval_id", "demo-approval-note"}, {"label", "Send"}, {"verb", "approve"},
                                            {"style", "primary"}},
                                       Json{{"approval_id", "demo-approval-note"}, {"label", "Not now"}, {"verb", "reject"}}});
    demoAgentDeskReply(backend, awaiting, "needs_input", 24,
                       Json{{"agent", {{"run_id", "demo-run-awaiting"}, {"requester_user_id", requester},
                                       {"steps", Json::array({Json{{"kind", "tool"}, {"name", "draft_message"},
                                                                   {"label", "Drafted the note"}, {"status", "ok"}}})}}}});

    // Stalled: queued ten minutes ago and silent since.
    demoAgentDeskSend(backend, roomId, userId, QStringLiteral("Check the contract dates as well."), 12);
    demoAgentDeskReply(backend, demoAgentDeskSend(backend, roomId, agentId, QString(), 11), "queued", 10,
                       Json{{"agent", {{"run_id", "demo-run-stalled"}, {"requester_user_id", requester}}}});

    // Working now: steps, a to-do list and progress.
    demoAgentDeskSend(backend, roomId, userId, QStringLiteral("Compare the three vendor offers and draft a summary."), 3);
    demoAgentDeskReply(
        backend, demoAgentDeskSend(backend, roomId, agentId, QString(), 2.5), "streaming", 0,
        Json{{"agent",
              {{"v", 1}, {"run_id", "demo-run-working"}, {"requester_user_id", requester},
               {"steps", Json::array({Json{{"kind", "tool"}, {"name", "search_docs"}, {"label", "Searched the offers"}, {"status", "ok"}},
                                      Json{{"kind", "tool"}, {"name", "read_file"}, {"label", "Reading the price lists"}, {"status", "running"}}})},
               {"todos", Json::array({Json{{"content", "Collect the offers"}, {"status", "completed"}},
                                      Json{{"content", "Compare the prices"}, {"status", "in_progress"},
                                           {"active_form", "Comparing the prices"}},
                                      Json{{"content", "Draft the summary"}, {"status", "pending"}}})},
               {"progress", {{"started_at", startedAt}, {"headline", "Comparing offers"}, {"done", 2}}}}}});
}

} // namespace

} // namespace tolvik::devbackend

namespace tolvik::devbackend {

namespace {

// Open links to the release notes ("/share/demo-doc-link") and the release task
// ("/share/demo-task-link"); the notes also get a documents-API record to open.
void seedDemoShareLinks(DevBackend& backend, const QString& workspaceId, const QString& userId)
{
    Store& store = backend.store();
    const QString notesText = QStringLiteral("- Faster start-up\n- Share links open from anywhere");
    const Json notes{{"id", "demo-doc-notes"}, {"title", "Release notes"}, {"content", toStd(notesText)},
                     {"content_sha256", toStd(documentRoutesContentHash(notesText))},
                     {"type", "markdown"}, {"team_id", toStd(workspaceId)}, {"created_by", toStd(userId)}};
    store.setMeta(QStringLiteral("document:demo-doc-notes"), QString::fromUtf8(dumpJson(notes)));
    struct DemoLink
    {
        const char* type;
        const char* id;
        const char* token;
    };
    const DemoLink links[] = {{"document", "demo-doc-notes", "demo-doc-link"},
                              {"task", "demo-task-release", "demo-task-link"}};
    for (const auto& [type, id, token] : links) {
        store.putShareGrant(Json{{"id", toStd(QStringLiteral("demo-link-") + QString::fromLatin1(type))},
                                 {"resource_type", type},
                                 {"target_type", "link"},
                                 {"resource_id", id},
                                 {"target_id", nullptr},
                                 {"target_scope", "members"},
                                 {"permission", "view"},
                                 {"link_token", token},
                                 {"link_requires_auth", false},
                                 {"shared_by", toStd(userId)},
                                 {"granted_via", "link"},
                                 {"message", nullptr},
                                 {"expires_at", nullptr},
                                 {"created_at", toStd(isoFromMicros(nowMicros()))}});
    }
}

} // namespace

} // namespace tolvik::devbackend

namespace tolvik::devbackend {

namespace {

// What sharing into chats picks from besides the two workspaces (Personal
// and the demo one): a thread under General. Noor shares the demo workspace
// but has no direct chat with the demo user.
void seedDemoShareTargets(DevBackend& backend, const QString& userId, const QString& general, const QString& noor)
{
    const QString agenda = backend.createRoom(QStringLiteral("group"), QStringLiteral("Planning agenda"),
                                              backend.store().room(general)->teamId, userId, {userId, noor});
    Json extras = backend.store().roomExtras(agenda);
    extras["parent_room_id"] = toStd(general);
    backend.store().setRoomExtras(agenda, extras);
    demoSay(backend, agenda, noor, QStringLiteral("Agenda: release, hiring, offsite."));

}

} // namespace

} // namespace tolvik::devbackend
