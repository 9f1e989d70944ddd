#include "core/formatting/message_formatting.h"

#include "core/links/internal_links.h"
#include "core/text/inline_links.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tolvik {
namespace {

// The parsed text as a tree of elements named by their HTML tag, and text nodes.
struct MessageFormatNode
{
    bool isText = false;
    QString text; // text nodes
    QString tag;  // elements: "p", "h2", "ul", "li", "a", "pre", "table", ...
    std::optional<QString> href;
    QString alt;
    std::optional<int> start;
    std::vector<MessageFormatNode> children;
};

MessageFormatNode formatTextNode(const QString& text)
{
    MessageFormatNode node;
    node.isText = true;
    node.text = text;
    return node;
}

MessageFormatNode formatElement(const QString& tag)
{
    MessageFormatNode node;
    node.tag = tag;
    return node;
}

QString formatLiteral(cmark_node* node)
{
    const char* literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

// The concatenated text of the text nodes below.
QString formatWholeText(const MessageFormatNode& node)
{
    if (node.isText)
        return node.text;
    QString out;
    for (const MessageFormatNode& child : node.children)
        out += formatWholeText(child);
    return out;
}

MessageFormatNode formatBuild(cmark_node* node);

// Tight list items carry their text without a paragraph around it, as in HTML.
void formatAppendChildren(cmark_node* parent, std::vector<MessageFormatNode>& out, bool flattenParagraphs)
{
    if (!flattenParagraphs) {
        // A long list holds thousands of items: placed once, not moved at every growth.
        std::size_t count = out.size();
        for (cmark_node* child = cmark_node_first_child(parent); child; child = cmark_node_next(child))
            ++count;
        out.reserve(count);
    }
    for (cmark_node* child = cmark_node_first_child(parent); child; child = cmark_node_next(child)) {
        if (flattenParagraphs && cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH)
            formatAppendChildren(child, out, false);
        else
            out.push_back(formatBuild(child));
    }
}

MessageFormatNode formatBuild(cmark_node* node)
{
    MessageFormatNode element;
    bool flattenParagraphs = false;
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
        // Raw HTML stays text: shown as written, never interpreted.
        return formatTextNode(formatLiteral(node));
    case CMARK_NODE_HTML_BLOCK: {
        // Without the line ending the parser keeps after the block's last line.
        QString html = formatLiteral(node);
        while (html.endsWith(QLatin1Char('\n')))
            html.chop(1);
        return formatTextNode(html);
    }
    case CMARK_NODE_SOFTBREAK: return formatTextNode(QStringLiteral("\n"));
    case CMARK_NODE_LINEBREAK: return formatElement(QStringLiteral("br"));
    case CMARK_NODE_CODE: {
        MessageFormatNode code = formatElement(QStringLiteral("code"));
        code.children.push_back(formatTextNode(formatLiteral(node)));
        return code;
    }
    case CMARK_NODE_CODE_BLOCK: {
        MessageFormatNode code = formatElement(QStringLiteral("code"));
        code.children.push_back(formatTextNode(formatLiteral(node)));
        MessageFormatNode pre = formatElement(QStringLiteral("pre"));
        pre.children.push_back(std::move(code));
        return pre;
    }
    case CMARK_NODE_THEMATIC_BREAK: return formatElement(QStringLiteral("hr"));
    case CMARK_NODE_DOCUMENT: element.tag = QStringLiteral("body"); break;
    case CMARK_NODE_PARAGRAPH: element.tag = QStringLiteral("p"); break;
    case CMARK_NODE_HEADING:
        element.tag = QStringLiteral("h") + QString::number(cmark_node_get_heading_level(node));
        break;
    case CMARK_NODE_BLOCK_QUOTE: element.tag = QStringLiteral("blockquote"); break;
    case CMARK_NODE_LIST:
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
            element.tag = QStringLiteral("ol");
            element.start = cmark_node_get_list_start(node);
        } else {
            element.tag = QStringLiteral("ul");
        }
        break;
    case CMARK_NODE_ITEM: {
        element.tag = QStringLiteral("li");
        cmark_node* list = cmark_node_parent(node);
        flattenParagraphs = list && cmark_node_get_list_tight(list);
        break;
    }
    case CMARK_NODE_EMPH: element.tag = QStringLiteral("em"); break;
    case CMARK_NODE_STRONG: element.tag = QStringLiteral("strong"); break;
    case CMARK_NODE_LINK: {
        element.tag = QStringLiteral("a");
        const char* url = cmark_node_get_url(node);
        if (url)
            element.href = QString::fromUtf8(url);
        break;
    }
    case CMARK_NODE_IMAGE:
        element.tag = QStringLiteral("img");
        break;
    default: {
        // Extension nodes ("strikethrough", "table", "table_row", "table_cell") and anything newer.
        const QString type = QString::fromUtf8(cmark_node_get_type_string(node));
        element.tag = type == QLatin1String("strikethrough") ? QStringLiteral("del") : type;
        break;
    }
    }
    formatAppendChildren(node, element.children, flattenParagraphs);
    if (element.tag == QLatin1String("img")) {
        element.alt = formatWholeText(element);
        element.children.clear();
    }
    return element;
}

