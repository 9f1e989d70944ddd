#pragma once

#include "account/auth_service.h"
#include "dev_backend_settings.h"
#include "http_message.h"
#include "request_body.h"
#include "router.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik::devbackend {

class ChatService;
class EventHub;
class Gateway;
class TerminalLive;
class CaptureAudioLive;
class Store;
struct TeamRecord;

// What route handlers reach.
struct ApiContext
{
    const DevBackendSettings& settings;
    Store& store;
    AuthService& auth;
    ChatService& chat;
    EventHub& hub;
    Gateway& gateway;
    QObject* owner;   // guards work scheduled for later
    TerminalLive* terminals = nullptr;
    CaptureAudioLive* captureAudio = nullptr;
    // The stand-in's own address once it listens ("http://127.0.0.1:<port>").
    std::function<QString()> ownAddress;
};

// Where the stand-in's web pages are (the app's WEB_BASE_URL), without a trailing "/": every link
// it makes (a meeting's, an invite's, a call's, a guest's, a booking page's) starts with it, so
// the app knows the link for its own. The settings' webBaseUrl, else the stand-in's own address.
QString standInWebBase(const ApiContext& context);
// standInWebBase + path ("/meet/abc").
QString standInWebLink(const ApiContext& context, const QString& path);

using AuthedHandler = std::function<HttpResponse(const HttpRequest&, const AuthContext&)>;

// A product API route: answers 401 in the backend's form without a valid bearer token.
Router::Handler withBearer(ApiContext& context, AuthedHandler handler);

// The request body as JSON, or the refusal to answer instead. Its key reads are noted for the
// contract record, and a read of a key it lacks answers 422 naming the key (request_body.h).
std::optional<RequestBody> requestJson(const HttpRequest& request, HttpResponse* refusal);
// The request body parsed and noted as requestJson does it, for routes that answer unreadable
// text in a form of their own; nullopt for text that is not JSON.
std::optional<RequestBody> parseRequestBody(const HttpRequest& request);
// The same when it is a JSON object; a 422 "dict_type" refusal otherwise.
std::optional<RequestBody> requestObject(const HttpRequest& request, HttpResponse* refusal);
int queryInt(const HttpRequest& request, const QString& key, int fallback, int low, int high);
// 404 for an unknown room, 403 for one the user is not in.
std::optional<HttpResponse> productRoomAccess(ApiContext& context, const QString& roomId, const QString& userId);
// A workspace of this stand-in's that the user is not in: what a request naming it may not reach.
// An id the store never made is not one (tests name workspaces of no world).
bool standInForeignTeam(Store& store, const QString& teamId, const QString& userId);
// Whether the viewer may know of the person: oneself, one sharing a team with them, or one sitting
// in a room with them (their contacts). Answers that name people name only these.
bool standInSharesContext(Store& store, const QString& viewerId, const QString& personId);
qint64 nowMicros();

