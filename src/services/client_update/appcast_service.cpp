#include "services/client_update/appcast_service.h"

#include <QFile>
#include <QXmlStreamReader>

namespace tolvik {
namespace {

std::optional<QString> readAppcastAsset()
{
    QFile file(AppcastService::kAssetPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// The text and character data below the current element; leaves the reader on its end.
QString appcastInnerText(QXmlStreamReader& reader)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace

AppcastService::AppcastService(AssetLoader loader) : _loader(std::move(loader)) {}

AppcastService& AppcastService::instance()
{
    static AppcastService service(readAppcastAsset);
    return service;
}

QCoro::Task<std::optional<AppcastVersionInfo>> AppcastService::getLatestVersionInfo()
{
    if (_cached)
        co_return _cached;
    const std::optional<QString> xml = _loader ? _loader() : std::nullopt;
    if (!xml)
        co_return std::nullopt;
    std::optional<AppcastVersionInfo> info = parse(*xml);
    if (info)
        _cached = info;
    co_return info;
}

std::optional<AppcastVersionInfo> AppcastService::parse(const QString& xml)
{
    QXmlStreamReader reader(xml);
    // Down to the first channel, then to its first item.
    int channelDepth = -1;
    int depth = 0;
    bool inItem = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (channelDepth >= 0 && depth < channelDepth)
                return std::nullopt; // the first channel has no item
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (channelDepth < 0) {
            if (reader.name() == QLatin1String("channel"))
                channelDepth = depth;
            continue;
        }
        if (reader.name() == QLatin1String("item")) {
            inItem = true;
            break;
        }
    }
    if (!inItem || reader.hasError())
        return std::nullopt;

    std::optional<QString> version;
    std::optional<QString> build;
    std::optional<QString> description;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement)
            break; // the item's end
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Local names: the feed's own namespace prefix is ignored.
        const QString name = reader.name().toString();
        QString text = appcastInnerText(reader);
        if (name == QLatin1String("shortVersionString")) {
            version = text.trimmed();
        } else if (name == QLatin1String("version")) {
            build = text.trimmed();
        } else if (name == QLatin1String("description")) {
            text.remove(QStringLiteral("<![CDATA[")).remove(QStringLiteral("]]>"));
            description = text.trimmed();
        }
    }
    // Malformed XML anywhere gives none, as the whole document is parsed first.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError() || !version || !build)
        return std::nullopt;
    return AppcastVersionInfo{*version, *build, description.value_or(QStringLiteral("No description available"))};
}

} // namespace tolvik