struct MessageFormatParserFree
{
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};

struct MessageFormatNodeFree
{
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

// The element tree of the text, or none when the parser fails.
std::optional<MessageFormatNode> formatParse(const QString& text)
{
    // The parser switches shared character tables while it works: one parse at a time.
    static std::mutex parseMutex;
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    const std::lock_guard lock(parseMutex);

    std::unique_ptr<cmark_parser, MessageFormatParserFree> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    if (!parser)
        return std::nullopt;
    for (const char* name : {"strikethrough", "autolink", "table"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    const QByteArray utf8 = text.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, MessageFormatNodeFree> document(cmark_parser_finish(parser.get()));
    if (!document)
        return std::nullopt;
    return formatBuild(document.get());
}

// Runs of one piece of inline content: empty ones dropped, neighbours of one style joined.
QList<MessageRun> formatMergeRuns(QList<MessageRun> runs)
{
    QList<MessageRun> merged;
    merged.reserve(runs.size());
    for (MessageRun& run : runs) {
        if (run.text.isEmpty())
            continue;
        if (!merged.isEmpty() && merged.last().sameStyleAs(run))
            merged.last().text += run.text;
        else
            merged.append(std::move(run));
    }
    return merged;
}

void formatWalkInline(const MessageFormatNode& node, const MessageRun& style, QList<MessageRun>& out)
{
    if (node.isText) {
        out.append(style.withText(node.text));
        return;
    }
    MessageRun inner = style;
    const QString& tag = node.tag;
    if (tag == QLatin1String("strong")) {
        inner.bold = true;
    } else if (tag == QLatin1String("em")) {
        inner.italic = true;
    } else if (tag == QLatin1String("del")) {
        inner.strike = true;
    } else if (tag == QLatin1String("code")) {
        inner.code = true;
        out.append(inner.withText(formatWholeText(node)));
        return;
    } else if (tag == QLatin1String("a")) {
        // An autolink shows its own target: no link run for it.
        if (node.href && *node.href != formatWholeText(node))
            inner.link = node.href;
    } else if (tag == QLatin1String("br")) {
        out.append(style.withText(QStringLiteral("\n")));
        return;
    } else if (tag == QLatin1String("img")) {
        if (!node.alt.isEmpty())
            out.append(style.withText(node.alt));
        return;
    }
    for (const MessageFormatNode& child : node.children)
        formatWalkInline(child, inner, out);
}

QList<MessageRun> formatInlineRuns(const std::vector<const MessageFormatNode*>& nodes)
{
    QList<MessageRun> runs;
    for (const MessageFormatNode* node : nodes)
        formatWalkInline(*node, MessageRun{}, runs);
    return formatMergeRuns(std::move(runs));
}

std::vector<const MessageFormatNode*> formatChildPointers(const MessageFormatNode& node)
{
    std::vector<const MessageFormatNode*> out;
    for (const MessageFormatNode& child : node.children)
        out.push_back(&child);
    return out;
}

void formatAddInlineBlock(MessageBlockKind kind, const MessageFormatNode& node, int depth, QList<MessageBlock>& out,
                          std::optional<int> level = std::nullopt)
{
    QList<MessageRun> runs = formatInlineRuns(formatChildPointers(node));
    if (runs.isEmpty())
        return;
    MessageBlock block;
    block.kind = kind;
    block.runs = std::move(runs);
    block.level = level;
    block.depth = depth;
    out.append(std::move(block));
}

void formatCollect(const MessageFormatNode& node, int depth, QList<MessageBlock>& out);

bool formatIsBlockTag(const QString& tag)
{
    static const QStringList blockTags = {
        QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("blockquote"), QStringLiteral("pre"),
        QStringLiteral("p"),  QStringLiteral("h1"), QStringLiteral("h2"),         QStringLiteral("h3"),
        QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
    };
    return blockTags.contains(tag);
}

void formatCollectList(const MessageFormatNode& list, int depth, QList<MessageBlock>& out)
{
    const bool ordered = list.tag == QLatin1String("ol");
    int number = list.start.value_or(1);
    for (const MessageFormatNode& item : list.children) {
        if (item.isText || item.tag != QLatin1String("li"))
            continue;
        std::vector<const MessageFormatNode*> inlineContent;
        std::vector<const MessageFormatNode*> nested;
        for (const MessageFormatNode& child : item.children) {
            if (child.isText || !formatIsBlockTag(child.tag)) {
                inlineContent.push_back(&child);
            } else if (child.tag == QLatin1String("p") && inlineContent.empty() && nested.empty()) {
                for (const MessageFormatNode& grandChild : child.children)
                    inlineContent.push_back(&grandChild);
            } else {
                nested.push_back(&child);
            }
        }
        QList<MessageRun> runs = formatInlineRuns(inlineContent);
        if (!runs.isEmpty() || nested.empty()) {
            MessageBlock block;
            block.kind = ordered ? MessageBlockKind::orderedList : MessageBlockKind::bulletList;
            block.runs = runs.isEmpty() ? QList<MessageRun>{MessageRun{}} : std::move(runs);
            block.marker = ordered ? QString::number(number) + QStringLiteral(". ") : QStringLiteral("• ");
            block.depth = depth;
            out.append(std::move(block));
        }
        for (const MessageFormatNode* child : nested)
            formatCollect(*child, depth + 1, out);
        if (ordered)
            ++number;
    }
}

void formatCollect(const MessageFormatNode& node, int depth, QList<MessageBlock>& out)
{
    if (node.isText) {
        if (!node.text.trimmed().isEmpty())
            out.append(MessageBlock{MessageBlockKind::paragraph, {MessageRun{node.text}}, std::nullopt, std::nullopt,
                                    depth});
        return;
    }
    const QString& tag = node.tag;
    static const QRegularExpression headingTag(QStringLiteral("^h([1-6])$"));
    if (tag == QLatin1String("p")) {
        formatAddInlineBlock(MessageBlockKind::paragraph, node, depth, out);
    } else if (const QRegularExpressionMatch heading = headingTag.match(tag); heading.hasMatch()) {
        formatAddInlineBlock(MessageBlockKind::heading, node, depth, out, heading.captured(1).toInt());
    } else if (tag == QLatin1String("ul") || tag == QLatin1String("ol")) {
        formatCollectList(node, depth, out);
    } else if (tag == QLatin1String("blockquote")) {
        const qsizetype first = out.size();
        for (const MessageFormatNode& child : node.children)
            formatCollect(child, depth, out);
        for (qsizetype i = first; i < out.size(); ++i) {
            if (out[i].kind == MessageBlockKind::paragraph) {
                out[i].kind = MessageBlockKind::blockquote;
                out[i].marker = QStringLiteral("▌ ");
            }
        }
    } else if (tag == QLatin1String("pre")) {
        QString code = formatWholeText(node);
        qsizetype end = code.size();
        while (end > 0 && code.at(end - 1).isSpace())
            --end;
        code.truncate(end);
        MessageRun run;
        run.text = code;
        run.code = true;
        out.append(MessageBlock{MessageBlockKind::paragraph, {run}, std::nullopt, std::nullopt, depth});
    } else if (tag == QLatin1String("hr")) {
        return;
    } else {
        formatAddInlineBlock(MessageBlockKind::paragraph, node, depth, out);
    }
}

QList<MessageBlock> formatWholeTextBlock(const QString& text)
{
    return {MessageBlock{MessageBlockKind::paragraph, {MessageRun{text}}, std::nullopt, std::nullopt, 0}};
}

} // namespace

MessageRun MessageRun::withText(const QString& newText) const
{
    MessageRun run = *this;
    run.text = newText;
    return run;
}

bool MessageRun::sameStyleAs(const MessageRun& other) const
{
    return bold == other.bold && italic == other.italic && strike == other.strike && code == other.code
           && link == other.link;
}

bool MessageRun::isOpenableLink() const
{
    if (!link)
        return false;
    if (isSafeUrl(*link))
        return true;
    // In-app links only under the app's own schemes and item references;
    // the item-path rules alone would take "file:///app/tasks/1" too.
    const QString scheme = QUrl(*link, QUrl::TolerantMode).scheme().toLower();
    static const QStringList inAppSchemes = {QStringLiteral("tolvik"), QStringLiteral("brisko"), QStringLiteral("task"),
                                             QStringLiteral("doc"), QStringLiteral("document")};
    return inAppSchemes.contains(scheme) && parseInternalLink(*link).has_value();
}

QString MessageRun::toString() const
{
    QStringList styles;
    if (bold)
        styles << QStringLiteral("bold");
    if (italic)
        styles << QStringLiteral("italic");
    if (strike)
        styles << QStringLiteral("strike");
    if (code)
        styles << QStringLiteral("code");
    if (link)
        styles << QStringLiteral("link=") + *link;
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    const QString suffix = styles.isEmpty() ? QString() : QStringLiteral(", ") + styles.join(QLatin1Char(' '));
    return QStringLiteral("MessageRun(") + shown + suffix + QLatin1Char(')');
}

QList<MessageBlock> parseMessageFormatting(const QString& text)
{
    if (text.isEmpty())
        return {};
    const std::optional<MessageFormatNode> document = formatParse(text);
    if (!document)
        return formatWholeTextBlock(text);
    QList<MessageBlock> blocks;
    for (const MessageFormatNode& node : document->children)
        formatCollect(node, 0, blocks);
    if (blocks.isEmpty())
        return formatWholeTextBlock(text);
    return blocks;
}

namespace {

// One line whose only Markdown characters are "#" or ">" past its start ("issue #12",
// "a -> b"): a heading or quote needs them first, a table or a setext heading a
// second line, and an indented code or HTML block a leading space, tab or "<".
bool formattingPlainLine(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first.isSpace() || first == u'#' || first == u'>' || first == u'<' || first == u'-' || first == u'+'
        || first.isDigit())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'*' || u == u'_' || u == u'~' || u == u'`' || u == u'<' || u == 0x2028
            || u == 0x2029)
            return false;
    }
    return true;
}

