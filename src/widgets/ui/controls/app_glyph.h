#pragma once

#include "utils/time/clock.h"

#include <QColor>
#include <QRectF>


class QObject;
class QPainter;
class QWidget;

namespace tolvik {

// Glyphs of the outline icon font the kit draws, by code point.
namespace glyphs {
inline constexpr char32_t kLoader = 0xE10A;
inline constexpr char32_t kPlus = 0xE13D;
inline constexpr char32_t kMail = 0xE10F;
inline constexpr char32_t kX = 0xE1B2;
inline constexpr char32_t kChevronDown = 0xE06D;
inline constexpr char32_t kShowList = 0xE073;
inline constexpr char32_t kLock = 0xE10B;
inline constexpr char32_t kDownload = 0xE0B2;
inline constexpr char32_t kGlobe = 0xE0E8;
} // namespace glyphs

// Draws one icon-font glyph of `size` points centred in `box`, turned by
// `degrees` about the box's centre. Without the icon font it draws nothing.
void paintAppGlyph(QPainter& painter, const QRectF& box, char32_t codePoint, double size, const QColor& color,
                   double degrees = 0);

// The spinner's turn: one full turn per second from when it started, ticked by
// the process Scheduler (FakeClock in tests). Repaints its owner on every tick,
// and ticks only while the owner is on show: hiding the owner (or a window or
// page around it) pauses the ticks, showing it again resumes them.
class WhileShown;

class SpinnerRotation
{
public:
    explicit SpinnerRotation(QWidget* owner);
    ~SpinnerRotation();
    SpinnerRotation(const SpinnerRotation&) = delete;
    SpinnerRotation& operator=(const SpinnerRotation&) = delete;

    void start();
    void stop();
    // Started and not stopped, whether or not it ticks now.
    bool isStarted() const { return _started; }
    // Ticking: started, and the owner is on show.
    bool isRunning() const { return _timer.isActive(); }
    // Degrees turned, 0..360.
    double degrees() const;

private:
    QWidget* _owner;
    WhileShown* _whileShown;
    bool _started = false;
    TimerHandle _timer;
    qint64 _startMicros = 0;
};

} // namespace tolvik
