#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// A workspace's own currency beside the wallet's fixed ones.
struct GovernanceToken
{
    static constexpr const char* kDefaultColor = "#7B1FA2";

    std::optional<QString> teamId;
    QString tokenKey;
    QString name;
    QString symbol;
    std::optional<QString> description;
    std::optional<QString> iconUrl;
    QString color = QString::fromLatin1(kDefaultColor);
    qint64 circulating = 0;
    bool isTradeable = true;

    // Throws RecordFormatError without a text "token_key" or for a present
    // value of the wrong type.
    static GovernanceToken fromJson(const Json& json);
    // All nine keys in field order, absent values as null.
    Json toJson() const;
    bool operator==(const GovernanceToken&) const = default;
};

} // namespace tolvik
