#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Light Markdown in message text, cut into a flat list of blocks of styled
// runs for the message bubble: no rich text, so what people wrote is always
// drawn as plain characters in a style.

enum class MessageBlockKind { paragraph, heading, bulletList, orderedList, blockquote };

// One stretch of text in one style.
struct MessageRun
{
    QString text; // may hold line feeds from hard breaks
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool code = false;
    std::optional<QString> link; // the target as written, whatever its scheme

    MessageRun withText(const QString& newText) const;
    bool sameStyleAs(const MessageRun& other) const;
    // Whether the bubble may open the link: a web or mail address (isSafeUrl)
    // or a link to an item of the app. "javascript:", "file:" and the like never.
    bool isOpenableLink() const;
    // "MessageRun(a\nb, bold link=https://x.y)", for diagnostics.
    QString toString() const;

    bool operator==(const MessageRun&) const = default;
};

struct MessageBlock
{
    MessageBlockKind kind = MessageBlockKind::paragraph;
    QList<MessageRun> runs;        // never empty
    std::optional<int> level;      // 1 to 6, headings only
    std::optional<QString> marker; // "▌ " quoted paragraphs, "• " bullet items, "3. " ordered items
    int depth = 0;                 // nesting of list items, 0 at top level

    bool operator==(const MessageBlock&) const = default;
};

// CommonMark with the GitHub extensions (strike-through, autolinks, tables).
// An empty text gives no blocks; a text with nothing to show (a lone rule,
// only spaces) gives one plain paragraph of the whole text.
QList<MessageBlock> parseMessageFormatting(const QString& text);

// True when the text has blocks other than paragraphs or any bold, italic,
// struck or code run; links alone do not count. Texts without any Markdown
// character are answered without parsing.
bool hasMessageFormatting(const QString& text);
// The blocks of a text hasMessageFormatting says is formatted, else none: a caller that goes on
// to the blocks parses the text once, not twice.
std::optional<QList<MessageBlock>> formattedMessageBlocks(const QString& text);

} // namespace tolvik
