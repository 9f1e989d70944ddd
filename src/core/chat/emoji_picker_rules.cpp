#include "core/chat/emoji_picker_rules.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace tolvik {

namespace {

constexpr char32_t kEmojiToneFirst = 0x1F3FB;
constexpr char32_t kEmojiVariationSelector = 0xFE0F;

char32_t emojiRulesFirstCodePoint(const QString& emoji)
{
    if (emoji.isEmpty())
        return 0;
    if (emoji.size() > 1 && emoji.at(0).isHighSurrogate() && emoji.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(emoji.at(0), emoji.at(1));
    return emoji.at(0).unicode();
}

} // namespace

QString emojiSearchName(const QString& emoji)
{
    const char32_t cp = emojiRulesFirstCodePoint(emoji);
    if (cp == 0)
        return {};
    std::array<char, 256> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(UChar32(cp), U_UNICODE_CHAR_NAME, buffer.data(), int32_t(buffer.size()), &status);
    if (U_FAILURE(status) || length <= 0)
        return {};
    return QString::fromLatin1(buffer.data(), length).toLower();
}

QStringList searchEmojis(const QStringList& emojis, const QString& query)
{
    const QStringList words = query.trimmed().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return emojis;
    QStringList found;
    for (const QString& emoji : emojis) {
        const QString name = emojiSearchName(emoji);
        bool all = !name.isEmpty();
        for (const QString& word : words) {
            if (!name.contains(word)) {
                all = false;
                break;
            }
        }
        if (all)
            found.append(emoji);
    }
    return found;
}

bool emojiTakesSkinTone(const QString& emoji)
{
    const char32_t cp = emojiRulesFirstCodePoint(emoji);
    return cp != 0 && u_hasBinaryProperty(UChar32(cp), UCHAR_EMOJI_MODIFIER_BASE);
}

QString emojiWithSkinTone(const QString& emoji, int tone)
{
    if (tone <= 0 || tone >= kEmojiSkinToneCount || !emojiTakesSkinTone(emoji))
        return emoji;
    const char32_t first = emojiRulesFirstCodePoint(emoji);
    qsizetype rest = first > 0xFFFF ? 2 : 1;
    if (rest < emoji.size() && emoji.at(rest).unicode() == kEmojiVariationSelector)
        ++rest;
    const char32_t modifier = kEmojiToneFirst + char32_t(tone - 1);
    return emoji.left(first > 0xFFFF ? 2 : 1) + QString::fromUcs4(&modifier, 1) + emoji.mid(rest);
}

QStringList recordRecentEmoji(QStringList recents, const QString& emoji, int cap)
{
    if (emoji.isEmpty())
        return recents;
    recents.removeAll(emoji);
    recents.prepend(emoji);
    while (recents.size() > std::max(0, cap))
        recents.removeLast();
    return recents;
}

} // namespace tolvik
