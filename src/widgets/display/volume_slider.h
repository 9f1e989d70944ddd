#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QSlider;

namespace tolvik {

class ThemedLabel;

// A glyph, a 0-100 slider and the percentage in a box as wide as "100%".
class VolumeSlider : public QWidget
{
public:
    VolumeSlider(char32_t icon, const QString& semanticLabel, int value, std::function<void(int)> onChanged,
                 std::function<void(int)> onChangeEnd, QWidget* parent = nullptr);

    void setValue(int value);
    int value() const { return _value; }
    QSlider* slider() const { return _slider; }
    ThemedLabel* percentLabel() const { return _percent; }
    // As tall as a menu row: 44 where panels are sheets, else 32.
    int rowHeight() const;

    // A drag position rounded to the nearest whole (halves away from zero).
    static int roundValue(double value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyHeight();

    int _value;
    std::function<void(int)> _onChanged;
    std::function<void(int)> _onChangeEnd;
    QSlider* _slider = nullptr;
    ThemedLabel* _percent = nullptr;
};

} // namespace tolvik
