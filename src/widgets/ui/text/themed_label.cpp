#include "widgets/ui/text/themed_label.h"

#include "core/theme/theme_controller.h"

namespace tolvik {

ThemedLabel::ThemedLabel(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                         QWidget* parent)
    : QLabel(parent), _font(std::move(font)), _color(std::move(color))
{
    setTextFormat(Qt::PlainText);
    setText(text);
    connect(&ThemeController::instance(), &ThemeController::changed, this, &ThemedLabel::restyle);
    restyle();
}

void ThemedLabel::setColorSource(std::function<QColor()> color)
{
    _color = std::move(color);
    restyle();
}

QColor ThemedLabel::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void ThemedLabel::restyle()
{
    if (_font)
        setFont(_font());
    if (_color) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, _color());
        setPalette(p);
    }
}

void followThemeFont(QWidget* widget, std::function<QFont()> font)
{
    widget->setFont(font());
    QObject::connect(&ThemeController::instance(), &ThemeController::changed, widget,
                     [widget, font = std::move(font)] { widget->setFont(font()); });
}

} // namespace tolvik
