#include "core/theme/theme_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>

namespace tolvik {
namespace {

QStringList themeFontsLoad()
{
    QStringList families;
    const QDir dir(QStringLiteral(":/fonts"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
        if (id < 0)
            continue;
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families.append(family);
        }
    }
    return families;
}

} // namespace

QStringList ThemeFonts::ensureLoaded()
{
    if (!QGuiApplication::instance())
        return {};
    static const QStringList families = themeFontsLoad();
    return families;
}

bool ThemeFonts::isAvailable(const QString& family)
{
    ensureLoaded();
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QString ThemeFonts::iconFamily()
{
    return QStringLiteral("lucide");
}

bool ThemeFonts::hasIconGlyph(char32_t codePoint)
{
    if (!isAvailable(iconFamily()))
        return false;
    QFont font(iconFamily());
    font.setPixelSize(16);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.familyName().compare(iconFamily(), Qt::CaseInsensitive) != 0)
        return false;
    return raw.supportsCharacter(static_cast<uint>(codePoint));
}

} // namespace tolvik
