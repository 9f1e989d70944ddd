// Transcript words, speaker renames and live captions, under "/api/v1":
//
//   GET    /teams/{id}/words            -> {"words", "automatic", "max_words": 80}
//   POST   /teams/{id}/words {"word"}   -> {"word": the stored spelling, "added"}: a word of the same
//                                          key (trimmed, one-spaced, lower case) is not added twice
//   DELETE /teams/{id}/words?word=      -> {"ok": true}, every word of that key gone
//   POST   /calls/{key}/speakers/rename {"speaker" or "voice", "name", "user_id", "merge"}
//          -> {"ok": true, "word_added": {"team_id", "word"} or null}: the call's transcript lines
//          of that label (or voice) take the name, and the name joins the call's workspace words.
//          "name_taken" (409) when another label already has the name and "merge" is not true.
//          The call's people (its room's, or the capture session's) hear "meeting.transcript.updated"
//          {"session_id"}; a transcript kept as a document takes the name in its turns and tells its
//          readers "documents.changed". Anyone else is answered 404.
//
// Words are kept under the store's meta "transcript_words:<team>"; the automatic words are "Wendo",
// the workspace's name and meta "transcript_words_automatic:<team>". Meta "transcript_script"
// "spelling" {"<key>": "<stored spelling>"} makes the stand-in store another spelling; other
// refusals ("transcript_changed", "not_member") are scripted with the route overrides.
// Renames are also kept under "speakers:<key>" (label -> {"name", "user_id"}).
//
// Captions: standInPublishCaptions publishes "calls.captions" {"session_id", "segments"} on topic
// "calls:<id>:captions" and appends each final segment with a sequence number to the call's
// transcript ("call_transcript:<id>" lines {"seq", "said", "speaker", "user_id", "start_ms"}),
// which it marks live.
#include "api_context.h"
#include "documents/document_records.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

const QString kTranscriptScriptKey = QStringLiteral("transcript_script");

QString transcriptWordNormal(const QString& word)
{
    return word.simplified();
}

QString transcriptWordKey(const QString& word)
{
    return transcriptWordNormal(word).toLower();
}

QString transcriptWordsMetaKey(const QString& teamId)
{
    return QStringLiteral("transcript_words:") + teamId;
}

Json transcriptWordsStored(Store& store, const QString& teamId)
{
    Json words = store.metaJson(transcriptWordsMetaKey(teamId), Json::array());
    return words.is_array() ? words : Json::array();
}

std::optional<HttpResponse> transcriptTeamRefusal(ApiContext& context, const QString& teamId, const QString& userId)
{
    if (!context.store.team(teamId) || !context.store.isTeamMember(teamId, userId))
        return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("No such workspace"),
                                       Json::object());
    return std::nullopt;
}

Json transcriptAutomatic(Store& store, const QString& teamId, const Json& words)
{
    QStringList automatic{QStringLiteral("Wendo")};
    if (const std::optional<TeamRecord> team = store.team(teamId); team && !team->name.isEmpty())
        automatic << team->name;
    const Json extra = store.metaJson(QStringLiteral("transcript_words_automatic:") + teamId, Json::array());
    for (const Json& word : extra.is_array() ? extra : Json::array()) {
        if (word.is_string())
            automatic << fromStd(word.get<std::string>());
    }
    Json out = Json::array();
    QStringList seen;
    for (const Json& word : words) {
        if (word.is_string())
            seen << transcriptWordKey(fromStd(word.get<std::string>()));
    }
    for (const QString& word : automatic) {
        const QString key = transcriptWordKey(word);
        if (seen.contains(key))
            continue;
        seen << key;
        out.push_back(toStd(word));
    }
    return out;
}

// Adds the word to the team's list; the spelling kept and whether it was new.
std::pair<QString, bool> transcriptAddWord(Store& store, const QString& teamId, const QString& typed)
{
    const QString key = transcriptWordKey(typed);
    Json words = transcriptWordsStored(store, teamId);
    for (const Json& word : words) {
        if (word.is_string() && transcriptWordKey(fromStd(word.get<std::string>())) == key)
            return {fromStd(word.get<std::string>()), false};
    }
    QString stored = transcriptWordNormal(typed);
    const Json script = store.metaJson(kTranscriptScriptKey, Json::object());
    if (script.is_object() && script.contains("spelling") && script["spelling"].is_object()) {
        const auto found = script["spelling"].find(toStd(key));
        if (found != script["spelling"].end() && found->is_string())
            stored = fromStd(found->get<std::string>());
    }
    words.push_back(toStd(stored));
    store.setMetaJson(transcriptWordsMetaKey(teamId), words);
    return {stored, true};
}