void registerAuthRoutes(Router& router, ApiContext& context);
void registerProductRoutes(Router& router, ApiContext& context);
void registerStorageRoutes(Router& router, ApiContext& context);
void registerAnalyticsRoutes(Router& router, ApiContext& context);
void registerChatExtraRoutes(Router& router, ApiContext& context);
void registerChatMessageRoutes(Router& router, ApiContext& context);
void registerChatHistoryRoutes(Router& router, ApiContext& context);
void registerChatRoomListRoutes(Router& router, ApiContext& context);
// POST "/api/v1/chat/direct" with "other_actor_ids": find (dry run) or open a conversation.
HttpResponse chatConversationAnswer(ApiContext& context, const HttpRequest& request, const AuthContext& user, const RequestBody& body);
void registerChatRoomRoutes(Router& router, ApiContext& context);
// Takes the person out of the room and the threads under it that follow its members, and tells
// their clients; false when they were not in it.
bool standInRemoveRoomMember(ApiContext& context, const QString& roomId, const QString& userId);
void registerEntityRoutes(Router& router, ApiContext& context);
void registerPresenceRoutes(Router& router, ApiContext& context);
void registerCalendarRoutes(Router& router, ApiContext& context);
// Adds one entry in the calendar's wire form to the user's range answers (a Google or e-mail
// meeting, a call, a tracked block): what a connected calendar or the tracker would give.
void standInPutCalendarEntry(Store& store, const QString& userId, const Json& entry);
// The entries standInPutCalendarEntry put for the user, in the order they were put.
Json standInCalendarEntries(Store& store, const QString& userId);
// Connects a Google account for the user as a finished connect flow would (gmail and calendar on).
void standInConnectGoogle(Store& store, const QString& userId, const QString& googleEmail, bool calendar = true);
// The next DELETE "/google/disconnect" of the user is refused with this status and "detail", and
// the account stays connected; a status of 0 stops refusing.
void standInRefuseGoogleDisconnect(Store& store, const QString& userId, int status, const QString& detail);
void registerComposerCommandRoutes(Router& router, ApiContext& context);
void registerInternalLinkPreviewRoutes(Router& router, ApiContext& context);
void registerKnowledgeRoutes(Router& router, ApiContext& context);
void registerWebPageFixtureRoutes(Router& router, ApiContext& context);
void registerClientRoutes(Router& router, ApiContext& context);
// Push registration ("/api/notifications/register-device", "/api/v1/devices"), entry traces, dev alerts.
void registerDeviceRoutes(Router& router, ApiContext& context);
// Swiped banners, notification settings, and the dev "notifications.read" publisher.
void registerNotificationRoutes(Router& router, ApiContext& context);
// A user's notification settings as GET "/api/v1/notifications/settings" answers them (defaults filled in).
Json standInNotificationSettings(Store& store, const QString& userId);
// The ids of the user's registered devices.
Json standInDeviceIds(Store& store, const QString& userId);
// A team's build channel as the teams list carries it (null when never set).
Json teamBuildChannelJson(Store& store, const QString& teamId);
// Puts the team on a build channel ("production", "beta" or "alpha"), as the channel route does.
void standInSetTeamBuildChannel(Store& store, const QString& teamId, const QString& channel);
void registerUserRoutes(Router& router, ApiContext& context);
void registerPreferencesRoutes(Router& router, ApiContext& context);
void registerChatUploadRoutes(Router& router, ApiContext& context);
// Grants, share summaries, share links and access requests.
void registerShareRoutes(Router& router, ApiContext& context);
// Create and read a document (the workspace mission document).
void registerDocumentRoutes(Router& router, ApiContext& context);
void registerLibraryRoutes(Router& router, ApiContext& context);
// What is linked to a room or a document.
void registerLinkedWorkRoutes(Router& router, ApiContext& context);
// The caller's computers, starting a terminal session on one and the runs kept with tasks.
void registerComputerRoutes(Router& router, ApiContext& context);
// An execution's recording: the transcript answer and the gzip files it names.
void registerRecordingRoutes(Router& router, ApiContext& context);
// Adds or replaces (by "id") one of the user's computer entries.
void standInPutComputer(Store& store, const QString& userId, const Json& entry);
// Every cloud computer is busy (the assistant retries at `retryAt` when given), or no longer.
void standInSetCloudComputersBusy(Store& store, bool busy, const std::optional<QString>& retryAt = std::nullopt);
// Sets (null: removes) a room's cloud computer, as the backend's computer object.
void standInPutRoomComputer(Store& store, const QString& roomId, const Json& computer);
// The assistant flags a session as needing its owner ("execution.attention", with the title when given).
void standInFlagExecution(EventHub& hub, const QString& userId, const QString& executionId, const QString& title = {});
// A session's working copy changed: stored on the execution and told as "execution.workspace".
bool standInSetExecutionWorkspace(Store& store, EventHub& hub, const QString& executionId, const Json& workspace);
// Enrolment codes, computer changes and requests for input (computer_admin_routes.cpp).
void registerComputerAdminRoutes(Router& router, ApiContext& context);
// Adds an open request for input of one of the user's sessions.
void standInPutExecutionRequest(Store& store, const QString& userId, const Json& request);
// Connects the user's code as a new personal computer and tells the inbox, as a host agent's
// first connection would; false for an unknown code.
bool standInConnectEnrollment(Store& store, EventHub& hub, const QString& userId, const QString& codeId,
                              const QString& computerName);
