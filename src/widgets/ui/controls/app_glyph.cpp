#include "widgets/ui/controls/app_glyph.h"

#include "core/theme/theme_fonts.h"
#include "widgets/ui/motion/while_shown.h"

#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace tolvik {
namespace {
constexpr int kSpinnerFrameMs = 16;
constexpr qint64 kSpinnerTurnMicros = 1'000'000;
} // namespace

void paintAppGlyph(QPainter& painter, const QRectF& box, char32_t codePoint, double size, const QColor& color,
                   double degrees)
{
    if (codePoint == 0)
        return;
    ThemeFonts::ensureLoaded();
    QFont font(ThemeFonts::iconFamily());
    font.setPixelSize(std::max(1, qRound(size)));
    font.setStyleStrategy(QFont::NoFontMerging);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    const QPointF centre = box.center();
    painter.translate(centre);
    if (degrees != 0)
        painter.rotate(degrees);
    const QRectF glyphBox(-size / 2.0, -size / 2.0, size, size);
    const char32_t cp[] = {codePoint};
    painter.drawText(glyphBox, Qt::AlignCenter, QString::fromUcs4(cp, 1));
    painter.restore();
}

SpinnerRotation::SpinnerRotation(QWidget* owner)
    : _owner(owner), _whileShown(new WhileShown(
                         owner,
                         [this] {
                             QWidget* target = _owner;
                             _timer = Scheduler::instance().periodic(kSpinnerFrameMs, [target] { target->update(); });
                             // The turn goes on from where the clock says, not from where it paused.
                             target->update();
                         },
                         [this] { _timer.cancel(); }, false))
{
}

SpinnerRotation::~SpinnerRotation()
{
    _timer.cancel();
    delete _whileShown;
}

void SpinnerRotation::start()
{
    if (_started)
        return;
    _started = true;
    _startMicros = Clock::instance().monotonicMicros();
    _whileShown->setWanted(true);
}

void SpinnerRotation::stop()
{
    _started = false;
    _whileShown->setWanted(false);
}

double SpinnerRotation::degrees() const
{
    if (!_started)
        return 0;
    const qint64 elapsed = Clock::instance().monotonicMicros() - _startMicros;
    return 360.0 * double(elapsed % kSpinnerTurnMicros) / double(kSpinnerTurnMicros);
}

} // namespace tolvik
