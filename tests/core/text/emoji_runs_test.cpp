#include "core/text/emoji_runs.h"

#include <gtest/gtest.h>

#include <QString>

namespace tolvik {
namespace {

struct EmojiRunsCase
{
    const char* text;
    QList<QString> emoji; // the emoji runs' text, in order
    int textRuns;
};

QList<QString> emojiRunsTextOf(const QString& text, int* textRuns)
{
    QList<QString> out;
    *textRuns = 0;
    qsizetype next = 0;
    for (const EmojiRun& run : emojiRuns(text)) {
        EXPECT_EQ(run.start, next) << "runs cover the text in order";
        next = run.start + run.length;
        if (run.emoji)
            out.append(text.mid(run.start, run.length));
        else
            ++*textRuns;
    }
    EXPECT_EQ(next, text.size());
    return out;
}

TEST(EmojiRuns, CutsWholeEmojiGraphemesOutOfTheirText)
{
    const EmojiRunsCase cases[] = {
        {"plain words", {}, 1},
        {"", {}, 0},
        {"Nice \U0001F389\U0001F389 work", {"\U0001F389", "\U0001F389"}, 2},
        // Skin tone, family joiners and flags stay one emoji each.
        {"\U0001F44D\U0001F3FD ok", {"\U0001F44D\U0001F3FD"}, 1},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", {"\U0001F468\u200D\U0001F469\u200D\U0001F467"}, 0},
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", {"\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7"}, 0},
        // Symbols show as emoji by default, or when asked with U+FE0F, or as keycaps.
        {"\u2705 done", {"\u2705"}, 1},
        {"\u2764\uFE0F you", {"\u2764\uFE0F"}, 1},
        {"1\uFE0F\u20E3 first", {"1\uFE0F\u20E3"}, 1},
        // Text-style symbols and letters outside the emoji planes stay text.
        {"\u2764 \u00A9 \u2192 \u00E9\u0301 \u4E2D", {}, 1},
    };
    for (const EmojiRunsCase& c : cases) {
        int textRuns = 0;
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(emojiRunsTextOf(text, &textRuns), c.emoji) << c.text;
        EXPECT_EQ(textRuns, c.textRuns) << c.text;
    }
}

} // namespace
} // namespace tolvik