// The call id whose session key (or id) is `key`, as the call store keeps it.
QString transcriptCallOfKey(Store& store, const QString& key)
{
    const Json ids = store.metaJson(QStringLiteral("call_ids"), Json::array());
    for (const Json& id : ids.is_array() ? ids : Json::array()) {
        if (!id.is_string())
            continue;
        const QString callId = fromStd(id.get<std::string>());
        const Json call = store.metaJson(QStringLiteral("call:") + callId, Json());
        if (callId == key || (call.is_object() && call.contains("answer") && call["answer"].value("pk", Json()) == toStd(key)))
            return callId;
    }
    return key;
}

// Who a call's transcript belongs to: the people of the call's room, or those recording the
// capture session of that id; empty when neither is known.
QStringList transcriptPeople(ApiContext& context, const QString& callId)
{
    const Json call = context.store.metaJson(QStringLiteral("call:") + callId, Json());
    if (call.is_object() && call.contains("answer") && call["answer"].is_object()) {
        const QString roomId = fromStd(call["answer"].value("chat_room_id", std::string()));
        if (!roomId.isEmpty() && context.store.room(roomId))
            return context.store.participants(roomId);
    }
    QStringList people;
    const Json session = context.store.metaJson(QStringLiteral("meeting_capture_session:") + callId, Json());
    if (session.is_object() && session.contains("captures") && session["captures"].is_array()) {
        for (const Json& capture : session["captures"]) {
            const QString user = jsonString(capture, "user_id");
            if (!user.isEmpty() && !people.contains(user))
                people.append(user);
        }
    }
    return people;
}

QString transcriptCallTeam(ApiContext& context, const QString& callId)
{
    const Json call = context.store.metaJson(QStringLiteral("call:") + callId, Json());
    if (!call.is_object() || !call.contains("answer") || !call["answer"].is_object())
        return QString();
    const QString roomId = fromStd(call["answer"].value("chat_room_id", std::string()));
    const std::optional<RoomRecord> room = roomId.isEmpty() ? std::nullopt : context.store.room(roomId);
    return room ? room->teamId : QString();
}

} // namespace

void standInPublishCaptions(Store& store, EventHub& hub, const QString& callId, const Json& segments)
{
    const QString metaKey = QStringLiteral("call_transcript:") + callId;
    Json transcript = store.metaJson(metaKey, Json::object());
    if (!transcript.is_object())
        transcript = Json::object();
    if (!transcript.contains("lines") || !transcript["lines"].is_array())
        transcript["lines"] = Json::array();
    transcript["live"] = true;
    for (const Json& segment : segments.is_array() ? segments : Json::array()) {
        if (!segment.is_object() || segment.value("final", false) != true || !segment.contains("seq")
            || !segment["seq"].is_number())
            continue;
        transcript["lines"].push_back({{"seq", segment["seq"]},
                                       {"said", segment.value("text", std::string())},
                                       {"speaker", segment.value("speaker", Json())},
                                       {"user_id", segment.value("user_id", Json())},
                                       {"start_ms", segment.value("start_ms", Json())}});
    }
    store.setMetaJson(metaKey, transcript);
    hub.publishTopic(QStringLiteral("calls:") + callId + QStringLiteral(":captions"),
                             QStringLiteral("calls.captions"), QStringLiteral("call"),
                             Json{{"session_id", toStd(callId)}, {"segments", segments}});
}

void registerTranscriptRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/teams/{id}/words"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.params.value(QStringLiteral("id"));
        if (std::optional<HttpResponse> refusal = transcriptTeamRefusal(context, teamId, user.userId))
            return *refusal;
        const Json words = transcriptWordsStored(context.store, teamId);
        return HttpResponse::json(200, Json{{"words", words},
                                            {"automatic", transcriptAutomatic(context.store, teamId, words)},
                                            {"max_words", 80}});
    }));

    router.add("POST", QStringLiteral("/api/v1/teams/{id}/words"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.params.value(QStringLiteral("id"));
        if (std::optional<HttpResponse> refusal = transcriptTeamRefusal(context, teamId, user.userId))
            return *refusal;
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (!hasString(*body, "word") || transcriptWordNormal(fromStd((*body)["word"].get<std::string>())).isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("word"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        const auto [stored, added] = transcriptAddWord(context.store, teamId, fromStd((*body)["word"].get<std::string>()));
        return HttpResponse::json(200, Json{{"word", toStd(stored)}, {"added", added}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/teams/{id}/words"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.params.value(QStringLiteral("id"));
        if (std::optional<HttpResponse> refusal = transcriptTeamRefusal(context, teamId, user.userId))
            return *refusal;
        const QString key = transcriptWordKey(request.queryValue(QStringLiteral("word")));
        Json kept = Json::array();
        for (const Json& word : transcriptWordsStored(context.store, teamId)) {
            if (!word.is_string() || transcriptWordKey(fromStd(word.get<std::string>())) != key)
                kept.push_back(word);
        }
        context.store.setMetaJson(transcriptWordsMetaKey(teamId), kept);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/calls/{call}/speakers/rename"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const bool bySpeaker = hasString(*body, "speaker");
        const bool byVoice = hasString(*body, "voice");
        if (bySpeaker == byVoice)
            return HttpResponse::fieldIssue(422, QStringLiteral("speaker"), QStringLiteral("Give a speaker or a voice"),
                                            QStringLiteral("value_error"));
        if (!hasString(*body, "name"))
            return HttpResponse::fieldIssue(422, QStringLiteral("name"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        const QString key = standInCallId(request.params.value(QStringLiteral("call")));
        const std::string label = (*body)[bySpeaker ? "speaker" : "voice"].get<std::string>();
        const std::string name = (*body)["name"].get<std::string>();
        const bool merge = body->value("merge", false) == true;
        const QString callId = transcriptCallOfKey(context.store, key);
        // Only the call's own people name its voices.
        const QStringList people = transcriptPeople(context, callId);
        if (!people.isEmpty() && !people.contains(user.userId))
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("No such call"), Json::object());
        // A finished transcript kept as a document ("call_transcript_document:<key>") takes the
        // name in its turns ("<label>: …"); without a known call, only its readers name them.
        const std::optional<QString> documentId = context.store.meta(QStringLiteral("call_transcript_document:") + key);
        std::optional<Json> document = documentId ? documentRoutesRead(context.store, *documentId) : std::nullopt;
        if (document && people.isEmpty() && jsonString(*document, "user_id") != user.userId
            && !documentRoutesMember(context.store, jsonString(*document, "team_id"), user.userId))
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("No such call"), Json::object());
        const QString transcriptKey = QStringLiteral("call_transcript:") + callId;
        Json transcript = context.store.metaJson(transcriptKey, Json::object());
        if (transcript.is_object() && transcript.contains("lines") && transcript["lines"].is_array()) {
            const char* field = bySpeaker ? "speaker" : "voice";
            if (!merge) {
                for (const Json& line : transcript["lines"]) {
                    if (line.is_object() && line.value("speaker", Json()) == name && line.value(field, Json()) != label)
                        return HttpResponse::errorForm(409, QStringLiteral("name_taken"),
                                                       QStringLiteral("Another voice has that name"), Json::object());
                }
            }
            for (Json& line : transcript["lines"]) {
                if (line.is_object() && line.value(field, Json()) == label)
                    line["speaker"] = name;
            }
            context.store.setMetaJson(transcriptKey, transcript);
        }
        bool documentChanged = false;
        if (bySpeaker) {
            if (document) {
                const QString from = fromStd(label) + QStringLiteral(": ");
                QStringList lines = jsonString(*document, "content").split(u'\n');
                for (QString& line : lines) {
                    if (line.startsWith(from))
                        line = fromStd(name) + QStringLiteral(": ") + line.mid(from.size());
                }
                const QString content = lines.join(u'\n');
                if (content != jsonString(*document, "content")) {
                    (*document)["content"] = toStd(content);
                    (*document)["content_sha256"] = toStd(documentRoutesContentHash(content));
                    documentRoutesWrite(context.store, *document);
                    // Its readers read the turns again.
                    documentRoutesPublishChanged(context, *document, QStringLiteral("updated"), user.userId);
                    documentChanged = true;
                }
            }
        }
        const QString speakersKey = QStringLiteral("speakers:") + key;
        Json speakers = context.store.metaJson(speakersKey, Json::object());
        if (!speakers.is_object())
            speakers = Json::object();
        speakers[label] = {{"name", name}, {"user_id", body->value("user_id", Json())}};
        context.store.setMetaJson(speakersKey, speakers);
        Json wordAdded = Json();
        const QString teamId = transcriptCallTeam(context, callId);
        if (!teamId.isEmpty()) {
            const auto [stored, added] = transcriptAddWord(context.store, teamId, fromStd(name));
            if (added)
                wordAdded = {{"team_id", toStd(teamId)}, {"word", toStd(stored)}};
        }
        // Each of the call's people reads the lines again with the name.
        for (const QString& person : people)
            context.hub.publishInbox(person, QStringLiteral("meeting.transcript.updated"), QStringLiteral("meetings"),
                                     Json{{"session_id", toStd(callId)}});
        if (people.isEmpty() && !documentChanged)
            noteWriteUnchanged(request); // no transcript another client reads took the name
        return HttpResponse::json(200, Json{{"ok", true}, {"word_added", wordAdded}});
    }));
}

} // namespace tolvik::devbackend
