#include "core/text/emoji_runs.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace tolvik {

namespace {

// Symbols below the emoji planes that show as emoji without U+FE0F.
constexpr std::array<std::pair<char32_t, char32_t>, 37> kEmojiPresentationBmp{{
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297},
    {0x3299, 0x3299},
}};

bool emojiRunsIsPresentationBmp(char32_t c)
{
    return std::any_of(kEmojiPresentationBmp.begin(), kEmojiPresentationBmp.end(),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

bool emojiRunsIsPictograph(char32_t c)
{
    if (c >= 0x1F1E6 && c <= 0x1F1FF) // regional indicators: flags
        return true;
    if (c == 0x1F004 || c == 0x1F0CF || c == 0x1F18E || (c >= 0x1F191 && c <= 0x1F19A))
        return true;
    if (c >= 0x1F201 && c <= 0x1F251)
        return c == 0x1F201 || c == 0x1F21A || c == 0x1F22F || (c >= 0x1F232 && c <= 0x1F236) ||
               (c >= 0x1F238 && c <= 0x1F23A) || c == 0x1F250 || c == 0x1F251;
    return c >= 0x1F300 && c <= 0x1FAFF;
}

// Nothing in the text can be an emoji: no surrogate, no symbol block, no selector.
bool emojiRunsPlainOnly(QStringView text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (ch.isSurrogate() || (u >= 0x2300 && u <= 0x2BFF) || u == 0xFE0F || u == 0x20E3 || u == 0x3030 ||
            u == 0x303D || u == 0x3297 || u == 0x3299)
            return false;
    }
    return true;
}

} // namespace

bool isEmojiGrapheme(QStringView grapheme)
{
    if (grapheme.isEmpty())
        return false;
    for (const QChar ch : grapheme) {
        if (ch.unicode() == 0xFE0F || ch.unicode() == 0x20E3)
            return true;
    }
    const char32_t first = grapheme.size() > 1 && grapheme[0].isHighSurrogate() && grapheme[1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(grapheme[0], grapheme[1])
                               : char32_t(grapheme[0].unicode());
    return emojiRunsIsPictograph(first) || emojiRunsIsPresentationBmp(first);
}

QList<EmojiRun> emojiRuns(QStringView text)
{
    QList<EmojiRun> runs;
    if (text.isEmpty())
        return runs;
    if (emojiRunsPlainOnly(text)) {
        runs.append({0, text.size(), false});
        return runs;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype start = 0;
    qsizetype textStart = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        if (isEmojiGrapheme(text.sliced(start, end - start))) {
            if (start > textStart)
                runs.append({textStart, start - textStart, false});
            runs.append({start, end - start, true});
            textStart = end;
        }
        start = end;
    }
    if (textStart < text.size())
        runs.append({textStart, text.size() - textStart, false});
    return runs;
}

} // namespace tolvik
