#include "core/theme/theme_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <QResource>

namespace tolvik {
namespace {

// A bundled font is registered over the bytes the program already holds: by
// file name Qt would copy each font onto the heap, and again for every face it
// opens (about 4 MB for the first window).
int themeFontsAdd(const QString& path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data())
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
    return QFontDatabase::addApplicationFont(path);
}

QStringList themeFontsLoad()
{
    QStringList families;
    const QDir dir(QStringLiteral(":/fonts"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        const int id = themeFontsAdd(dir.filePath(name));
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
