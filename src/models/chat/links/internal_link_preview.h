#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct InternalLinkAvatar
{
    std::optional<QString> url;
    QString name;
    bool operator==(const InternalLinkAvatar&) const = default;
};

// What a card shows of one in-app item.
struct InternalLinkPreview
{
    QString kind; // "task", "document", "meeting", "share" or another text
    QString id;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> status;
    QStringList badges;
    QList<InternalLinkAvatar> avatars;
    QString deepLink;
    bool joinable = false;
    bool isBrowserQaReport = false;
    // The backend refused to show it to this viewer (never read from JSON).
    bool locked = false;

    // None when a text or bool key holds another type.
    static std::optional<InternalLinkPreview> fromJson(const Json& json);
    // The ten keys in their order; the lock is never written.
    Json toJson() const;
    bool operator==(const InternalLinkPreview&) const = default;
};

} // namespace tolvik