// A team's cycles and cycle settings, and moving tasks into and out of a cycle.
void registerCycleRoutes(Router& router, ApiContext& context);
// Adds or replaces (by "id") one cycle of its "team_id".
void standInPutCycle(Store& store, const Json& cycle);
// Switches the team's cycles on or off (saving settings, which lays its cycles out from then on).
void standInSetCyclesEnabled(Store& store, const QString& teamId, bool enabled);
// The demo's cycles: a completed one, an active one holding the given tasks, an upcoming one.
void standInSeedCycles(Store& store, const QString& teamId, const QStringList& activeTaskIds);
// The documents list and upload grants of imported files.
void registerDocumentImportRoutes(Router& router, ApiContext& context);
// The user's imports of outside sources (Google Drive, Notion) and their syncs.
void registerLibraryImportRoutes(Router& router, ApiContext& context);
void registerDocumentCommentRoutes(Router& router, ApiContext& context);
void registerMailAttachmentRoutes(Router& router, ApiContext& context);
// A room's e-mail audience and publishing, managed mail addresses and hosted mailboxes.
void registerMailRoutes(Router& router, ApiContext& context);
// Adds or replaces one managed address (by "address_id"): "address", "display_name",
// "owner_actor_kind", "owner_team_id", "origin", "managers" (actor ids), "room_ids",
// "existing_conversations".
void standInPutMailAddress(Store& store, const Json& address);
// Seats an outside address on a room's e-mail side; answers its identity id.
// A person outside a meeting's room knocks on its call: the pending knock's answer for the join
// route ({"status": "pending", "request_id", "meeting_title"}); a knock of theirs already
// approved answers none (they may join). The room hears "calls.knock".
// Whether the person was let into the call from its lobby.
bool standInKnockApproved(ApiContext& context, const QString& callId, const QString& userId);
std::optional<Json> standInMeetingKnock(ApiContext& context, const QString& callId, const QString& userId,
                                        const QString& meetingTitle);
QString standInAddMailGuest(Store& store, const QString& roomId, const QString& address, const QString& displayName = {});
// The global search ("/api/v1/search", POST and GET).
void registerSearchRoutes(Router& router, ApiContext& context);
// A workspace's website embeds.
void registerEmbedRoutes(Router& router, ApiContext& context);
// Before the scheduled-call routes: "/scheduled-calls/{id}" would take "/scheduled-calls/call-services".
void registerMeetingCaptureRoutes(Router& router, ApiContext& context);
// A signed upload stored: a meeting capture's track ("recordings" "<session>/<capture>/<track>")
// counts as uploaded on its capture.
void standInCaptureUploaded(ApiContext& context, const QString& bucket, const QString& path);
void registerFeedbackMeetingRoutes(Router& router, ApiContext& context);
// A scheduling card posted in the room as `agentId`, as POST "/meetings/proposals" posts one; its
// proposal id, or empty when the room already has an open card.
QString standInProposeMeeting(Store& store, EventHub& hub, const QString& roomId, const QString& agentId,
                              const QString& agentName, const QString& title);
void registerContactRoutes(Router& router, ApiContext& context);
void registerBlockedPeopleRoutes(Router& router, ApiContext& context);
// Call intents ("/api/v1/calls/{call}").
void registerCallIntentRoutes(Router& router, ApiContext& context);
// An account's call history from the calls and meetings kept here, and its removals.
void registerCallHistoryRoutes(Router& router, ApiContext& context);
// A call id in the one form calls are kept and told under (lower case, one leading "call_" dropped);
// every route that names a call takes its id through this.
QString standInCallId(const QString& callId);
// A call as the call routes keep it ("caller_id", "status", "answer", ...), with an unanswered ring
// past its time read as missed; none for an unknown call.
std::optional<Json> standInCallSession(ApiContext& context, const QString& callId);
// How a kept call went for `userId`: "ongoing" while it runs, "missed" for someone it rang who never
// answered, else its own end ("ended", "declined", "cancelled"). None when the call is not theirs to
// see: they are neither in it nor a member of its room.
std::optional<std::string> standInCallOutcomeFor(ApiContext& context, const Json& call, const QString& userId);
// A meeting's call, kept as the call routes keep theirs: `userId` in it at once (none: nobody yet,
// a lobby's call), the meeting's organiser its caller then; the record names the meeting ("meeting":
// its id, title, code and link), as GET /calls/{call} answers it. Answers the stored call.
Json standInStartMeetingCall(ApiContext& context, const QString& callId, const QString& roomId, const QString& userId,
                             const Json& meeting);
