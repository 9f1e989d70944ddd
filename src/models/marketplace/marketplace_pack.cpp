#include "models/marketplace/marketplace_pack.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QLoggingCategory>

#include <array>

namespace tolvik {

Q_LOGGING_CATEGORY(lcMarketplacePack, "tolvik.marketplace.pack")

namespace {

struct PackTypeName
{
    PackType type;
    const char* wire;
    const char* display;
    const char* member;
};

constexpr std::array<PackTypeName, 7> kPackTypeNames{{
    {PackType::prompt, "prompt", "Prompt", "prompt"},
    {PackType::trainingData, "training_data", "Training Data", "trainingData"},
    {PackType::mcpServer, "mcp_server", "MCP Server", "mcpServer"},
    {PackType::avatarSkin, "avatar_skin", "Avatar Skin", "avatarSkin"},
    {PackType::theme, "theme", "Theme", "theme"},
    {PackType::tool, "tool", "Tool", "tool"},
    {PackType::other, "other", "Other", "other"},
}};

const PackTypeName& packTypeNameOf(PackType type)
{
    for (const PackTypeName& name : kPackTypeNames)
        if (name.type == type)
            return name;
    return kPackTypeNames.back();
}

double packNumber(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return 0.0;
    if (!value->is_number())
        throw RecordFormatError("pack " + std::string(key) + " is not a number");
    return value->get<double>();
}

// When a pack without a time of its own was read: the app's clock, so a pinned clock pins it.
Instant marketplaceReadNow()
{
    return Clock::instance().now();
}

// A date-time from the value's text form; one that does not read is the reading's time, told
// once in the log because it sorts the pack as if it were new.
Instant packTime(const Json& json, std::string_view key, Instant readAt, const QString& packId, bool* guessed)
{
    const Json* value = JsonRead::field(json, key);
    if (value) {
        if (const std::optional<Instant> read = parseIsoLenient(displayText(*value))) {
            *guessed = false;
            return *read;
        }
        qCWarning(lcMarketplacePack).noquote()
            << QStringLiteral("pack %1 has an unreadable %2, read as now").arg(packId, QString::fromLatin1(key.data(), qsizetype(key.size())));
    }
    *guessed = true;
    return readAt;
}

Json packTimeJson(Instant time, bool guessed)
{
    return guessed ? Json() : Json(formatWireTime(time).toStdString());
}

} // namespace

QString packTypeValue(PackType type)
{
    return QString::fromLatin1(packTypeNameOf(type).wire);
}

QString packTypeDisplayName(PackType type)
{
    return QString::fromLatin1(packTypeNameOf(type).display);
}

PackType packTypeFromString(const QString& wire)
{
    for (const PackTypeName& name : kPackTypeNames)
        if (wire == QLatin1String(name.wire))
            return name.type;
    return PackType::other;
}

QString packTypeDebugName(PackType type)
{
    return QStringLiteral("PackType.") + QString::fromLatin1(packTypeNameOf(type).member);
}

MarketplacePack MarketplacePack::fromJson(const Json& json)
{
    return fromJson(json, marketplaceReadNow());
}

MarketplacePack MarketplacePack::fromJson(const Json& json, Instant readAt)
{
    namespace rj = record_json;
    rj::requireObject(json);
    MarketplacePack pack;
    pack.id = rj::requiredText(json, "id");
    if (const std::optional<QString> type = rj::optionalText(json, "pack_type"))
        pack.packType = packTypeFromString(*type);
    pack.name = rj::textOr(json, "name", QString());
    pack.description = rj::textOr(json, "description", QString());
    pack.longDescription = rj::textOr(json, "long_description", QString());
    pack.iconUrl = rj::optionalText(json, "icon_url");
    pack.authorName = rj::textOr(json, "author_name", pack.authorName);
    pack.category = rj::textOr(json, "category", pack.category);
    // Tags are lenient: a list gives each element's text, anything else none.
    if (const Json* tags = JsonRead::field(json, "tags"); tags && tags->is_array())
        for (const Json& tag : *tags)
            pack.tags.append(displayText(tag));
    pack.priceCurrency = rj::textOr(json, "price_currency", pack.priceCurrency);
    pack.priceAmount = rj::wholeNumber(json, "price_amount");
    pack.version = rj::textOr(json, "version", pack.version);
    pack.isActive = rj::flagOr(json, "is_active", true);
    pack.downloadCount = rj::wholeNumber(json, "download_count");
    pack.averageRating = packNumber(json, "average_rating");
    pack.ratingCount = rj::wholeNumber(json, "rating_count");
    if (const Json* data = JsonRead::field(json, "pack_data")) {
        if (!data->is_object())
            throw RecordFormatError("pack pack_data is not an object");
        pack.packData = *data;
    }
    pack.createdAt = packTime(json, "created_at", readAt, pack.id, &pack.createdAtGuessed);
    pack.updatedAt = packTime(json, "updated_at", readAt, pack.id, &pack.updatedAtGuessed);
    if (const Json* purchase = JsonRead::field(json, "purchase"); purchase && purchase->is_object()) {
        pack.hasPurchase = true;
        const auto active = purchase->find("is_active");
        pack.purchaseActive = active != purchase->end() && active->is_boolean() && active->get<bool>();
        const auto status = purchase->find("download_status");
        if (status != purchase->end() && status->is_string())
            pack.downloadStatus = QString::fromStdString(status->get<std::string>());
    }
    return pack;
}

Json MarketplacePack::toJson() const
{
    using record_json::textOrNull;
    Json purchaseJson;
    if (hasPurchase)
        purchaseJson = Json{{"is_active", purchaseActive}, {"download_status", textOrNull(downloadStatus)}};
    return Json{{"id", id.toStdString()},
                {"pack_type", packTypeValue(packType).toStdString()},
                {"name", name.toStdString()},
                {"description", description.toStdString()},
                {"long_description", longDescription.toStdString()},
                {"icon_url", textOrNull(iconUrl)},
                {"author_name", authorName.toStdString()},
                {"category", category.toStdString()},
                {"tags", record_json::textList(tags)},
                {"price_currency", priceCurrency.toStdString()},
                {"price_amount", priceAmount},
                {"version", version.toStdString()},
                {"is_active", isActive},
                {"download_count", downloadCount},
                {"average_rating", averageRating},
                {"rating_count", ratingCount},
                {"pack_data", packData},
                {"created_at", packTimeJson(createdAt, createdAtGuessed)},
                {"updated_at", packTimeJson(updatedAt, updatedAtGuessed)},
                {"purchase", purchaseJson}};
}

bool MarketplacePack::operator==(const MarketplacePack& other) const
{
    return id == other.id && packType == other.packType && name == other.name && version == other.version &&
           hasPurchase == other.hasPurchase && purchaseActive == other.purchaseActive;
}

MarketplacePage MarketplacePage::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    MarketplacePage page;
    const Instant readAt = marketplaceReadNow();
    if (const Json* packs = rj::optionalList(json, "packs")) {
        page.packs.reserve(static_cast<qsizetype>(packs->size()));
        for (const Json& entry : *packs) {
            if (!entry.is_object())
                continue;
            try {
                page.packs.append(MarketplacePack::fromJson(entry, readAt));
            } catch (const RecordFormatError& unreadable) {
                qCWarning(lcMarketplacePack).noquote() << "skipping an unreadable pack:" << unreadable.what();
            }
        }
    }
    page.nextCursor = rj::optionalText(json, "next_cursor");
    return page;
}

Json MarketplacePage::toJson() const
{
    Json packList = Json::array();
    for (const MarketplacePack& pack : packs)
        packList.push_back(pack.toJson());
    return Json{{"packs", std::move(packList)}, {"next_cursor", record_json::textOrNull(nextCursor)}};
}

} // namespace tolvik
