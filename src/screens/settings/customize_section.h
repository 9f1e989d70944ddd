#pragma once

#include "core/features/build_channel.h"
#include "utils/async/next_turn_call.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QSlider;
class QVBoxLayout;

namespace tolvik {

class StateContainer;
class ThemePack;

// One step of the text-size slider.
struct TextSizeStep
{
    double scale;
    const char* name;
};
inline constexpr TextSizeStep kTextSizeSteps[] = {
    {0.9, "Small"}, {1.0, "Default"}, {1.15, "Large"}, {1.3, "Larger"}, {1.4, "Largest"}};

// The settings page of how the app looks (theme pack, text size, brightness),
// the build channel of the active workspace, the workspace's AI limit for its
// admins, the experience mode on alpha, and the environment. It keeps no
// state: every choice goes to the holder that owns it.
class CustomizeSection : public QWidget
{
public:
    explicit CustomizeSection(StateContainer& state, QWidget* parent = nullptr);
    ~CustomizeSection() override;

    // The step nearest to a scale; a tie goes to the lower step, NaN to the first.
    static int nearestStepIndex(double scale);
    // "Modern", "Game of Life", otherwise "Degen", by the pack's kind.
    static QString themePackTitle(const ThemePack& pack);
    // The description of a pack id; empty for an unknown id.
    static QString themePackDescription(const QString& id);

    // Asks the channel holder to switch; a refusal shows a note.
    [[nodiscard]] QCoro::Task<void> setChannel(BuildChannel channel);

    QSlider* textSizeSlider() const { return _slider; }
    QLabel* textSizeValue() const { return _sliderValue; }

private:
    void scheduleBuild();
    void build();
    void showFontScale(double scale);
    void takeSliderValue(int index);

    StateContainer* _state;
    QVBoxLayout* _column;
    QWidget* _content = nullptr;
    QSlider* _slider = nullptr;
    QLabel* _sliderValue = nullptr;
    NextTurnCall _buildLater{this, [this] { build(); }};
};

} // namespace tolvik
