#pragma once

#include "utils/json/json_fwd.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The set-up checklist of a cloud computer.
struct SetupProgress
{
    QString step; // in progress
    QStringList done;

    // A checklist only for an object with a non-empty text "step".
    static std::optional<SetupProgress> fromJson(const Json& value);
    Json toJson() const;
    bool operator==(const SetupProgress&) const = default;
};

// A machine the backend provisions for a room, thread or task.
struct CloudComputer
{
    QString computerId;
    QString kind = QStringLiteral("room");
    std::optional<QString> roomId;
    std::optional<QString> repository; // the main one
    std::optional<qint64> number;
    std::optional<QString> title;
    QString status; // "setting_up", "ready", "spare", "failed", ...
    std::optional<QString> step;
    std::optional<SetupProgress> setup;
    QStringList repositories;
    std::optional<QString> reason;  // "failure"."reason"
    std::optional<QString> logTail; // "failure"."log_tail"
    std::optional<QString> previewUrl;
    std::optional<QString> lastActiveAt; // as received
    QString createdAt;

    // Throws RecordFormatError (no text "computer_id" or "status", a wrong type).
    static CloudComputer fromJson(const Json& json);
    Json toJson() const;

    bool isSettingUp() const { return status == QLatin1String("setting_up"); }
    bool isReady() const { return status == QLatin1String("ready") || status == QLatin1String("spare"); }
    // A copy being set up with that checklist; an earlier failure is cleared.
    CloudComputer settingUp(const SetupProgress& progress) const;
    bool operator==(const CloudComputer&) const = default;
};

// The pull-request rules of one repository.
struct RepositoryPrSettings
{
    QString repository; // full name
    bool prAutoStart = false;
    std::optional<QString> prResultsRoomId;

    // Throws RecordFormatError.
    static RepositoryPrSettings fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const RepositoryPrSettings&) const = default;
};

} // namespace tolvik
