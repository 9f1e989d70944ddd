#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvik {

// The backend's first-run record of one user. The client carries it and takes
// no decision from it; whether onboarding is done is the backend's to say.
struct OnboardingState
{
    QString userId;
    Instant onboardingStartedAt;
    qint64 currentDay = 0;
    bool isCompleted = false;
    std::optional<QString> companionName;
    std::optional<Instant> eggHatchedAt;
    QMap<QString, bool> permissionsGranted;
    QStringList featuresUnlocked{QStringLiteral("chat")};
    // Carried as it comes: an object of any values (shared so a copy is cheap).
    std::shared_ptr<const Json> dailyInteractions;
    qint64 knowledgeEarned = 0;
    qint64 dataSourcesConnected = 0;
    QString homeType = QStringLiteral("local");
    std::optional<Instant> skippedAt;

    // Reads the record; RecordFormatError for a missing required field or a
    // value of the wrong type. A few fields read leniently (see the .cpp).
    static OnboardingState fromJson(const Json& json);
    Json toJson() const;

    // The daily interactions object ({} when none).
    const Json& dailyInteractionsJson() const;

    bool operator==(const OnboardingState& other) const;
};

// The record under "state" of an endpoint's answer object; none when "state" is
// missing or not an object. The caller makes sure the answer is an object.
std::optional<OnboardingState> onboardingStateOfAnswerObject(const Json& answer);

} // namespace tolvik
