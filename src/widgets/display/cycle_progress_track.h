#pragma once

#include <QColor>
#include <QWidget>

namespace tolvik {

// A bar 6 high with round ends: the primary colour at 20 % as the track,
// filled in the primary colour to percentage / 100, held to 0..1.
class CycleProgressTrack : public QWidget
{
public:
    explicit CycleProgressTrack(double percentage = 0, QWidget* parent = nullptr);

    void setPercentage(double percentage);
    double percentage() const { return _percentage; }
    // The filled share, 0..1.
    double fraction() const;
    // The current theme's primary colour, the fill (the cycle status colours share it).
    static QColor fillColor();

    QSize sizeHint() const override { return {120, 6}; }
    QSize minimumSizeHint() const override { return {12, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _percentage;
};

} // namespace tolvik
