#include "widgets/cycles/cycle_chip.h"

#include "widgets/ui/controls/app_badge.h"

#include <QEvent>
#include <QHBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kCycleChipGlyph = 0xE145; // refresh-cw

} // namespace

CycleChip::CycleChip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cycleChip"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

void CycleChip::setCycleLabel(const std::optional<QString>& label)
{
    if (_label == label)
        return;
    _label = label;
    delete _badge;
    _badge = nullptr;
    refresh();
}

void CycleChip::setCyclesShown(bool shown)
{
    _cyclesShown = shown;
    refresh();
}

void CycleChip::setMinimumWindowWidth(double width)
{
    _minimumWindowWidth = width;
    refresh();
}

void CycleChip::setWindowWidth(double width)
{
    _windowWidth = width;
    refresh();
}

bool CycleChip::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Put into a row later: show there when it should.
    if (event->type() == QEvent::ParentChange)
        refresh();
    return handled;
}

bool CycleChip::isShown() const
{
    return _label && _cyclesShown && _windowWidth >= _minimumWindowWidth;
}

void CycleChip::refresh()
{
    if (isShown() && !_badge) {
        AppBadgeConfig config;
        config.label = *_label;
        config.icon = kCycleChipGlyph;
        config.variant = AppBadgeVariant::filter;
        _badge = new AppBadge(config, this);
        _badge->setObjectName(QStringLiteral("cycleChipBadge"));
        layout()->addWidget(_badge);
    }
    setToolTip(_label ? QStringLiteral("In ") + *_label : QString());
    // Hidden takes no room in the row; a chip without a parent is never opened as a window.
    if (!isShown())
        hide();
    else if (parentWidget())
        show();
}

} // namespace tolvik
