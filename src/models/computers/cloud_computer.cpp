#include "models/computers/cloud_computer.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

std::optional<SetupProgress> SetupProgress::fromJson(const Json& value)
{
    const std::optional<QString> step = JsonRead::text(value, "step");
    if (!step || step->isEmpty())
        return std::nullopt;
    return SetupProgress{*step, JsonRead::stringList(value, "done")};
}

Json SetupProgress::toJson() const
{
    Json json = Json::object();
    json["step"] = step.toStdString();
    json["done"] = record_json::textList(done);
    return json;
}

CloudComputer CloudComputer::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    CloudComputer computer;
    computer.computerId = rj::requiredText(json, "computer_id");
    computer.kind = rj::textOr(json, "kind", QStringLiteral("room"));
    computer.roomId = rj::optionalText(json, "room_id");
    computer.repository = rj::optionalText(json, "repository");
    computer.number = rj::optionalWholeNumber(json, "number");
    computer.title = rj::optionalText(json, "title");
    computer.status = rj::requiredText(json, "status");
    computer.step = rj::optionalText(json, "step");
    if (const Json* setup = JsonRead::field(json, "setup"))
        computer.setup = SetupProgress::fromJson(*setup);
    computer.repositories = JsonRead::stringList(json, "repositories");
    if (const Json* failure = JsonRead::object(json, "failure")) {
        computer.reason = rj::optionalText(*failure, "reason");
        computer.logTail = rj::optionalText(*failure, "log_tail");
    }
    computer.previewUrl = rj::optionalText(json, "preview_url");
    computer.lastActiveAt = rj::optionalText(json, "last_active_at");
    computer.createdAt = rj::textOr(json, "created_at", QString());
    return computer;
}

Json CloudComputer::toJson() const
{
    Json json = Json::object();
    json["computer_id"] = computerId.toStdString();
    json["kind"] = kind.toStdString();
    json["room_id"] = record_json::textOrNull(roomId);
    json["repository"] = record_json::textOrNull(repository);
    json["number"] = number ? Json(*number) : Json(nullptr);
    json["title"] = record_json::textOrNull(title);
    json["status"] = status.toStdString();
    json["step"] = record_json::textOrNull(step);
    json["setup"] = setup ? setup->toJson() : Json(nullptr);
    json["repositories"] = record_json::textList(repositories);
    if (reason || logTail) {
        Json failure = Json::object();
        failure["reason"] = reason.value_or(QString()).toStdString();
        failure["log_tail"] = logTail.value_or(QString()).toStdString();
        json["failure"] = std::move(failure);
    } else {
        json["failure"] = nullptr;
    }
    json["preview_url"] = record_json::textOrNull(previewUrl);
    json["last_active_at"] = record_json::textOrNull(lastActiveAt);
    json["created_at"] = createdAt.toStdString();
    return json;
}

CloudComputer CloudComputer::settingUp(const SetupProgress& progress) const
{
    CloudComputer copy = *this;
    copy.status = QStringLiteral("setting_up");
    copy.step = progress.step;
    copy.setup = progress;
    copy.reason.reset();
    copy.logTail.reset();
    return copy;
}

RepositoryPrSettings RepositoryPrSettings::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    return {rj::requiredText(json, "repository"), rj::flagOr(json, "pr_auto_start", false),
            rj::optionalText(json, "pr_results_room_id")};
}

Json RepositoryPrSettings::toJson() const
{
    Json json = Json::object();
    json["repository"] = repository.toStdString();
    json["pr_auto_start"] = prAutoStart;
    json["pr_results_room_id"] = record_json::textOrNull(prResultsRoomId);
    return json;
}

} // namespace tolvik
