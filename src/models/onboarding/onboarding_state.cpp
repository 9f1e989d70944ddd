#include "models/onboarding/onboarding_state.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

namespace tolvik {

namespace {

constexpr const char* kOnboardingRecord = "onboarding state";

const Json& onboardingEmptyObject()
{
    static const Json empty = Json::object();
    return empty;
}

// Absent or null: none; a text that is not a date-time, or any other type, fails.
std::optional<Instant> onboardingOptionalTime(const Json& json, std::string_view key)
{
    const std::optional<QString> text = record_json::optionalText(json, key, kOnboardingRecord);
    if (!text)
        return std::nullopt;
    const std::optional<Instant> at = parseIsoLenient(*text);
    if (!at)
        record_json::throwWrongKind(kOnboardingRecord, key);
    return at;
}

// A JSON integer; absent or null gives 0; anything else (a fraction, a text) fails.
qint64 onboardingWholeNumber(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return 0;
    const std::optional<qint64> number = JsonRead::integer(*value);
    if (!number)
        record_json::throwWrongKind(kOnboardingRecord, key);
    return *number;
}

bool onboardingFlag(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return false;
    if (!value->is_boolean())
        record_json::throwWrongKind(kOnboardingRecord, key);
    return value->get<bool>();
}

QString onboardingItemText(const Json& item)
{
    if (item.is_string())
        return item.get<QString>();
    return displayText(item);
}

Json onboardingTimeOrNull(const std::optional<Instant>& at)
{
    return at ? Json(formatWireTime(*at)) : Json();
}

} // namespace

OnboardingState OnboardingState::fromJson(const Json& json)
{
    record_json::requireObject(json);
    OnboardingState state;
    state.userId = record_json::requiredText(json, "user_id", kOnboardingRecord);
    const std::optional<Instant> started = onboardingOptionalTime(json, "onboarding_started_at");
    if (!started)
        record_json::throwWrongKind(kOnboardingRecord, "onboarding_started_at");
    state.onboardingStartedAt = *started;
    state.currentDay = onboardingWholeNumber(json, "current_day");
    state.isCompleted = onboardingFlag(json, "is_completed");
    state.companionName = record_json::optionalText(json, "companion_name", kOnboardingRecord);
    state.eggHatchedAt = onboardingOptionalTime(json, "egg_hatched_at");
    // Granted only by the literal true; anything but an object grants nothing.
    if (const Json* granted = JsonRead::object(json, "permissions_granted")) {
        for (auto it = granted->begin(); it != granted->end(); ++it)
            state.permissionsGranted.insert(QString::fromStdString(it.key()), it->is_boolean() && it->get<bool>());
    }
    // Anything but a list keeps the one feature every user has.
    if (const Json* unlocked = JsonRead::field(json, "features_unlocked"); unlocked && unlocked->is_array()) {
        state.featuresUnlocked.clear();
        for (const Json& item : *unlocked)
            state.featuresUnlocked.append(onboardingItemText(item));
    }
    if (const Json* daily = JsonRead::field(json, "daily_interactions")) {
        if (!daily->is_object())
            record_json::throwWrongKind(kOnboardingRecord, "daily_interactions");
        if (!daily->empty())
            state.dailyInteractions = std::make_shared<const Json>(*daily);
    }
    state.knowledgeEarned = onboardingWholeNumber(json, "knowledge_earned");
    state.dataSourcesConnected = onboardingWholeNumber(json, "data_sources_connected");
    state.homeType = record_json::optionalText(json, "home_type", kOnboardingRecord).value_or(QStringLiteral("local"));
    state.skippedAt = onboardingOptionalTime(json, "skipped_at");
    return state;
}

const Json& OnboardingState::dailyInteractionsJson() const
{
    return dailyInteractions ? *dailyInteractions : onboardingEmptyObject();
}

Json OnboardingState::toJson() const
{
    Json granted = Json::object();
    for (auto it = permissionsGranted.begin(); it != permissionsGranted.end(); ++it)
        granted[it.key().toStdString()] = it.value();
    return Json{{"user_id", userId},
                {"onboarding_started_at", formatWireTime(onboardingStartedAt)},
                {"current_day", currentDay},
                {"is_completed", isCompleted},
                {"companion_name", record_json::textOrNull(companionName)},
                {"egg_hatched_at", onboardingTimeOrNull(eggHatchedAt)},
                {"permissions_granted", granted},
                {"features_unlocked", record_json::textList(featuresUnlocked)},
                {"daily_interactions", dailyInteractionsJson()},
                {"knowledge_earned", knowledgeEarned},
                {"data_sources_connected", dataSourcesConnected},
                {"home_type", homeType},
                {"skipped_at", onboardingTimeOrNull(skippedAt)}};
}

bool OnboardingState::operator==(const OnboardingState& other) const
{
    return userId == other.userId && onboardingStartedAt == other.onboardingStartedAt && currentDay == other.currentDay
        && isCompleted == other.isCompleted && companionName == other.companionName
        && eggHatchedAt == other.eggHatchedAt && permissionsGranted == other.permissionsGranted
        && featuresUnlocked == other.featuresUnlocked && dailyInteractionsJson() == other.dailyInteractionsJson()
        && knowledgeEarned == other.knowledgeEarned && dataSourcesConnected == other.dataSourcesConnected
        && homeType == other.homeType && skippedAt == other.skippedAt;
}

std::optional<OnboardingState> onboardingStateOfAnswerObject(const Json& answer)
{
    const Json* state = JsonRead::object(answer, "state");
    if (!state)
        return std::nullopt;
    return OnboardingState::fromJson(*state);
}

} // namespace tolvik
