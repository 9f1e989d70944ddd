#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The kinds of marketplace pack; an unknown wire text is kept as `other`.
enum class PackType { avatarSkin, other };

// One marketplace pack as the backend lists it. Fields this client does not
// use are carried through untouched so the cache form is the full one.
struct MarketplacePack
{
    QString id;
    PackType packType = PackType::other;
    QString packTypeWire;
    QString name;
    std::optional<QString> description;
    std::optional<QString> longDescription;
    std::optional<QString> iconUrl;
    std::optional<QString> authorName;
    std::optional<QString> category;
    QStringList tags;
    std::optional<QString> priceCurrency;
    qint64 priceAmount = 0;
    std::optional<QString> version;
    bool isActive = true;
    qint64 downloadCount = 0;
    double averageRating = 0;
    qint64 ratingCount = 0;
    Json packData;                 // an object, or null
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<Json> purchase;  // {"is_active", "download_status"}

    // Throws RecordFormatError unless the value is an object with a text "id".
    static MarketplacePack fromJson(const Json& json);
    Json toJson() const;
    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const MarketplacePack&) const;
};

// One page of packs and the cursor of the next.
struct MarketplacePage
{
    QList<MarketplacePack> packs;
    std::optional<QString> nextCursor;

    // Items that are not objects are skipped.
    static MarketplacePage fromJson(const Json& json);
};

} // namespace tolvik
