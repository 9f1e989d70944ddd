#include "models/linked_work/code_point_limit_formatter.h"

namespace tolvik {

qsizetype codePointCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString cutToCodePoints(const QString& text, qsizetype limit)
{
    if (limit <= 0)
        return QString();
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (count == limit)
            return text.left(i);
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return text;
}

TextEditValue CodePointLimitFormatter::formatEditUpdate(const TextEditValue&, const TextEditValue& newValue) const
{
    const QString cut = cutToCodePoints(newValue.text, _limit);
    if (cut.size() == newValue.text.size())
        return newValue;
    return TextEditValue{cut, cut.size()};
}

} // namespace tolvik
