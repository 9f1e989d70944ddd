#include "widgets/ui/motion/app_spinner.h"

#include <QPainter>

namespace tolvik {

AppSpinner::AppSpinner(AppSpinnerSize size, QWidget* parent)
    : QWidget(parent), _size(size), _rotation(this)
{
    setObjectName(QStringLiteral("app-spinner"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

AppSpinner::~AppSpinner() = default;

double AppSpinner::glyphSize(AppSpinnerSize size)
{
    switch (size) {
    case AppSpinnerSize::xs: return 12;
    case AppSpinnerSize::sm: return 14;
    case AppSpinnerSize::md: return 16;
    case AppSpinnerSize::lg: return 20;
    }
    return 16;
}

void AppSpinner::setSpinnerSize(AppSpinnerSize size)
{
    _size = size;
    updateGeometry();
    update();
}

void AppSpinner::setColor(std::optional<QColor> color)
{
    _color = color;
    update();
}

QColor AppSpinner::effectiveColor() const
{
    return _color.value_or(palette().color(QPalette::WindowText));
}

QSize AppSpinner::sizeHint() const
{
    const int s = qRound(glyphSize(_size));
    return {s, s};
}

void AppSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintAppGlyph(painter, rect(), glyphs::kLoader, glyphSize(_size), effectiveColor(), _rotation.degrees());
}

void AppSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _rotation.start();
}

void AppSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _rotation.stop();
}

} // namespace tolvik
