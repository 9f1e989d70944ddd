#include "widgets/ui/app_glyph.h"

#include "core/theme/theme_fonts.h"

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

// Follows the owner's show and hide events: a widget gets them when it or any
// widget around it shows or hides.
class SpinnerRotationWatch final : public QObject
{
public:
    explicit SpinnerRotationWatch(SpinnerRotation* rotation) : _rotation(rotation) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            _rotation->setOwnerShown(true);
        else if (event->type() == QEvent::Hide)
            _rotation->setOwnerShown(false);
        return QObject::eventFilter(watched, event);
    }

private:
    SpinnerRotation* _rotation;
};

SpinnerRotation::SpinnerRotation(QWidget* owner)
    : _owner(owner), _watch(new SpinnerRotationWatch(this)), _ownerShown(owner->isVisible())
{
    _owner->installEventFilter(_watch);
}

SpinnerRotation::~SpinnerRotation()
{
    _timer.cancel();
    delete _watch;
}

void SpinnerRotation::start()
{
    if (_started)
        return;
    _started = true;
    _startMicros = Clock::instance().monotonicMicros();
    sync();
}

void SpinnerRotation::stop()
{
    _started = false;
    sync();
}

void SpinnerRotation::setOwnerShown(bool shown)
{
    _ownerShown = shown;
    sync();
}

void SpinnerRotation::sync()
{
    if (!_started || !_ownerShown) {
        _timer.cancel();
        return;
    }
    if (_timer.isActive())
        return;
    QWidget* owner = _owner;
    _timer = Scheduler::instance().periodic(kSpinnerFrameMs, [owner] { owner->update(); });
    // The turn goes on from where the clock says, not from where it paused.
    owner->update();
}

double SpinnerRotation::degrees() const
{
    if (!_started)
        return 0;
    const qint64 elapsed = Clock::instance().monotonicMicros() - _startMicros;
    return 360.0 * double(elapsed % kSpinnerTurnMicros) / double(kSpinnerTurnMicros);
}

} // namespace tolvik