// Someone joins a meeting's running call: among its participants and counted in. False when the
// call is unknown or over.
bool standInJoinMeetingCall(ApiContext& context, const QString& callId, const QString& userId);
// `userId` muted or unmuted in a running call they are in: kept on the call, and the session row
// (its "is_muted") told to everyone else in it. False when that changed nothing: the same mute
// again, an unknown or ended call, or someone not in it.
bool standInNoteCallMute(ApiContext& context, const QString& callId, const QString& userId, bool muted);
void registerProfileRoutes(Router& router, ApiContext& context);
// Suggested people of a room's calls, their dismissal and speaker renames.
void registerCallSuggestionRoutes(Router& router, ApiContext& context);
// Seeds one person heard in a room's call: "user_id", "call_id", optional
// "call_ids", "speaker", "matched_by", "avatar_url".
void standInHearOnCall(Store& store, const QString& roomId, const Json& heard);
// Blocks made by a conversation's block action, kept in the store.
void standInBlock(Store& store, const QString& blockerId, const QString& blockedId, qint64 at);
bool standInHasBlocked(Store& store, const QString& blockerId, const QString& blockedId);
// Server owners and admins, workspaces' AI spend and ceilings, and the admin audit log.
void registerServerAdminRoutes(Router& router, ApiContext& context);
void standInSetServerOwners(Store& store, const QStringList& emails);
void standInGrantServerAdmin(Store& store, const QString& userId, const QString& grantedBy);
// While set, POST "/api/v1/search" answers 405 (clients fall back to GET).
void standInRefuseSearchPost(Store& store, bool refuse);
// A message's text as people read it: each mention token ("@[user:id:Ada Lind]") becomes "@" and its label.
QString standInMentionDisplayText(const QString& content);
void standInSetWorkspaceAi(Store& store, const QString& teamId, double spentInr, std::optional<double> ceilingInr,
                           std::optional<double> limitInr);
bool standInIsServerAdmin(Store& store, const QString& userId);
// A workspace's AI limit record as "/teams/{id}/ai-limit" answers it (with this month).
Json standInWorkspaceAiRecord(Store& store, const TeamRecord& team);
void standInSetWorkspaceOwnLimit(Store& store, const QString& teamId, const Json& limitInr);
// Who spent the month: {"teams", "people", "other_people_inr", "embeds"}.
void standInSetWorkspaceAiBreakdown(Store& store, const QString& teamId, const Json& breakdown);
// Publishes "ai_cap.changed" {"scope": "workspace", "workspace_id"} to the workspace's owners and admins.
void standInTellWorkspaceAiChanged(ApiContext& context, const QString& teamId);
// A workspace's own AI limit ("/api/v1/teams/{id}/ai-limit"), for its owners and admins.
void registerWorkspaceAiLimitRoutes(Router& router, ApiContext& context);
void registerTranscriptRoutes(Router& router, ApiContext& context);
// Publishes caption segments of a call and keeps its final ones as transcript lines.
void standInPublishCaptions(Store& store, EventHub& hub, const QString& callId, const Json& segments);
// The assistant monitor ("/api/v1/wendo-monitor/..."), for server owners and admins.
void registerWendoMonitorRoutes(Router& router, ApiContext& context);
// Seeds the monitor: runs (objects as the runs list answers them, "created_at"
// filled in when absent), each user's month spend in rupees, the default
// per-user cap and the global limit's base cap.
void standInPutWendoRun(Store& store, const Json& run);
void standInSetWendoSpend(Store& store, const QString& userId, double spentInr);
void standInSetWendoCaps(Store& store, double userCapDefault, double globalBaseCap, bool globalEnabled);
// The demo's monitor runs, month spend of `people` and caps, and the workspace's AI breakdown.
void standInSeedDemoWendoMonitor(Store& store, const QString& workspaceId, const QStringList& people);
// A workspace's pipelines of stages ("/api/v1/stage-groups").
void registerStageGroupRoutes(Router& router, ApiContext& context);
// The screenshots of a browser test report ("/api/v1/documents/{id}/qa-evidence").
void registerQaEvidenceRoutes(Router& router, ApiContext& context);
// Stores a browser test report document of the team with these screenshots; answers its id.
QString standInPutQaReport(Store& store, const QString& teamId, const QString& userId, const QString& title,
                           const Json& screenshots);

// The AI usage report (a demo month with a forecast unless one is seeded) and the AI mode.
void registerAiUsageRoutes(Router& router, ApiContext& context);
void standInSetAiUsage(Store& store, const QString& userId, const Json& report);

// Per-feature AI effort (demo groups, one locked feature, the user's tiers
// kept per user) and client-side generation answering a scripted text ("[]").
void registerAiFeatureRoutes(Router& router, ApiContext& context);
void standInSetAiGenerateText(Store& store, const QString& userId, const QString& text);
// Rates the user's next replies as harmful in `category` with `probability` ("LOW" .. "HIGH").
void standInSetAiGenerateHarm(Store& store, const QString& userId, const QString& category, const QString& probability);

