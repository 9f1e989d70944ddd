#pragma once

#include "utils/time/clock.h"

#include <QColor>
#include <QRectF>

#include <functional>

class QPainter;

namespace tolvik {

// Glyphs of the outline icon font the kit draws, by code point.
namespace glyphs {
inline constexpr char32_t kLoader = 0xE10A;
inline constexpr char32_t kPlus = 0xE13D;
inline constexpr char32_t kChevronDown = 0xE06D;
inline constexpr char32_t kShowList = 0xE073;
} // namespace glyphs

// Draws one icon-font glyph of `size` points centred in `box`, turned by
// `degrees` about the box's centre. Without the icon font it draws nothing.
void paintAppGlyph(QPainter& painter, const QRectF& box, char32_t codePoint, double size, const QColor& color,
                   double degrees = 0);

// The spinner's turn: one full turn per second from when it started, ticked by
// the process Scheduler (FakeClock in tests). Calls onFrame on every tick.
class SpinnerRotation
{
public:
    explicit SpinnerRotation(std::function<void()> onFrame);
    ~SpinnerRotation();
    SpinnerRotation(const SpinnerRotation&) = delete;
    SpinnerRotation& operator=(const SpinnerRotation&) = delete;

    void start();
    void stop();
    bool isRunning() const { return _timer.isActive(); }
    // Degrees turned, 0..360.
    double degrees() const;

private:
    std::function<void()> _onFrame;
    TimerHandle _timer;
    qint64 _startMicros = 0;
};

} // namespace tolvik
