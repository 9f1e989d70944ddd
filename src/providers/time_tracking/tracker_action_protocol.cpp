#include "providers/time_tracking/tracker_action_protocol.h"

#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/tracker_view.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <stdexcept>

namespace tolvik {

namespace {

// A text argument held a value of another kind: the action fails with the generic sentence.
class TrackerArgumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct TrackerActionArgs
{
    Json args;

    bool flag(std::string_view key) const
    {
        const Json* value = JsonRead::field(args, key);
        return value && value->is_boolean() && value->get<bool>();
    }
    std::optional<QString> text(std::string_view key) const
    {
        const Json* value = JsonRead::field(args, key);
        if (!value)
            return std::nullopt;
        if (!value->is_string())
            throw TrackerArgumentError("argument " + std::string(key) + " is not a text");
        return value->get<QString>();
    }
    QString text(std::string_view key, const QString& fallback) const { return text(key).value_or(fallback); }
    QStringList texts(std::string_view key) const
    {
        QStringList out;
        const Json* value = JsonRead::field(args, key);
        if (!value || !value->is_array())
            return out;
        for (const Json& item : *value)
            out.append(item.is_string() ? item.get<QString>() : QString::fromStdString(item.dump()));
        return out;
    }
    TrackerBlockTarget target() const
    {
        return TrackerBlockTarget{text("entry_id", QString()), text("agent_session"), text("app_id"),
                                  text("app_name"),            text("state"),         text("window_key")};
    }
};

Json trackerChangeJson(const TrackerBlockChange& change)
{
    return Json{{"label", change.label}, {"undo_key", change.undoKey}};
}

QCoro::Task<Json> trackerDispatch(TrackerActionHandler& handler, const QString& name, const TrackerActionArgs& a, Instant handledAt)
{
    if (name == u"pause") {
        co_await handler.pause();
        co_return Json();
    }
    if (name == u"resume") {
        co_await handler.resume();
        co_return Json();
    }
    if (name == u"turn_on") {
        co_await handler.turnOn();
        co_return Json();
    }
    if (name == u"choose_now") {
        std::optional<QString> taskId = a.text("task_id");
        co_await handler.chooseNow(a.flag("not_work"), std::move(taskId));
        co_return Json();
    }
    if (name == u"answer_away") {
        co_await handler.answerAway(a.flag("keep"));
        co_return Json();
    }
    if (name == u"answer_existing") {
        co_await handler.answerExisting(a.flag("yes"));
        co_return Json();
    }
    if (name == u"answer_never_offer") {
        co_await handler.answerNeverOffer(a.flag("accept"));
        co_return Json();
    }
    if (name == u"grant_accessibility") {
        co_await handler.grantAccessibility();
        co_return Json();
    }
    if (name == u"resolve_draft") {
        QString taskId = a.text("task_id", QString());
        const bool keep = a.flag("keep");
        std::optional<QString> moveTo = a.text("move_to");
        co_return Json(co_await handler.resolveDraft(std::move(taskId), keep, std::move(moveTo)));
    }
    if (name == u"never_track") {
        std::optional<QString> appId = a.text("app_id");
        std::optional<QString> trackName = a.text("name");
        std::optional<QString> domain = a.text("domain");
        const TrackerLevel level = a.text("level") == QStringLiteral("hide") ? TrackerLevel::hide : TrackerLevel::never;
        co_return Json(co_await handler.neverTrack(std::move(appId), std::move(domain), level, std::move(trackName)));
    }
    if (name == u"open_in_app") {
        QString location = a.text("location", QStringLiteral("/"));
        if (!isTrackerInAppLocation(location))
            throw TrackerActionFailed(kTrackerActionGeneric);
        co_await handler.openInApp(std::move(location));
        co_return Json();
    }
    if (name == u"ask_wendo") {
        QString text = a.text("text", QString());
        QList<TrackerChip> chips;
        if (const Json* list = JsonRead::field(a.args, "chips"); list && list->is_array())
            for (const Json& item : *list)
                chips.append(TrackerChip::fromJson(item.is_object() ? item : Json::object()));
        co_await handler.askWendo(std::move(text), std::move(chips));
        co_return Json();
    }
    if (name == u"search_tasks") {
        QString query = a.text("query", QString());
        std::vector<TrackerSuggestion> suggestions;
        if (const Json* list = JsonRead::field(a.args, "suggestions"); list && list->is_array()) {
            for (const Json& item : *list) {
                if (!item.is_object())
                    continue;
                const Json* taskId = JsonRead::field(item, "task_id");
                if (!taskId || !taskId->is_string())
                    throw TrackerArgumentError("a suggestion without a text task_id");
                suggestions.push_back(TrackerSuggestion{taskId->get<QString>(), JsonRead::text(item, "reason")});
            }
        }
        std::optional<QString> current = a.text("current");
        co_return co_await handler.searchTasks(std::move(query), std::move(suggestions), std::move(current));
    }
    if (name == u"create_task") {
        QString title = a.text("title", QString());
        co_return Json(co_await handler.createTask(std::move(title)));
    }
    if (name == u"move_block") {
        TrackerBlockTarget target = a.target();
        std::optional<QString> taskId = a.text("task_id");
        co_return trackerChangeJson(co_await handler.moveBlock(std::move(target), a.flag("not_work"), std::move(taskId)));
    }
    if (name == u"delete_time") {
        TrackerBlockTarget target = a.target();
        co_return trackerChangeJson(co_await handler.deleteTime(std::move(target)));
    }
    if (name == u"undo") {
        QString key = a.text("undo_key", QString());
        co_await handler.undo(std::move(key));
        co_return Json();
    }
    if (name == u"set_window_role") {
        // The role is looked up first: a wrong one leaves the other arguments unread.
        const Json* roleValue = JsonRead::field(a.args, "role");
        const std::optional<TrackerRole> role =
            roleValue && roleValue->is_string() ? trackerRoleOf(roleValue->get<QString>()) : std::nullopt;
        if (!role)
            throw TrackerActionFailed(QStringLiteral("Unknown role."));
        QString entryId = a.text("entry_id", QString());
        QString windowKey = a.text("window_key", QString());
        co_await handler.setWindowRole(std::move(entryId), std::move(windowKey), *role);
        co_return Json();
    }
    if (name == u"agent_still_running") {
        co_await handler.agentStillRunning(a.flag("running"));
        co_return Json();
    }
    if (name == u"switch_to_manual") {
        QString taskId = a.text("task_id", QString());
        co_await handler.switchToManual(std::move(taskId));
        co_return Json();
    }
    if (name == u"stop_timer") {
        QString taskId = a.text("task_id", QString());
        co_await handler.stopTimer(std::move(taskId));
        co_return Json();
    }
    if (name == u"decide_card") {
        QString approvalId = a.text("approval_id", QString());
        QString messageId = a.text("message_id", QString());
        co_await handler.decideCard(std::move(approvalId), a.flag("approve"), std::move(messageId));
        co_return Json();
    }
    if (name == u"forget_details") {
        co_return Json(co_await handler.forgetDetails(a.texts("entry_ids"), a.texts("titles")));
    }
    if (name == u"mark_wendo_read") {
        const Json* upTo = JsonRead::field(a.args, "up_to");
        co_await handler.markWendoRead(upTo ? trackerViewDate(*upTo).value_or(handledAt) : handledAt);
        co_return Json();
    }
    throw TrackerActionFailed(QStringLiteral("Unknown action ") + name);
}

} // namespace

bool isTrackerInAppLocation(const QString& location)
{
    if (!location.startsWith(QLatin1Char('/')))
        return false;
    if (location.size() > 1 && (location[1] == QLatin1Char('/') || location[1] == QLatin1Char('\\')))
        return false;
    for (const QChar c : location)
        if (c.category() == QChar::Other_Control || c == QLatin1Char('\\'))
            return false;
    return true;
}

QCoro::Task<Json> runTrackerAction(TrackerActionHandler& handler, Json message, Instant handledAt)
{
    const Json read = trackerViewMap(message);
    const Json* nameValue = JsonRead::field(read, "name");
    // The name in its text form: a text as it is, anything else (a missing one too) as its JSON.
    const QString name = !nameValue ? QStringLiteral("null")
                         : nameValue->is_string() ? nameValue->get<QString>()
                                                  : QString::fromStdString(nameValue->dump());
    const Json* argsValue = JsonRead::field(read, "args");
    const TrackerActionArgs args{argsValue ? trackerViewMap(*argsValue) : Json::object()};
    QString failure;
    try {
        // A text name only: a number that prints like an action name is not one.
        if (!nameValue || !nameValue->is_string())
            throw TrackerActionFailed(QStringLiteral("Unknown action ") + name);
        Json result = co_await trackerDispatch(handler, name, args, handledAt);
        co_return Json{{"ok", std::move(result)}};
    } catch (const TrackerActionFailed& refused) {
        failure = refused.message();
    } catch (...) {
        logCaughtFailure(logCategory("time_tracking"), "a tracker window action", QtDebugMsg);
        failure = kTrackerActionGeneric;
    }
    co_return Json{{"error", failure}};
}

} // namespace tolvik
