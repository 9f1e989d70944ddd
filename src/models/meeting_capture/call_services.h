#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A meeting app or web meeting service that meeting capture recognises.
struct CallService
{
    QString id;
    QString name;
    QStringList joinDomains; // web hosts whose meeting links it joins
    QStringList joinPaths;   // path prefixes that must match too; empty: any path
    bool joinInBrowser = false;
    QStringList tabPatterns;   // browser tab addresses, for the host
    QStringList titlePatterns; // window or tab titles, for the host

    // None unless an object with text "id" and "name"; list keys keep only their texts.
    static std::optional<CallService> fromJson(const Json& raw);
    // The form the host is given: {"id", "name", "tabPatterns", "titlePatterns"}.
    Json toHostJson() const;

    bool operator==(const CallService&) const = default;
};

// The known meeting apps and the rules on meeting links.
class CallServices
{
public:
    static inline const QString kMeetHost = QStringLiteral("meet.google.com");
    static inline const QString kZoomHost = QStringLiteral("zoom.us");
    static inline const QString kZoomGovHost = QStringLiteral("zoomgov.com");

    // The twelve apps known without the backend, in their fixed order.
    static const QList<CallService>& builtIn();
    // The backend's list: none when the answer is not {"services": [...]} or no entry reads.
    static std::optional<QList<CallService>> fromJson(const Json& answer);
    // One key per meeting: "meet:<code>", "zoom:<number>", else host and path (no "www.", no
    // trailing slash). None for an empty link or one without a host.
    static std::optional<QString> meetingKey(const QString& link);
    static bool sameMeeting(const QString& a, const QString& b);
    // The first app of `services` that joins this https link in the browser.
    static std::optional<CallService> browserJoinService(const QString& link, const QList<CallService>& services);
};

} // namespace tolvik
