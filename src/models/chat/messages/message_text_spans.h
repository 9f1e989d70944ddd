#pragma once

#include "core/links/internal_links.h"
#include "models/chat/agents/event_note_run.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class MessageMention;

// How one stretch of message text looks; the painter turns it into colours
// and fonts from the theme.
enum class MessageSpanKind {
    plain,           // the text colour
    gap,             // between paragraphs and blocks: one paragraph gap
    listGap,         // in Markdown, before or after a list: the list gap
    lineBreak,       // between two list items
    marker,          // bullet, number or quote bar, the text colour at 70 %
    mentionChip,     // "@name": primary on a primary tint, weight 500
    entityChip,      // "📌 title": primary, weight 700, underlined
    webLink,         // raw address, bare domain, e-mail: primary, underlined, weight 500
    markdownWebLink, // "[label](https://...)": like webLink
    itemLink,        // task and document links: the text colour, underlined, weight 500
    lockIcon,        // the lock before a locked item's label
    lockedLabel,     // a locked item's label, weight 700
    personName,      // a name in an event note: primary
};

// What a tap on a span does.
enum class MessageTapKind {
    none,
    contactSheet,  // value: the person's id
    mentionTap,    // value: the label (a name without an id)
    openTask,      // value: the task id (decoded)
    openDocument,  // value: the document id (decoded)
    webLink,       // value: the address; inside the app first, else outside (strictly parsed)
    markdownWebLink, // value: the address; inside the app first, else outside (leniently parsed)
    email,         // value: the address
    bareDomain,    // value: the domain as written
    askAccess,     // value: the id; resourceType "task" or "document"
    agentLink,     // value: the link; inside the app first, else outside only http and https
};

struct MessageSpanTap
{
    MessageTapKind kind = MessageTapKind::none;
    QString value;
    QString resourceType;
    bool operator==(const MessageSpanTap&) const = default;
};

// One styled stretch of a message's text. Never rich text: `text` is drawn
// as the characters it holds.
struct MessageSpan
{
    QString text;
    MessageSpanKind kind = MessageSpanKind::plain;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool underline = false;
    bool code = false;
    // Headings draw larger (1.32, 1.18, 1.08).
    double fontScale = 1.0;
    MessageSpanTap tap;
    // The key of the span's tap (its anchor), e.g. "url:https://a.b"; empty without a tap.
    QString key;
    // A task or document whose card shows on hover and long press.
    std::optional<InternalLinkTarget> preview;
    // Read by screen readers instead of the text, e.g. "Plan, locked".
    QString semanticsLabel;
    // The jumped-to row highlights its addresses for copying.
    bool copyHighlight = false;

    bool hasTap() const { return tap.kind != MessageTapKind::none; }
    bool operator==(const MessageSpan&) const = default;
};

using MessageSpans = QList<MessageSpan>;

// Who a text may name and what the viewer may open, for one build.
struct MessageTextContext
{
    // Display names of the room's people, in order, with their ids.
    QList<QPair<QString, QString>> participants; // (name, id)
    QString currentUserName = QStringLiteral("Me");
    // The mention entries of the message, offsets into its whole content.
    QList<MessageMention> mentions;
    // The name shown for a person or agent token (id, kind, label); absent: the label.
    std::function<QString(const QString& id, const QString& kind, const QString& label)> tokenName;
    // An event note and its text cut into runs by the chat core (the runs
    // that name a person become chips).
    bool isEventNote = false;
    QList<EventNoteRun> eventNoteRuns;
    // True while the viewer is known to be refused that task or document.
    std::function<bool(const InternalLinkTarget&)> isLocked;
    // The row is the target of a jump and holds an address.
    bool highlightLinksForCopy = false;
};

// The inline link finders of message text.
const QRegularExpression& inlineLinkRegex();     // "[label](target)"
const QRegularExpression& messageUrlRegex();     // "https://..." up to white space
const QRegularExpression& messageAtWordRegex();  // "@word"

// The task or document an in-app link points at; nothing for other links.
std::optional<InternalLinkTarget> mentionTarget(const QString& link);

// The spans of one message text: formatted, token, link or plain path.
MessageSpans messageContentSpans(const QString& text, const MessageTextContext& context);
// The spans of one paragraph without light formatting. `contentOffset` is where
// the paragraph starts in the message content (for its mention entries); none
// when unknown, and then the entries are not used.
MessageSpans unformattedMessageSpans(const QString& text, const MessageTextContext& context,
                                     std::optional<qsizetype> contentOffset);
// An event note's text: each named person tappable, the rest plain.
MessageSpans eventNoteSpans(const QList<EventNoteRun>& runs);
// The locked form of a task or document reference: a lock and the bold label.
MessageSpans lockedMentionSpans(const InternalLinkTarget& target, const QString& label);
// The text the spans show (the lock counts as one character).
QString messageSpansText(const MessageSpans& spans);

// The first stretch of some spans: at most `maxChars` characters and `maxLines`
// lines (a gap, a list line break or a line feed ends a line), for a collapsed
// text that must not build what it does not show. The cut falls between two
// graphemes of a plain span; a span that taps (a mention, a link, a chip) is
// kept whole, and is cut only when it alone is longer than `maxChars` (it
// still taps through to its whole target then). `cut`: something was left off.
struct MessageSpansHead
{
    MessageSpans spans;
    bool cut = false;
};
MessageSpansHead messageSpansHead(const MessageSpans& spans, qsizetype maxChars, int maxLines);

// The spans of a long text's leading part, for a head of up to `headChars`
// characters: equal, up to there, to the whole text's spans. The text is cut
// past `headChars` at a blank line, or for text without formatting at a space;
// none when no such cut is near (then only the whole text's spans will do).
std::optional<MessageSpans> messageContentLeadSpans(const QString& text, const MessageTextContext& context,
                                                    qsizetype headChars);
// The same for a Markdown body, from its prose (tokens rewritten here, as
// `renderTokensForMarkdown` does): cut only at a blank line.
std::optional<MessageSpans> markdownBodyLeadSpans(
    const QString& prose, const MessageTextContext& context, qsizetype headChars,
    const std::function<QString(const QString& id, const QString& kind, const QString& label)>& tokenName = {});

// Markdown bodies of agent and system messages.
// Mention tokens rewritten for Markdown: tasks and documents as links,
// people, agents and paragraphs as "@name".
QString renderTokensForMarkdown(const QString& text,
                                const std::function<QString(const QString& id, const QString& kind,
                                                            const QString& label)>& tokenName = {});
// The spans of a Markdown body: no tokens, links by their target, raw HTML as text.
MessageSpans markdownBodySpans(const QString& source, const MessageTextContext& context);

// Prose longer than this collapses behind "view more".
inline constexpr qsizetype kMarkdownCollapseChars = 700;
inline constexpr int kMarkdownCollapsedHeight = 220;
// Plain text longer than this collapses to ten lines.
inline constexpr qsizetype kLongTextChars = 500;
inline constexpr int kCollapsedTextLines = 10;

} // namespace tolvik
