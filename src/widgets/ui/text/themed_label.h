#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

#include <functional>

namespace tolvik {

// Plain text (never rich text) whose font and colour are read from the theme
// again on every theme change.
class ThemedLabel : public QLabel
{
    Q_OBJECT

public:
    ThemedLabel(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                QWidget* parent = nullptr);

    void setColorSource(std::function<QColor()> color);
    QColor textColor() const;

private:
    void restyle();

    std::function<QFont()> _font;
    std::function<QColor()> _color;
};

// Gives `widget` the font `font` makes, now and again on every theme change (the user's
// text size among them), for a label or control that is not a ThemedLabel.
void followThemeFont(QWidget* widget, std::function<QFont()> font);

} // namespace tolvik
