#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The kinds of marketplace pack, in wire order; a wire text naming none reads as `other`.
enum class PackType { prompt, trainingData, mcpServer, avatarSkin, theme, tool, other };

QString packTypeValue(PackType type);
QString packTypeDisplayName(PackType type);
// The first member whose wire value is `wire`; `other` when none is.
PackType packTypeFromString(const QString& wire);
// "PackType.avatarSkin": the member's printed form.
QString packTypeDebugName(PackType type);

// One marketplace pack as the purchases list gives it. Missing or null values take the
// marketplace's defaults; a present value of another JSON type makes the pack unreadable.
struct MarketplacePack
{
    QString id;
    PackType packType = PackType::prompt;
    QString name;
    QString description;
    QString longDescription;
    std::optional<QString> iconUrl;
    QString authorName = QStringLiteral("Brisko");
    QString category = QStringLiteral("general");
    QStringList tags;
    QString priceCurrency = QStringLiteral("knowledge"); // a currency key
    qint64 priceAmount = 0;
    QString version = QStringLiteral("1.0.0");
    bool isActive = true;
    qint64 downloadCount = 0;
    double averageRating = 0.0;
    qint64 ratingCount = 0;
    Json packData = Json::object(); // opaque, written back unchanged
    Instant createdAt;
    Instant updatedAt;
    // A time the backend did not give (or gave unreadably) reads as the reading's time; such a
    // time is ours, so it is written back as null, never as if the backend had said it.
    bool createdAtGuessed = false;
    bool updatedAtGuessed = false;
    bool hasPurchase = false;
    bool purchaseActive = false;
    std::optional<QString> downloadStatus;

    // Throws RecordFormatError unless the value is an object with a text "id" and every
    // present value has its stated type. `readAt` stands in for times that are not readable.
    static MarketplacePack fromJson(const Json& json, Instant readAt);
    static MarketplacePack fromJson(const Json& json);
    Json toJson() const;
    // Two packs are the same pack in the same state: id, type, name, version and purchase.
    bool operator==(const MarketplacePack& other) const;
};

// One page of packs and the cursor of the next.
struct MarketplacePage
{
    QList<MarketplacePack> packs;
    std::optional<QString> nextCursor;

    // Entries that are not objects are skipped; so is a pack that cannot be read (it is
    // logged), so one bad pack does not hide the others. Throws RecordFormatError when the
    // value is not an object, "packs" is present but not a list, or "next_cursor" is not a text.
    static MarketplacePage fromJson(const Json& json);
    Json toJson() const;
};

} // namespace tolvik
