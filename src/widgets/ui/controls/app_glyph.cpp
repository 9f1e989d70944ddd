#include "widgets/ui/controls/app_glyph.h"

#include "core/theme/theme_fonts.h"
#include "widgets/ui/motion/while_shown.h"

#include <QEvent>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QWidget>

#include <cmath>

namespace tolvik {
namespace {
constexpr int kSpinnerFrameMs = 16;
constexpr qint64 kSpinnerTurnMicros = 1'000'000;

// One icon glyph at one pixel size, resolved once: icons repaint far more
// often than they change, and laying a one-glyph text out each time showed
// in every hover and room switch.
struct AppGlyphRun
{
    QString family;
    QGlyphRun run; // empty when the icon font lacks the glyph
    double advance = 0;
    double ascent = 0;
    double descent = 0;
};

const AppGlyphRun& appGlyphRun(char32_t codePoint, int pixelSize)
{
    // Per thread: images are painted on the pool too.
    thread_local QHash<quint64, AppGlyphRun> runs;
    const quint64 key = (quint64(codePoint) << 16) | quint64(pixelSize & 0xFFFF);
    const QString family = ThemeFonts::iconFamily();
    auto it = runs.find(key);
    if (it != runs.end() && it->family == family)
        return *it;
    AppGlyphRun entry;
    entry.family = family;
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    const char32_t cp[] = {codePoint};
    const QList<quint32> indexes = raw.isValid() ? raw.glyphIndexesForString(QString::fromUcs4(cp, 1)) : QList<quint32>();
    if (indexes.size() == 1 && indexes.front() != 0) {
        entry.run.setRawFont(raw);
        entry.run.setGlyphIndexes(indexes);
        entry.run.setPositions({QPointF(0, 0)});
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
        entry.advance = advances.isEmpty() ? 0 : advances.front().x();
        entry.ascent = raw.ascent();
        entry.descent = raw.descent();
    }
    return *runs.insert(key, std::move(entry)); // replaces one of another family
}
} // namespace

void paintAppGlyph(QPainter& painter, const QRectF& box, char32_t codePoint, double size, const QColor& color,
                   double degrees)
{
    if (codePoint == 0)
        return;
    ThemeFonts::ensureLoaded();
    const AppGlyphRun& glyph = appGlyphRun(codePoint, std::max(1, qRound(size)));
    if (glyph.run.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    const QPointF centre = box.center();
    painter.translate(centre);
    if (degrees != 0)
        painter.rotate(degrees);
    // Centred as a one-line text in a size-by-size box: its advance across, its line height down.
    const QPointF baseline(-glyph.advance / 2.0, -(glyph.ascent + glyph.descent) / 2.0 + glyph.ascent);
    painter.drawGlyphRun(baseline, glyph.run);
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
