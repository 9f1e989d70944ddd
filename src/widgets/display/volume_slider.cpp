#include "widgets/display/volume_slider.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/panels/adaptive_layout.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

QColor volumeSecondaryLabel()
{
    return AppleColors::getSecondaryLabel(ThemeController::instance().brightness());
}

QFont volumePercentFont()
{
    return AppleTypography::role(AppleTypography::regular(), 12).toFont();
}

} // namespace

VolumeSlider::VolumeSlider(char32_t icon, const QString& semanticLabel, int value, std::function<void(int)> onChanged,
                           std::function<void(int)> onChangeEnd, QWidget* parent)
    : QWidget(parent), _value(std::clamp(value, 0, 100)), _onChanged(std::move(onChanged)),
      _onChangeEnd(std::move(onChangeEnd))
{
    setObjectName(QStringLiteral("volumeSlider"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(0);
    auto* glyph = new GlyphLabel(icon, 16, volumeSecondaryLabel);
    row->addWidget(glyph);
    row->addSpacing(8);

    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("volumeSliderTrack"));
    _slider->setRange(0, 100);
    _slider->setSingleStep(1);
    _slider->setValue(_value);
    _slider->setAccessibleName(semanticLabel);
    connect(_slider, &QSlider::valueChanged, this, [this](int next) {
        _value = roundValue(next);
        _percent->setText(QString::number(_value) + QLatin1Char('%'));
        if (_onChanged && _slider->isSliderDown())
            _onChanged(_value);
        else if (!_slider->isSliderDown() && _onChangeEnd) {
            // Keyboard steps and clicks on the groove end at once.
            if (_onChanged)
                _onChanged(_value);
            _onChangeEnd(_value);
        }
    });
    connect(_slider, &QSlider::sliderReleased, this, [this] {
        if (_onChangeEnd)
            _onChangeEnd(roundValue(_slider->value()));
    });
    row->addWidget(_slider, 1);
    row->addSpacing(8);

    _percent = new ThemedLabel(QString::number(_value) + QLatin1Char('%'), volumePercentFont, volumeSecondaryLabel);
    _percent->setObjectName(QStringLiteral("volumePercent"));
    _percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As wide as "100%" so the slider stays put when digits change.
    _percent->setFixedWidth(QFontMetrics(volumePercentFont()).horizontalAdvance(QStringLiteral("100%")) + 1);
    row->addWidget(_percent);
    applyHeight();
}

int VolumeSlider::roundValue(double value)
{
    return static_cast<int>(std::round(value));
}

void VolumeSlider::setValue(int value)
{
    const int clamped = std::clamp(value, 0, 100);
    if (clamped == _value && _slider->value() == clamped)
        return;
    QSignalBlocker block(_slider);
    _value = clamped;
    _slider->setValue(clamped);
    _percent->setText(QString::number(_value) + QLatin1Char('%'));
}

int VolumeSlider::rowHeight() const
{
    return usesSheet(this) ? 44 : 32;
}

void VolumeSlider::applyHeight()
{
    setFixedHeight(rowHeight());
}

void VolumeSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyHeight();
}

void VolumeSlider::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyHeight();
}

} // namespace tolvik
