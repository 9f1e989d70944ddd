#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace tolvik {

// The bars of a voice message's waveform.
namespace audio_waveform {

inline constexpr int kBarCount = 30;
inline constexpr double kBarWidth = 2.5;
inline constexpr double kPlayheadRadius = 5;
inline constexpr int kHeight = 32;

// 30 heights in 0.15..1.0 from a seed of the address: one address always
// gives the same bars, on every run.
QList<double> barsForAddress(const QString& address);

// How many bars a row of `width` holds, and where they stand.
struct Layout
{
    int count = 1;
    double pitch = kBarWidth; // distance between bar centres

    static Layout forWidth(double width);
    double centreX(int index) const { return index * pitch + kBarWidth / 2; }
};

// Where the playhead's centre sits: progress × width, 5 inside both ends.
double playheadX(double width, double progress);

// The bars (heights repeating when there are more bars than heights; none
// given: all at the 3-point minimum) and the playhead in `box`.
void paint(QPainter& painter, const QRectF& box, const QList<double>& bars, double progress, const QColor& played,
           const QColor& unplayed);

} // namespace audio_waveform

} // namespace tolvik
