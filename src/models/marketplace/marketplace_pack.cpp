#include "models/marketplace/marketplace_pack.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

double marketplaceNumber(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return 0;
    if (!value->is_number())
        throw RecordFormatError("pack " + std::string(key) + " is not a number");
    return value->get<double>();
}

} // namespace

MarketplacePack MarketplacePack::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    MarketplacePack pack;
    pack.id = rj::requiredText(json, "id");
    pack.packTypeWire = rj::textOr(json, "pack_type", QString());
    pack.packType = pack.packTypeWire == QLatin1String("avatar_skin") ? PackType::avatarSkin : PackType::other;
    pack.name = rj::textOr(json, "name", QString());
    pack.description = rj::optionalText(json, "description");
    pack.longDescription = rj::optionalText(json, "long_description");
    pack.iconUrl = rj::optionalText(json, "icon_url");
    pack.authorName = rj::optionalText(json, "author_name");
    pack.category = rj::optionalText(json, "category");
    if (const Json* tags = rj::optionalList(json, "tags"))
        pack.tags = JsonRead::stringList(*tags);
    pack.priceCurrency = rj::optionalText(json, "price_currency");
    pack.priceAmount = rj::wholeNumber(json, "price_amount");
    pack.version = rj::optionalText(json, "version");
    pack.isActive = rj::flagOr(json, "is_active", true);
    pack.downloadCount = rj::wholeNumber(json, "download_count");
    pack.averageRating = marketplaceNumber(json, "average_rating");
    pack.ratingCount = rj::wholeNumber(json, "rating_count");
    if (const Json* data = JsonRead::field(json, "pack_data"); data && data->is_object())
        pack.packData = *data;
    pack.createdAt = rj::optionalText(json, "created_at");
    pack.updatedAt = rj::optionalText(json, "updated_at");
    if (const Json* purchase = JsonRead::field(json, "purchase"); purchase && purchase->is_object())
        pack.purchase = *purchase;
    return pack;
}

Json MarketplacePack::toJson() const
{
    using record_json::textOrNull;
    Json purchaseJson;
    if (purchase)
        purchaseJson = Json{{"is_active", purchase->value("is_active", Json())},
                            {"download_status", purchase->value("download_status", Json())}};
    return Json{{"id", id},
                {"pack_type", packTypeWire},
                {"name", name},
                {"description", textOrNull(description)},
                {"long_description", textOrNull(longDescription)},
                {"icon_url", textOrNull(iconUrl)},
                {"author_name", textOrNull(authorName)},
                {"category", textOrNull(category)},
                {"tags", record_json::textList(tags)},
                {"price_currency", textOrNull(priceCurrency)},
                {"price_amount", priceAmount},
                {"version", textOrNull(version)},
                {"is_active", isActive},
                {"download_count", downloadCount},
                {"average_rating", averageRating},
                {"rating_count", ratingCount},
                {"pack_data", packData},
                {"created_at", textOrNull(createdAt)},
                {"updated_at", textOrNull(updatedAt)},
                {"purchase", purchaseJson}};
}

MarketplacePage MarketplacePage::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    MarketplacePage page;
    if (const Json* packs = rj::optionalList(json, "packs"))
        for (const Json& entry : *packs)
            if (entry.is_object())
                page.packs.append(MarketplacePack::fromJson(entry));
    page.nextCursor = rj::optionalText(json, "next_cursor");
    return page;
}

bool MarketplacePack::operator==(const MarketplacePack&) const = default;

} // namespace tolvik
