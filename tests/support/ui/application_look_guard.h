#pragma once

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QString>

namespace tolvik::test {

// Puts back the application's font, palette and style sheet as the test found them: a
// theme applier (or a started Application) sets all three process-wide, and a later test
// that measures text with a default QFont would otherwise see the theme's font.
class ApplicationLookGuard
{
public:
    ApplicationLookGuard() : _font(QApplication::font()), _palette(QApplication::palette()), _sheet(qApp->styleSheet())
    {
    }
    ~ApplicationLookGuard()
    {
        // Re-setting an identical sheet still repolishes every widget.
        if (qApp->styleSheet() != _sheet)
            qApp->setStyleSheet(_sheet);
        QApplication::setPalette(_palette);
        QApplication::setFont(_font);
    }
    ApplicationLookGuard(const ApplicationLookGuard&) = delete;
    ApplicationLookGuard& operator=(const ApplicationLookGuard&) = delete;

private:
    QFont _font;
    QPalette _palette;
    QString _sheet;
};

} // namespace tolvik::test
