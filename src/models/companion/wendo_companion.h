#pragma once

#include "utils/json/json.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tolvik {

// The companion's growth: its XP decides the stage. The names are the stage
// keys of skin data.
enum class EvolutionStage { baby, kid, adult };

QString evolutionStageName(EvolutionStage stage);
EvolutionStage evolutionStageForXp(qint64 totalXp);

enum class SkinRarity { common, rare, epic, legendary };

// Any text that names no rarity is `common`.
SkinRarity skinRarityFromString(const QString& text);

// A colour text: "#" dropped, six digits made opaque, then read as ARGB hex.
// Throws RecordFormatError when the text is not hexadecimal.
QColor colorFromHex(const QString& text);

// The companion's look at one stage.
struct WendoSkinStage
{
    // The assistant's icon in the line-icon font, drawn when there is no emoji.
    static constexpr char32_t kAssistantGlyph = 0xE412;

    QString emoji;
    QColor primaryColor;
    QList<QColor> backgroundGradient;
    std::optional<QColor> glowColor;
    QStringList accessories;
    double scale = 1.0;

    // Throws RecordFormatError for a non-object or a colour that is not hex.
    static WendoSkinStage fromJson(const Json& json);
    bool operator==(const WendoSkinStage&) const = default;
};

// The looks of a skin by stage, in the order they were read.
class WendoSkin
{
public:
    using Stages = std::vector<std::pair<EvolutionStage, WendoSkinStage>>;

    WendoSkin() = default;
    explicit WendoSkin(Stages stages) : _stages(std::move(stages)) {}

    // The default skin, worn whenever no other skin applies.
    static const WendoSkin& defaultSkin();
    // Avatar-skin pack data; always holds all three stages. Throws
    // RecordFormatError where a stage cannot be read.
    static WendoSkin fromPackData(const Json& packData);

    const Stages& stages() const { return _stages; }
    // That stage's look, else the first look held.
    const WendoSkinStage& stageFor(EvolutionStage stage) const;
    bool operator==(const WendoSkin&) const = default;

private:
    Stages _stages;
};

// The user's assistant companion (immutable).
struct WendoCompanionState
{
    QString id;
    QString userId;
    qint64 totalXp = 0;
    std::optional<QString> equippedSkinPackId;
    std::optional<QString> customName;
    std::optional<QString> equippedSkinName;
    std::optional<Json> equippedSkinData; // an object when present

    EvolutionStage stage() const { return evolutionStageForXp(totalXp); }
    // The custom name, else "Wendo".
    QString displayName() const;
    // The skin to draw; the default skin where the equipped one is missing or empty.
    WendoSkin equippedSkin() const;

    // The cache form: all seven keys, absent values as null.
    Json toJson() const;
    // Throws RecordFormatError unless "id" and "user_id" are texts.
    static WendoCompanionState fromJson(const Json& json);
    // The backend's companion object for the signed-in user. Throws
    // RecordFormatError for a non-number XP or a non-text name.
    static WendoCompanionState fromApi(const Json& json, const QString& userId);

    // The skin data is not compared.
    bool operator==(const WendoCompanionState& other) const;
};

} // namespace tolvik