// Whether the text may hold formatting: one of *_~`#>=< anywhere, or a line led
// by a space or tab (indented code), by "-" or "+", or by a number and "." or ")".
// Only a shortcut for the parser, so anything doubtful answers yes. One pass over
// the characters, as long texts need.
bool formattingHint(QStringView text)
{
    const qsizetype size = text.size();
    const char16_t* chars = text.utf16();
    bool lineStart = true;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i];
        // Most characters are letters, digits or spaces past a line's start: one test passes them.
        if (!lineStart && c > u'~')
            continue;
        if (c == u'*' || c == u'_' || c == u'~' || c == u'`' || c == u'#' || c == u'>' || c == u'=' || c == u'<')
            return true;
        if (c == u'\n') {
            lineStart = true;
            continue;
        }
        if (!lineStart)
            continue;
        lineStart = false;
        if (c == u' ' || c == u'\t' || c == u'-' || c == u'+')
            return true;
        if (c >= u'0' && c <= u'9') {
            qsizetype after = i + 1;
            while (after < size && chars[after] >= u'0' && chars[after] <= u'9')
                ++after;
            if (after < size && (chars[after] == u'.' || chars[after] == u')'))
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<QList<MessageBlock>> formattedMessageBlocks(const QString& text)
{
    if (!formattingHint(text))
        return std::nullopt;
    if (formattingPlainLine(text))
        return std::nullopt;
    QList<MessageBlock> blocks = parseMessageFormatting(text);
    for (const MessageBlock& block : std::as_const(blocks)) {
        if (block.kind != MessageBlockKind::paragraph)
            return blocks;
        for (const MessageRun& run : block.runs) {
            if (run.bold || run.italic || run.strike || run.code)
                return blocks;
        }
    }
    return std::nullopt;
}

bool hasMessageFormatting(const QString& text)
{
    return formattedMessageBlocks(text).has_value();
}

} // namespace tolvik
