#include "screens/time_tracking/tracker_actions_client.h"

#include "models/time_tracking/tracker_actions.h"
#include "models/time_tracking/tracker_kinds.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

Json trackerClientText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

Json trackerClientTexts(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

// The block arguments after the entry id, in the order the main window reads them.
void trackerClientPart(Json& args, const TrackerBlockPart& part)
{
    args["app_id"] = trackerClientText(part.appId);
    args["app_name"] = trackerClientText(part.appName);
    args["window_key"] = trackerClientText(part.windowKey);
    args["state"] = trackerClientText(part.state);
    args["agent_session"] = trackerClientText(part.agentSession);
}

QString trackerClientLine(const Json& result)
{
    if (result.is_null())
        return {};
    if (result.is_string())
        return QString::fromStdString(result.get<std::string>());
    return QString::fromStdString(result.dump());
}

} // namespace

QCoro::Task<Json> TrackerActionsClient::call(QString name, Json args)
{
    const Json envelope = trackerActionCall(name, std::move(args));
    const Json answer = co_await _send(envelope);
    if (!answer.is_object())
        co_return Json(nullptr);
    if (const std::optional<QString> error = JsonRead::text(answer, "error"))
        throw TrackerActionFailed(*error);
    const Json* ok = JsonRead::field(answer, "ok");
    co_return ok ? *ok : Json(nullptr);
}

QCoro::Task<TrackerChangeResult> TrackerActionsClient::change(QString name, Json args)
{
    const Json result = co_await call(std::move(name), std::move(args));
    TrackerChangeResult change;
    if (result.is_object()) {
        change.label = JsonRead::text(result, "label").value_or(QString());
        change.undoKey = JsonRead::text(result, "undo_key").value_or(QString());
    }
    co_return change;
}

QCoro::Task<QString> TrackerActionsClient::line(QString name, Json args)
{
    const Json result = co_await call(std::move(name), std::move(args));
    co_return trackerClientLine(result);
}

QCoro::Task<Json> TrackerActionsClient::pause()
{
    return call(QStringLiteral("pause"), Json::object());
}

QCoro::Task<Json> TrackerActionsClient::resume()
{
    return call(QStringLiteral("resume"), Json::object());
}

QCoro::Task<Json> TrackerActionsClient::turnOn()
{
    return call(QStringLiteral("turn_on"), Json::object());
}

QCoro::Task<Json> TrackerActionsClient::grantAccessibility()
{
    return call(QStringLiteral("grant_accessibility"), Json::object());
}

QCoro::Task<Json> TrackerActionsClient::chooseNow(bool notWork, std::optional<QString> taskId)
{
    Json args = Json::object();
    args["task_id"] = trackerClientText(taskId);
    args["not_work"] = notWork;
    return call(QStringLiteral("choose_now"), std::move(args));
}

QCoro::Task<Json> TrackerActionsClient::switchToManual(QString taskId)
{
    return call(QStringLiteral("switch_to_manual"), Json{{"task_id", taskId.toStdString()}});
}

QCoro::Task<Json> TrackerActionsClient::stopTimer(QString taskId)
{
    return call(QStringLiteral("stop_timer"), Json{{"task_id", taskId.toStdString()}});
}

QCoro::Task<Json> TrackerActionsClient::answerAway(bool keep)
{
    return call(QStringLiteral("answer_away"), Json{{"keep", keep}});
}

QCoro::Task<Json> TrackerActionsClient::answerExisting(bool yes)
{
    return call(QStringLiteral("answer_existing"), Json{{"yes", yes}});
}

QCoro::Task<Json> TrackerActionsClient::answerNeverOffer(bool accept)
{
    return call(QStringLiteral("answer_never_offer"), Json{{"accept", accept}});
}

QCoro::Task<Json> TrackerActionsClient::agentStillRunning(bool running)
{
    return call(QStringLiteral("agent_still_running"), Json{{"running", running}});
}

QCoro::Task<Json> TrackerActionsClient::openInApp(QString location)
{
    return call(QStringLiteral("open_in_app"), Json{{"location", location.toStdString()}});
}

QCoro::Task<Json> TrackerActionsClient::setWindowRole(QString entryId, QString windowKey, TrackerRole role)
{
    Json args = Json::object();
    args["entry_id"] = entryId.toStdString();
    args["window_key"] = windowKey.toStdString();
    args["role"] = trackerRoleName(role).toStdString();
    return call(QStringLiteral("set_window_role"), std::move(args));
}

