#include "models/companion/wendo_companion.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"

#include <algorithm>

namespace tolvik {

namespace {

const QColor& wendoDefaultPrimary()
{
    static const QColor color = QColor::fromRgba(0xFF6366F1u);
    return color;
}

QList<QColor> wendoDefaultGradient()
{
    return {QColor::fromRgba(0xFF6366F1u), QColor::fromRgba(0xFF8B5CF6u)};
}

QColor wendoColorAt(const Json& json, std::string_view key, const QString& fallback)
{
    return colorFromHex(record_json::textOr(json, key, fallback));
}

std::optional<EvolutionStage> evolutionStageNamed(const std::string& key)
{
    if (key == "baby")
        return EvolutionStage::baby;
    if (key == "kid")
        return EvolutionStage::kid;
    if (key == "adult")
        return EvolutionStage::adult;
    return std::nullopt;
}

WendoSkinStage wendoDefaultStage(QList<QColor> gradient, quint32 glow, QStringList accessories, double scale)
{
    WendoSkinStage stage;
    stage.primaryColor = wendoDefaultPrimary();
    stage.backgroundGradient = std::move(gradient);
    stage.glowColor = QColor::fromRgba(glow);
    stage.accessories = std::move(accessories);
    stage.scale = scale;
    return stage;
}

} // namespace

QString evolutionStageName(EvolutionStage stage)
{
    switch (stage) {
    case EvolutionStage::baby: return QStringLiteral("baby");
    case EvolutionStage::kid: return QStringLiteral("kid");
    case EvolutionStage::adult: return QStringLiteral("adult");
    }
    return QStringLiteral("baby");
}

EvolutionStage evolutionStageForXp(qint64 totalXp)
{
    if (totalXp >= 500)
        return EvolutionStage::adult;
    if (totalXp >= 100)
        return EvolutionStage::kid;
    return EvolutionStage::baby;
}

SkinRarity skinRarityFromString(const QString& text)
{
    if (text == QLatin1String("rare"))
        return SkinRarity::rare;
    if (text == QLatin1String("epic"))
        return SkinRarity::epic;
    if (text == QLatin1String("legendary"))
        return SkinRarity::legendary;
    return SkinRarity::common;
}

QColor colorFromHex(const QString& text)
{
    QString hex = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    if (hex.size() == 6)
        hex.prepend(QStringLiteral("FF"));
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok || hex.isEmpty() || hex.size() > 8)
        throw RecordFormatError("colour is not hexadecimal: " + text.toStdString());
    return QColor::fromRgba(value);
}

WendoSkinStage WendoSkinStage::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    WendoSkinStage stage;
    stage.emoji = rj::textOr(json, "emoji", QString());
    stage.primaryColor = wendoColorAt(json, "primary_color", QStringLiteral("#6366F1"));
    // Read for its format only; no look uses it.
    (void)wendoColorAt(json, "secondary_color", QStringLiteral("#8B5CF6"));
    if (const Json* gradient = rj::optionalList(json, "background_gradient")) {
        for (const Json& entry : *gradient) {
            if (!entry.is_string())
                throw RecordFormatError("gradient colour is not a text");
            stage.backgroundGradient.append(colorFromHex(entry.get<QString>()));
        }
    } else {
        stage.backgroundGradient = wendoDefaultGradient();
    }
    if (const std::optional<QString> glow = rj::optionalText(json, "glow_color"))
        stage.glowColor = colorFromHex(*glow);
    if (const Json* accessories = rj::optionalList(json, "accessories")) {
        for (const Json& entry : *accessories) {
            if (!entry.is_string())
                throw RecordFormatError("accessory is not a text");
            stage.accessories.append(entry.get<QString>());
        }
    }
    if (const Json* scale = JsonRead::field(json, "scale")) {
        if (!scale->is_number())
            throw RecordFormatError("scale is not a number");
        stage.scale = scale->get<double>();
    }
    return stage;
}

const WendoSkin& WendoSkin::defaultSkin()
{
    static const WendoSkin skin(Stages{
        {EvolutionStage::baby, wendoDefaultStage(wendoDefaultGradient(), 0x336366F1u, {}, 0.85)},
        {EvolutionStage::kid,
         wendoDefaultStage({QColor::fromRgba(0xFF6366F1u), QColor::fromRgba(0xFF818CF8u), QColor::fromRgba(0xFF8B5CF6u)},
                           0x336366F1u, {QStringLiteral("sparkle_eyes")}, 1.0)},
        {EvolutionStage::adult,
         wendoDefaultStage({QColor::fromRgba(0xFF4F46E5u), QColor::fromRgba(0xFF6366F1u), QColor::fromRgba(0xFF8B5CF6u)},
                           0x4D6366F1u, {QStringLiteral("sparkle_eyes"), QStringLiteral("star_crown")}, 1.15)},
    });
    return skin;
}

