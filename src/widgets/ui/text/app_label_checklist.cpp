#include "widgets/ui/text/app_label_checklist.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/glyph_icon.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kChecklistCheck = 0xE06C;
constexpr char32_t kChecklistCircle = 0xE076;
constexpr int kChecklistMark = 12;
constexpr int kChecklistGap = 8;
constexpr int kChecklistBelow = 6;

} // namespace

ChecklistRow::ChecklistRow(const QString& label, ChecklistRowState state, QWidget* parent)
    : QWidget(parent), _label(label), _state(state)
{
    setObjectName(QStringLiteral("checklist-row"));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const AppTokens& tokens = currentTokens();
    if (state == ChecklistRowState::current) {
        auto* spinner = new AppSpinner(AppSpinnerSize::xs, this);
        spinner->setColor(tokens.ink(40));
        _mark = spinner;
    } else if (state == ChecklistRowState::done) {
        _mark = new AppFilledIcon(kChecklistCheck, false, kChecklistMark, AppleColors::getSuccess(tokens.brightness), this);
    } else {
        _mark = new AppFilledIcon(kChecklistCircle, false, kChecklistMark, tokens.ink(40), this);
    }
    _mark->setObjectName(QStringLiteral("checklist-mark"));
    _mark->setFixedSize(kChecklistMark, kChecklistMark);
}

QColor ChecklistRow::labelColor() const
{
    return currentTokens().ink(_state == ChecklistRowState::done ? 40 : 70);
}

QSize ChecklistRow::sizeHint() const
{
    const QFontMetricsF fm(AppleTypography::captionStyle().toFont());
    const int line = std::max(kChecklistMark, int(std::ceil(fm.height())));
    return {kChecklistMark + kChecklistGap + int(std::ceil(fm.horizontalAdvance(_label))), line + kChecklistBelow};
}

void ChecklistRow::paintEvent(QPaintEvent*)
{
    const int line = height() - kChecklistBelow;
    _mark->move(0, (line - kChecklistMark) / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = AppleTypography::captionStyle().toFont();
    p.setFont(font);
    p.setPen(labelColor());
    const double x = kChecklistMark + kChecklistGap;
    const double w = std::max(0.0, width() - x);
    p.drawText(QRectF(x, 0, w, line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(_label, Qt::ElideRight, w));
}

BrandMark::BrandMark(int size, std::optional<double> radius, QWidget* parent) : QWidget(parent), _radius(radius)
{
    setObjectName(QStringLiteral("brand-mark"));
    setAccessibleName(QStringLiteral("Tolvik"));
    setFixedSize(size, size);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double BrandMark::radius() const
{
    return _radius.value_or(AppleSpacing::componentBorderRadius());
}

void BrandMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius(), radius());
    p.setClipPath(clip);
    static const QPixmap logo(QStringLiteral(":/assets/images/tolvik_logo.png"));
    if (logo.isNull()) {
        // The logo asset is not bundled yet: the product's initial on the primary colour.
        const QColor ground = AppleColors::getPrimary(currentTokens().brightness);
        p.fillRect(rect(), ground);
        QFont font = p.font();
        font.setPixelSize(std::max(8, int(height() * 0.55)));
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(AppleColors::onAccent(ground));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("T"));
        return;
    }
    // Cover: scale to fill, crop the overflow around the centre.
    const QSize scaled = logo.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                       scaled.height());
    p.drawPixmap(target, logo);
}

} // namespace tolvik
