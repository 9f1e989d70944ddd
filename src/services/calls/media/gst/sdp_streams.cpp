#include "services/calls/media/gst/sdp_streams.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace tolvik {

namespace {

// The first space-separated word of `text`.
QStringView firstWord(QStringView text)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    return space < 0 ? text : text.first(space);
}

// The word after the first of `text`, up to the next space; empty when there is none.
QStringView secondWord(QStringView text)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space < 0)
        return {};
    return firstWord(text.sliced(space + 1));
}

struct Section
{
    QString mid;
    QString stream;
    QString track;
    bool hasMid = false;
};

void keep(std::map<QString, SdpMsid>& out, const Section& section)
{
    if (section.hasMid && !section.mid.isEmpty() && !section.stream.isEmpty())
        out.try_emplace(section.mid, SdpMsid{section.stream, section.track});
}

} // namespace

std::map<QString, QString> sdpStreamIdsByMid(const QString& sdp)
{
    std::map<QString, QString> out;
    for (const auto& [mid, msid] : sdpMsidsByMid(sdp))
        out.emplace(mid, msid.stream);
    return out;
}

std::map<QString, SdpMsid> sdpMsidsByMid(const QString& sdp)
{
    std::map<QString, SdpMsid> out;
    std::optional<Section> section; // none before the first m-line: session attributes name no stream
    for (QStringView line : QStringView(sdp).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("m="))) {
            if (section)
                keep(out, *section);
            section = Section{};
            continue;
        }
        if (!section || !line.startsWith(QLatin1String("a=")))
            continue;
        const QStringView attribute = line.sliced(2);
        const qsizetype colon = attribute.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QStringView key = attribute.first(colon);
        const QStringView value = attribute.sliced(colon + 1);
        if (key == QLatin1String("mid")) {
            if (!section->hasMid) {
                section->hasMid = true;
                section->mid = value.toString();
            }
        } else if (!section->stream.isEmpty()) {
            continue;
        } else if (key == QLatin1String("msid")) {
            section->stream = firstWord(value).toString();
            section->track = secondWord(value).toString();
        } else if (key == QLatin1String("ssrc")) {
            const qsizetype space = value.indexOf(QLatin1Char(' '));
            if (space < 0)
                continue;
            const QStringView rest = value.sliced(space + 1);
            if (rest.startsWith(QLatin1String("msid:"))) {
                section->stream = firstWord(rest.sliced(5)).toString();
                section->track = secondWord(rest.sliced(5)).toString();
            }
        }
    }
    if (section)
        keep(out, *section);
    return out;
}

} // namespace tolvik
