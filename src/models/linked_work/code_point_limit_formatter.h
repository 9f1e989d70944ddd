#pragma once

#include <QString>

namespace tolvik {

// Counts and limits by Unicode code points, the way the backend counts, so an
// emoji is one and a cut never leaves half a surrogate pair.
qsizetype codePointCount(const QString& text);
// The first `limit` code points of `text` (unchanged when it has no more).
QString cutToCodePoints(const QString& text, qsizetype limit);

// What a text field shows: its text and the caret (a UTF-16 index).
struct TextEditValue
{
    QString text;
    qsizetype cursor = 0;

    bool operator==(const TextEditValue&) const = default;
};

// Keeps a field's text to `limit` code points: an edit that fits passes as it
// is; one that does not is cut, with the caret at the end of the cut text.
class CodePointLimitFormatter
{
public:
    explicit CodePointLimitFormatter(qsizetype limit) : _limit(limit) {}

    qsizetype limit() const { return _limit; }
    TextEditValue formatEditUpdate(const TextEditValue& oldValue, const TextEditValue& newValue) const;

private:
    qsizetype _limit;
};

} // namespace tolvik
