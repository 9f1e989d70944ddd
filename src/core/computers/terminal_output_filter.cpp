#include "core/computers/terminal_output_filter.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>

namespace tolvik {

namespace {

constexpr QChar kEsc(0x1b);
constexpr QChar kBel(0x07);

const QString& passthroughIntroducer()
{
    static const QString introducer = QString(kEsc) + QStringLiteral("Ptmux;");
    return introducer;
}

const QRegularExpression& unwrappedPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\x1b(?:\\](?:52|1337);|P[\\d;]*q)"));
    return pattern;
}

const QRegularExpression& queryAnswerPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:\\x1b\\[\\??[\\d;]*[Rn]|\\x1b\\[[?>][\\d;]*c|\\x1b\\[\\?[\\d;]*\\$y|\\x1bP[^\\x1b]*\\x1b\\\\"
        "|\\x1b\\][^\\x07\\x1b]*(?:\\x07|\\x1b\\\\))+$"));
    return pattern;
}

} // namespace

QString TerminalOutputFilter::operator()(const QString& chunk)
{
    const QString text = _pending + chunk;
    _pending.clear();
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    const QString& introducer = passthroughIntroducer();
    while (true) {
        const qsizetype escAt = text.indexOf(kEsc, pos);
        if (escAt < 0) {
            out += QStringView(text).mid(pos);
            return out;
        }
        out += QStringView(text).mid(pos, escAt - pos);
        const QStringView rest = QStringView(text).mid(escAt);
        if (rest.size() < introducer.size() && introducer.startsWith(rest)) {
            _pending = rest.toString();
            return out;
        }
        if (rest.size() >= 2 && rest[1] == u'[') {
            qsizetype final = -1;
            for (qsizetype k = 2; k < rest.size(); ++k) {
                const char16_t c = rest[k].unicode();
                if (c >= 64 && c <= 126) {
                    final = k;
                    break;
                }
            }
            if (final < 0) {
                if (rest.size() > kCsiHoldLimit)
                    out += rest;
                else
                    _pending = rest.toString();
                return out;
            }
            const bool privateSgr = rest.size() > 2 && QStringView(u"<=>?").contains(rest[2]) && rest[final] == u'm';
            if (!privateSgr)
                out += rest.first(final + 1);
            pos = escAt + final + 1;
            continue;
        }
        if (rest.startsWith(introducer)) {
            qsizetype end = -1;
            for (qsizetype k = introducer.size(); k + 1 < rest.size(); ++k) {
                if (rest[k] != kEsc)
                    continue;
                if (rest[k + 1] == kEsc) {
                    ++k;
                } else if (rest[k + 1] == u'\\') {
                    end = k;
                    break;
                }
            }
            if (end < 0) {
                if (rest.size() > kPassthroughHoldLimit)
                    out += rest;
                else
                    _pending = rest.toString();
                return out;
            }
            QString inner = rest.mid(introducer.size(), end - introducer.size()).toString();
            inner.replace(QString(2, kEsc), QString(kEsc));
            const bool closed = inner.endsWith(QString(kEsc) + u'\\')
                || (inner.startsWith(QString(kEsc) + u']') && inner.endsWith(kBel));
            if (closed && unwrappedPattern().match(inner).hasMatch())
                out += inner;
            pos = escAt + end + 2;
            continue;
        }
        out += kEsc;
        pos = escAt + 1;
    }
}

bool isQueryAnswer(const QString& text)
{
    return !text.isEmpty() && queryAnswerPattern().match(text).hasMatch();
}

std::optional<QString> osc52CopyText(const QString& code, const QStringList& args)
{
    if (code != QLatin1String("52") || args.size() < 2)
        return std::nullopt;
    const QString& data = args[1];
    if (data.isEmpty() || data == QLatin1String("?"))
        return std::nullopt;
    // Either alphabet is accepted: normalize the URL-safe one to the standard one.
    QByteArray base64 = data.toLatin1();
    base64.replace('-', '+').replace('_', '/');
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    return QString(utf8(*decoded));
}

} // namespace tolvik
