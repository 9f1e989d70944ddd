#pragma once

#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"

#include <QColor>
#include <QString>

#include <cmath>

namespace tolvik::test {

// Makes a pack current for one test and puts the previous one back.
class CurrentThemePack
{
public:
    explicit CurrentThemePack(const QString& id)
    {
        ThemePackRegistry& registry = ThemePackRegistry::instance();
        registry.registerBuiltIns();
        _previous = registry.current().id();
        registry.setCurrent(id);
    }
    ~CurrentThemePack() { ThemePackRegistry::instance().setCurrent(_previous); }
    CurrentThemePack(const CurrentThemePack&) = delete;
    CurrentThemePack& operator=(const CurrentThemePack&) = delete;

private:
    QString _previous;
};

// Whether a colour is the given RGB at the given alpha (within 8-bit rounding).
inline bool isRgbAt(const QColor& color, QRgb rgb, double alpha)
{
    const QColor c = color.toRgb();
    return c.red() == qRed(rgb) && c.green() == qGreen(rgb) && c.blue() == qBlue(rgb)
        && std::abs(c.alphaF() - alpha) < 0.003;
}

inline QString argbText(const QColor& color)
{
    return QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace tolvik::test
