#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>

#include <optional>

namespace tolvik {

class ComposerStatusTrigger;
class OptionPicker;
class StateContainer;
struct AiModeState;
struct AiModelPrice;

// The assistant room composer's chip for how hard the assistant thinks: the
// AI mode's tier with its model's short name, and a menu of the three tiers
// with their models and prices. Reads and writes the window's AI mode; shows
// a spinner and does not open while a choice is being saved.
class AgentModeTierChip : public QWidget
{
    Q_OBJECT

public:
    explicit AgentModeTierChip(StateContainer& state, QWidget* parent = nullptr);

    // "vendor/gemini-2.5-flash-preview" -> "Gemini 2.5 Flash"; empty for none.
    static QString shortModelName(const std::optional<QString>& modelId);
    // "$0.30 in · $2.50 out / 1M"; empty without a model or its price.
    static QString priceLine(const std::optional<QString>& modelId, const QMap<QString, AiModelPrice>& pricing);
    static QString tierLabel(const QString& mode);

    OptionPicker* picker() const { return _picker; }
    ComposerStatusTrigger* trigger() const { return _trigger; }

private:
    void render(const AiModeState& mode);
    QWidget* buildTrigger(std::function<void()> toggle);

    StateContainer& _state;
    OptionPicker* _picker;
    ComposerStatusTrigger* _trigger = nullptr;
    bool _saving = false;
    QString _mode;
    QString _model;
};

} // namespace tolvik
