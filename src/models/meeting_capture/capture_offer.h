#pragma once

#include "utils/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A call the host detected in another app, offered for recording.
struct CaptureOffer
{
    QString offerId;
    QString appName = QStringLiteral("Call");
    QString bundleId;
    QString neverRecordKey;
    std::optional<QString> meetingUrl;
    bool browser = false;
    std::optional<QString> workspaceId;
    QStringList options;
    bool chosen = false; // the user (or a teammate's recording) settled where notes go
    std::optional<QString> roomId;
    bool calendar = false;
    std::optional<QString> decidedRoomId;
    std::optional<QString> meetingId; // armed by joining a reminded meeting with recording

    // None unless "offerId" is a non-empty text.
    static std::optional<CaptureOffer> fromNative(const Json& arguments, const std::optional<QString>& activeWorkspaceId);

    // Absent fields stay; roomId and meetingId also take an explicit null (an engaged empty optional).
    struct Changes
    {
        std::optional<std::optional<QString>> workspaceId;
        std::optional<QStringList> options;
        std::optional<bool> chosen;
        std::optional<std::optional<QString>> roomId;
        std::optional<bool> calendar;
        std::optional<std::optional<QString>> decidedRoomId;
        std::optional<std::optional<QString>> meetingId;
    };
    CaptureOffer copyWith(const Changes& changes) const;

    bool operator==(const CaptureOffer&) const = default;
};

} // namespace tolvik