WendoSkin WendoSkin::fromPackData(const Json& packData)
{
    namespace rj = record_json;
    Stages stages;
    const Json* given = JsonRead::field(packData, "stages");
    if (given && !given->is_object())
        throw RecordFormatError("stages is not an object");
    if (given) {
        for (auto it = given->begin(); it != given->end(); ++it) {
            // A key that names no stage counts as the first stage.
            const EvolutionStage stage = evolutionStageNamed(it.key()).value_or(EvolutionStage::baby);
            WendoSkinStage look = WendoSkinStage::fromJson(it.value());
            auto held = std::find_if(stages.begin(), stages.end(), [&](const auto& entry) { return entry.first == stage; });
            if (held != stages.end())
                held->second = std::move(look);
            else
                stages.emplace_back(stage, std::move(look));
        }
    }
    if (stages.empty())
        return defaultSkin();
    const WendoSkinStage first = stages.front().second;
    for (const EvolutionStage stage : {EvolutionStage::baby, EvolutionStage::kid, EvolutionStage::adult}) {
        if (std::none_of(stages.begin(), stages.end(), [&](const auto& entry) { return entry.first == stage; }))
            stages.emplace_back(stage, first);
    }
    (void)skinRarityFromString(rj::textOr(packData, "rarity", QStringLiteral("common")));
    (void)rj::optionalText(packData, "preview_emoji");
    return WendoSkin(std::move(stages));
}

const WendoSkinStage& WendoSkin::stageFor(EvolutionStage stage) const
{
    for (const auto& entry : _stages)
        if (entry.first == stage)
            return entry.second;
    if (_stages.empty())
        return defaultSkin().stageFor(stage);
    return _stages.front().second;
}

QString WendoCompanionState::displayName() const
{
    return customName.value_or(QStringLiteral("Wendo"));
}

WendoSkin WendoCompanionState::equippedSkin() const
{
    if (!equippedSkinPackId || !equippedSkinData)
        return WendoSkin::defaultSkin();
    const Json* stages = JsonRead::field(*equippedSkinData, "stages");
    if (!stages || !stages->is_object() || stages->empty())
        return WendoSkin::defaultSkin();
    try {
        return WendoSkin::fromPackData(*equippedSkinData);
    } catch (const RecordFormatError&) {
        // Unreadable skin data falls back to the look every other gap gets.
        return WendoSkin::defaultSkin();
    }
}

Json WendoCompanionState::toJson() const
{
    using record_json::textOrNull;
    return Json{{"id", id},
                {"user_id", userId},
                {"total_xp", totalXp},
                {"equipped_skin_pack_id", textOrNull(equippedSkinPackId)},
                {"custom_name", textOrNull(customName)},
                {"equipped_skin_name", textOrNull(equippedSkinName)},
                {"equipped_skin_data", equippedSkinData ? *equippedSkinData : Json()}};
}

WendoCompanionState WendoCompanionState::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    WendoCompanionState state;
    state.id = rj::requiredText(json, "id");
    state.userId = rj::requiredText(json, "user_id");
    state.totalXp = rj::wholeNumber(json, "total_xp");
    state.equippedSkinPackId = rj::optionalText(json, "equipped_skin_pack_id");
    state.customName = rj::optionalText(json, "custom_name");
    state.equippedSkinName = rj::optionalText(json, "equipped_skin_name");
    if (const Json* data = JsonRead::field(json, "equipped_skin_data"); data && data->is_object())
        state.equippedSkinData = *data;
    return state;
}

WendoCompanionState WendoCompanionState::fromApi(const Json& json, const QString& userId)
{
    namespace rj = record_json;
    rj::requireObject(json);
    WendoCompanionState state;
    state.id = userId;
    state.userId = userId;
    state.totalXp = rj::wholeNumber(json, "total_xp");
    state.customName = rj::optionalText(json, "custom_name");
    if (const Json* skin = JsonRead::field(json, "equipped_skin"); skin && skin->is_object()) {
        state.equippedSkinPackId = rj::optionalText(*skin, "pack_id");
        state.equippedSkinName = rj::optionalText(*skin, "name");
        if (const Json* data = JsonRead::field(*skin, "pack_data"); data && data->is_object())
            state.equippedSkinData = *data;
    }
    return state;
}

bool WendoCompanionState::operator==(const WendoCompanionState& other) const
{
    return id == other.id && userId == other.userId && totalXp == other.totalXp
        && equippedSkinPackId == other.equippedSkinPackId && customName == other.customName
        && equippedSkinName == other.equippedSkinName;
}

} // namespace tolvik
