#include "widgets/shell/splash_screen.h"

#include "widgets/shell/splash_outlines.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QVariantAnimation>

namespace tolvik {
namespace {

constexpr QRgb kSplashBackground = 0xFFFAFAFB;
constexpr QRgb kSplashTitle = 0xFF191A22;
constexpr QRgb kSplashGlow = 0xFF4F46E5;
constexpr int kSplashLogoSide = 140;
constexpr int kSplashLogoRadius = 28;
constexpr int kSplashGap = 28;

const QString& splashLogoPath()
{
    static const QString path = QStringLiteral(":/assets/logo_padded.png");
    return path;
}

// The logo when the build ships one; otherwise a mark drawn in its place.
QPixmap splashLogo()
{
    QPixmap pixmap;
    if (!QPixmapCache::find(splashLogoPath(), &pixmap) && pixmap.load(splashLogoPath()))
        QPixmapCache::insert(splashLogoPath(), pixmap);
    return pixmap;
}

} // namespace

QuorvanSplashScreen::QuorvanSplashScreen(QWidget* parent)
    : QWidget(parent), _title(splashOutlinePath(splashTitleOutline())), _mark(splashOutlinePath(splashMarkOutline()))
{
    setObjectName(QStringLiteral("splashScreen"));
    setAccessibleName(QStringLiteral("Tolvik"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Loaded once up front, at the size it is drawn, so no frame of the pulse loads or scales it.
    const QPixmap logo = splashLogo();
    if (!logo.isNull())
        _logo = logo.scaled(kSplashLogoSide, kSplashLogoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap tray;
    if (!QPixmapCache::find(QStringLiteral(":/assets/images/tray_icon.png"), &tray)
        && tray.load(QStringLiteral(":/assets/images/tray_icon.png")))
        QPixmapCache::insert(QStringLiteral(":/assets/images/tray_icon.png"), tray);

    // Forward then back while shown: one swell and fade per kPulseMs.
    _pulseController = new QVariantAnimation(this);
    _pulseController->setDuration(kPulseMs);
    _pulseController->setKeyValueAt(0.0, 0.0);
    _pulseController->setKeyValueAt(0.5, kMaxGlow);
    _pulseController->setKeyValueAt(1.0, 0.0);
    _pulseController->setEasingCurve(QEasingCurve::Linear);
    _pulseController->setLoopCount(-1);
    connect(_pulseController, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Ease in and out on each half of the cycle.
        const double t = value.toDouble() / kMaxGlow;
        _pulseGlow = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t) * kMaxGlow;
        update();
    });
}

QuorvanSplashScreen::~QuorvanSplashScreen() = default;

bool QuorvanSplashScreen::isPulsing() const
{
    return _pulseController->state() == QAbstractAnimation::Running;
}

void QuorvanSplashScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _pulseController->start();
}

void QuorvanSplashScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _pulseController->stop();
}

void QuorvanSplashScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(kSplashBackground));

    // The text is drawn from outlines made at build time: the first frame loads no font.
    const SplashOutline& title = splashTitleOutline();
    const int totalHeight = kSplashLogoSide + kSplashGap + title.height;
    const int top = (height() - totalHeight) / 2;
    const QRectF logoRect((width() - kSplashLogoSide) / 2.0, top, kSplashLogoSide, kSplashLogoSide);

    // The glow: blur radius = glow, spread = 0.3 x glow, at alpha 0.22.
    const double spread = 0.3 * _pulseGlow;
    const double blur = _pulseGlow;
    QColor glow = QColor::fromRgba(kSplashGlow);
    // At rest (no blur, no spread) the shadow lies wholly under the box: nothing of it shows.
    const int steps = int(std::ceil(blur));
    for (int i = steps; i >= 1; --i) {
        const double grow = spread + blur * i / steps;
        glow.setAlphaF(0.22 / steps);
        QPainterPath ring;
        ring.addRoundedRect(logoRect.adjusted(-grow, -grow, grow, grow), kSplashLogoRadius + grow, kSplashLogoRadius + grow);
        painter.fillPath(ring, glow);
    }
    if (blur <= 0.0 && spread > 0.0) {
        glow.setAlphaF(0.22);
        QPainterPath ring;
        ring.addRoundedRect(logoRect.adjusted(-spread, -spread, spread, spread), kSplashLogoRadius, kSplashLogoRadius);
        painter.fillPath(ring, glow);
    }

    QPainterPath clip;
    clip.addRoundedRect(logoRect, kSplashLogoRadius, kSplashLogoRadius);
    if (!_logo.isNull()) {
        painter.save();
        painter.setClipPath(clip);
        painter.drawPixmap(QPointF(logoRect.center().x() - _logo.width() / 2.0, logoRect.center().y() - _logo.height() / 2.0),
                           _logo);
        painter.restore();
    } else {
        painter.fillPath(clip, QColor::fromRgba(0xFFFFFFFF));
        const SplashOutline& mark = splashMarkOutline();
        painter.save();
        painter.translate(logoRect.center().x() - mark.advance / 2.0,
                          logoRect.top() + (logoRect.height() - mark.height) / 2.0 + mark.ascent);
        painter.fillPath(_mark, QColor::fromRgba(kSplashGlow));
        painter.restore();
    }

    painter.translate((width() - title.advance) / 2.0, logoRect.bottom() + kSplashGap + title.ascent);
    painter.fillPath(_title, QColor::fromRgba(kSplashTitle));
}

} // namespace tolvik

#include "moc_splash_screen.cpp"