// Knowledge rewards of posted messages, scripted per message id, and the wallet over its ledger.
void registerRewardRoutes(Router& router, ApiContext& context);
// After the ways-in routes: "/api/v1/tools/installations" is theirs.
void registerMarketplaceRoutes(Router& router, ApiContext& context);
// The caller's personal tool installations [{"slug", "installation_id"}].
Json standInUserInstallations(Store& store, const QString& userId);
// Stores the companion and publishes "companion.changed" to its owner.
void standInSetCompanion(Store& store, EventHub& hub, const QString& userId, const Json& companion);
void standInSetPurchases(Store& store, const QString& userId, const Json& packs);
// The tokens of the workspaces the user belongs to, as the wallet lists them.
Json standInWalletTokens(Store& store, const QString& userId);
void standInSetMessageReward(Store& store, const QString& messageId, const Json& reward);
// Books a "manual" ledger row that brings the user's balance of the currency to `balance`.
void standInSetWalletBalance(Store& store, const QString& userId, const QString& currency, qint64 balance);
// Replaces the exchange rates ([{"from_currency", "to_currency", "from_amount", "to_amount"}]).
void standInSetWalletRates(Store& store, const Json& rates);
// Pushes "reward.granted" / "time.changed" with this data to the user's inbox.
void standInPushReward(EventHub& hub, const QString& userId, const Json& data);
void standInPushTimeChanged(EventHub& hub, const QString& userId, const Json& data);
// Books a debit of `amount` (above 0) of the currency and tells the wallet changed; a refusal
// "insufficient_balance" when the balance is short, and nothing booked.
std::optional<HttpResponse> standInChargeWallet(ApiContext& context, const QString& userId, const QString& currency,
                                                qint64 amount, const QString& reason, const QString& teamId);
// The balance set with standInSetWalletBalance (0 when none was).
qint64 standInWalletBalance(Store& store, const QString& userId, const QString& currency);

// Event sources, room intakes, workspace tools, the GitHub app and Slack channels.
void registerWaysInRoutes(Router& router, ApiContext& context);

// Configured agents, skill imports and the model list.
void registerConfiguredAgentRoutes(Router& router, ApiContext& context);
// Adds or replaces one stored agent: "actor_id", "display_name", "kind",
// "owner_id", "team_id", "brief", "brief_content_sha256", "seat_team_ids",
// "model", "skill_tags", "archived".
void standInPutConfiguredAgent(Store& store, const Json& agent);
// The next `times` seat changes answer "more_rooms": true.
void standInAnswerMoreRooms(Store& store, int times);
// A repository a skill import may name as "source_url": its files ([{"path", "content"}]).
void standInPutSkillRepository(Store& store, const QString& address, const QString& commit, const Json& files);

// Outside agents and their keys ("/api/v1/connected-agents").
void registerConnectedAgentRoutes(Router& router, ApiContext& context);
// Adds or replaces one of the user's outside agents in the wire form
// ("actor_id", "name", "credentials").
void standInPutConnectedAgent(Store& store, const QString& userId, const Json& agent);
// What a group's read adds about its own assistant for `userId`: "wendo" and "can_add_wendo".
Json standInGroupWendo(ApiContext& context, const QString& groupId, const QString& userId);

// The user's OAuth accounts and the workspaces' vendor connections, the stand-in playing the providers.
void registerOAuthRoutes(Router& router, ApiContext& context);
// A workspace's custom MCP servers ("/api/v1/mcp") and every connector's tools.
void registerMcpRoutes(Router& router, ApiContext& context);
// Replaces the user's OAuth accounts (objects as "/api/v1/oauth/connections" lists them).
void standInSetOAuthAccounts(Store& store, const QString& userId, const Json& accounts);
// A vendor workspace ("slack", "linear", "notion") connected to the team, as a consent would leave it.
void standInConnectVendorWorkspace(Store& store, const QString& teamId, const QString& vendor);

// The GitHub username, the workspace GitHub App, its repositories and workflow grants, and
// the repositories' pull-request rules.
void registerGitHubRoutes(Router& router, ApiContext& context);
// {"configured", "installations"}; "can_manage" follows the caller's role.
void standInSetGitHubApp(Store& store, const QString& teamId, const Json& app);
// The repositories the user's connected GitHub account reaches for imports.
void standInSetGitHubImportRepos(Store& store, const QString& userId, const Json& repos);
// [{"full_name", "private", "default_branch"}], in listing order.
void standInSetGitHubRepositories(Store& store, const QString& teamId, const Json& repositories);
// [{"repository", "pr_auto_start", "pr_results_room_id"}]: the repositories that have rules.
void standInSetRepositoryPrSettings(Store& store, const QString& teamId, const Json& rules);
// The demo workspace's app with two linked accounts, four repositories and two with rules.
void standInSeedDemoGitHub(Store& store, const QString& teamId);

} // namespace tolvik::devbackend