QCoro::Task<TrackerChangeResult> TrackerActionsClient::deleteTime(QString entryId, TrackerBlockPart part)
{
    Json args = Json::object();
    args["entry_id"] = entryId.toStdString();
    trackerClientPart(args, part);
    return change(QStringLiteral("delete_time"), std::move(args));
}

QCoro::Task<TrackerChangeResult> TrackerActionsClient::moveBlock(QString entryId, bool notWork,
                                                                 std::optional<QString> taskId, TrackerBlockPart part)
{
    Json args = Json::object();
    args["entry_id"] = entryId.toStdString();
    args["task_id"] = trackerClientText(taskId);
    args["not_work"] = notWork;
    trackerClientPart(args, part);
    return change(QStringLiteral("move_block"), std::move(args));
}

QCoro::Task<Json> TrackerActionsClient::undo(QString undoKey)
{
    return call(QStringLiteral("undo"), Json{{"undo_key", undoKey.toStdString()}});
}

QCoro::Task<QString> TrackerActionsClient::createTask(QString title)
{
    return line(QStringLiteral("create_task"), Json{{"title", title.toStdString()}});
}

QCoro::Task<QList<TaskLinkOption>> TrackerActionsClient::searchTasks(QString query,
                                                                     std::vector<TrackerSuggestion> suggestions,
                                                                     std::optional<QString> current)
{
    Json sent = Json::array();
    for (const TrackerSuggestion& suggestion : suggestions)
        sent.push_back(Json{{"task_id", suggestion.taskId.toStdString()}, {"reason", trackerClientText(suggestion.reason)}});
    Json args = Json::object();
    args["query"] = query.toStdString();
    args["suggestions"] = std::move(sent);
    args["current"] = trackerClientText(current);
    const Json result = co_await call(QStringLiteral("search_tasks"), std::move(args));
    QList<TaskLinkOption> options;
    if (!result.is_array())
        co_return options;
    for (const Json& item : result)
        if (item.is_object())
            options.append(taskLinkOptionFromJson(item));
    co_return options;
}

QCoro::Task<QString> TrackerActionsClient::forgetDetails(QStringList entryIds, QStringList titles)
{
    Json args = Json::object();
    args["entry_ids"] = trackerClientTexts(entryIds);
    args["titles"] = trackerClientTexts(titles);
    return line(QStringLiteral("forget_details"), std::move(args));
}

QCoro::Task<QString> TrackerActionsClient::neverTrack(std::optional<QString> appId, QString name,
                                                      std::optional<QString> domain, TrackerLevel level)
{
    Json args = Json::object();
    args["app_id"] = trackerClientText(appId);
    args["name"] = name.toStdString();
    args["domain"] = trackerClientText(domain);
    args["level"] = trackerLevelWire(level).toStdString();
    return line(QStringLiteral("never_track"), std::move(args));
}

QCoro::Task<QString> TrackerActionsClient::resolveDraft(QString taskId, bool keep, std::optional<QString> moveTo)
{
    Json args = Json::object();
    args["task_id"] = taskId.toStdString();
    args["keep"] = keep;
    args["move_to"] = trackerClientText(moveTo);
    return line(QStringLiteral("resolve_draft"), std::move(args));
}

QCoro::Task<Json> TrackerActionsClient::decideCard(QString approvalId, bool approve, QString messageId)
{
    Json args = Json::object();
    args["approval_id"] = approvalId.toStdString();
    args["approve"] = approve;
    args["message_id"] = messageId.toStdString();
    return call(QStringLiteral("decide_card"), std::move(args));
}

QCoro::Task<Json> TrackerActionsClient::askWendo(QString text, QList<TrackerChip> chips)
{
    Json sent = Json::array();
    for (const TrackerChip& chip : chips)
        sent.push_back(chip.toJson());
    Json args = Json::object();
    args["text"] = text.toStdString();
    args["chips"] = std::move(sent);
    return call(QStringLiteral("ask_wendo"), std::move(args));
}

QCoro::Task<Json> TrackerActionsClient::markWendoRead(Instant upTo)
{
    return call(QStringLiteral("mark_wendo_read"), Json{{"up_to", formatWireTime(upTo).toStdString()}});
}

} // namespace tolvik
