#include "services/link_preview/link_preview.h"

#include <gumbo.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

constexpr int kLinkPageTitleLimit = 80;
// What the parser gets of a page: the fetch refuses larger pages anyway.
constexpr qsizetype kLinkPageParseBytes = 1024 * 1024;
// The page is cut where it would nest deeper; every tag a preview reads sits near the top.
constexpr int kLinkPageDepthLimit = 256;
// The walk never goes deeper than this, whatever tree the parser built.
constexpr int kLinkPageWalkDepthLimit = 1024;
// The parser's live memory (a 1 MiB page of ordinary markup takes about 30 MB) and
// its time (about 150 ms). Past either the page is dropped for the fallback:
// misnested markup can make the parser clone elements without end.
constexpr size_t kLinkPageMemoryLimit = size_t{48} * 1024 * 1024;
constexpr std::chrono::milliseconds kLinkPageTimeLimit{300};
// Longer texts are cut: an unclosed title makes the rest of the page its text.
constexpr qsizetype kLinkPageTextLimit = 1000;

QString linkPageAttribute(const GumboElement& element, const char* name)
{
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute ? QString::fromUtf8(attribute->value).trimmed() : QString();
}

const GumboNode* linkPageChild(const GumboElement& element, unsigned i)
{
    return static_cast<const GumboNode*>(element.children.data[i]);
}

// The text under a node, in document order, walked without recursion.
QString linkPageText(const GumboNode* top)
{
    QString text;
    std::vector<std::pair<const GumboNode*, int>> pending{{top, 0}};
    while (!pending.empty() && text.size() < kLinkPageTextLimit) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            text += QString::fromUtf8(node->v.text.text).left(kLinkPageTextLimit);
        } else if (node->type == GUMBO_NODE_ELEMENT && depth < kLinkPageWalkDepthLimit) {
            const GumboElement& element = node->v.element;
            for (unsigned i = element.children.length; i > 0; --i)
                pending.emplace_back(linkPageChild(element, i - 1), depth + 1);
        }
    }
    return text;
}

struct LinkPageTags
{
    QString title;
    QHash<QString, QString> meta; // first value of each property or name, lower-case keys
    QString icon;
};

void linkPageCollectElement(const GumboNode* node, LinkPageTags& tags)
{
    const GumboElement& element = node->v.element;
    if (element.tag == GUMBO_TAG_TITLE && tags.title.isEmpty()) {
        tags.title = linkPageText(node).left(kLinkPageTextLimit).simplified();
    } else if (element.tag == GUMBO_TAG_META) {
        QString key = linkPageAttribute(element, "property");
        if (key.isEmpty())
            key = linkPageAttribute(element, "name");
        key = key.toLower();
        const QString content = linkPageAttribute(element, "content");
        if (!key.isEmpty() && !content.isEmpty() && !tags.meta.contains(key))
            tags.meta.insert(key, content);
    } else if (element.tag == GUMBO_TAG_LINK && tags.icon.isEmpty()) {
        const QStringList rel = linkPageAttribute(element, "rel").toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (rel.contains(QLatin1String("icon")))
            tags.icon = linkPageAttribute(element, "href");
    }
}

// Every element in document order down to the walk's depth limit, without recursion;
// what scripts and styles hold is not read.
void linkPageCollect(const GumboNode* root, LinkPageTags& tags)
{
    std::vector<std::pair<const GumboNode*, int>> pending{{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT)
            continue;
        linkPageCollectElement(node, tags);
        const GumboElement& element = node->v.element;
        if (element.tag == GUMBO_TAG_SCRIPT || element.tag == GUMBO_TAG_STYLE || depth >= kLinkPageWalkDepthLimit)
            continue;
        for (unsigned i = element.children.length; i > 0; --i)
            pending.emplace_back(linkPageChild(element, i - 1), depth + 1);
    }
}

bool linkPageIsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool linkPageIsNameChar(char c)
{
    return linkPageIsLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

bool linkPageNameIs(QByteArrayView name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (name.compare(QByteArrayView(candidate), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Where the page is cut so that no element nests deeper than the depth limit. Start
// tags are counted against end tags; void and self-closed elements, comments and the
// text of script, style, title and the like do not count. Tags the parser closes on
// its own (p, li) count as open, so the cut errs early.
qsizetype linkPageShallowLength(QByteArrayView html)
{
    const qsizetype size = html.size();
    int depth = 0;
    // Inside svg and math, script, style and title hold markup, not raw text.
    int foreign = 0;
    qsizetype at = 0;
    while (at < size) {
        at = html.indexOf('<', at);
        if (at < 0 || at + 1 >= size)
            return size;
        const char next = html[at + 1];
        if (next == '!' || next == '?') {
            const bool comment = html.sliced(at).startsWith("<!--");
            const qsizetype end = comment ? html.indexOf("-->", at + 4) : html.indexOf('>', at + 2);
            if (end < 0)
                return size;
            at = end + (comment ? 3 : 1);
            continue;
        }
        const bool closing = next == '/';
        const qsizetype nameStart = at + (closing ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < size && linkPageIsNameChar(html[nameEnd]))
            ++nameEnd;
        if (nameEnd == nameStart || !linkPageIsLetter(html[nameStart])) {
            ++at;
            continue;
        }
        // The tag's end: a quote opens a value only right after "=".
        qsizetype end = nameEnd;
        char quote = 0;
        char previous = 0;
        for (; end < size; ++end) {
            const char c = html[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if ((c == '"' || c == '\'') && previous == '=') {
                quote = c;
            } else if (c == '>') {
                break;
            }
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
                previous = c;
        }
        if (end >= size)
            return size;
        const QByteArrayView name = html.sliced(nameStart, nameEnd - nameStart);
        if (closing) {
            depth = std::max(0, depth - 1);
            if (linkPageNameIs(name, {"svg", "math"}))
                foreign = std::max(0, foreign - 1);
            at = end + 1;
            continue;
        }
        if (linkPageNameIs(name, {"plaintext"}))
            return size;
        if (linkPageNameIs(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                                  "source", "track", "wbr", "keygen"})
            || html[end - 1] == '/') {
            at = end + 1;
            continue;
        }
        if (++depth > kLinkPageDepthLimit)
            return at;
        at = end + 1;
        if (linkPageNameIs(name, {"svg", "math"}))
            ++foreign;
        if (foreign == 0 && linkPageNameIs(name, {"script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes",
                                  "noscript"})) {
            // Raw text up to its own end tag, which the loop then counts.
            QByteArray endTag = "</" + name.toByteArray().toLower();
            qsizetype close = at;
            while ((close = html.indexOf('<', close)) >= 0
                   && html.sliced(close).first(std::min(endTag.size(), size - close)).compare(endTag, Qt::CaseInsensitive) != 0)
                ++close;
            if (close < 0)
                return size;
            at = close;
        }
    }
    return size;
}

// The parser's memory: every block is listed, so a parse given up half way is freed
// whole, and a finished tree is freed without the parser's own recursive walk.
struct alignas(std::max_align_t) LinkPageBlock
{
    LinkPageBlock* previous;
    LinkPageBlock* next;
    size_t size;
};

struct LinkPageArena
{
    LinkPageBlock* blocks = nullptr;
    size_t live = 0;
    unsigned allocations = 0;
    std::chrono::steady_clock::time_point deadline;
    std::jmp_buf giveUp;

    LinkPageArena() = default;
    LinkPageArena(const LinkPageArena&) = delete;
    LinkPageArena& operator=(const LinkPageArena&) = delete;
    ~LinkPageArena()
    {
        while (blocks) {
            LinkPageBlock* next = blocks->next;
            std::free(blocks);
            blocks = next;
        }
    }
};

// Called by the parser; leaves it through giveUp when the page takes too much. No
// local here or in linkPageParse has a destructor, so the jump skips none.
void* linkPageAllocate(void* userdata, size_t size)
{
    auto* arena = static_cast<LinkPageArena*>(userdata);
    if (size > kLinkPageMemoryLimit || arena->live + sizeof(LinkPageBlock) + size > kLinkPageMemoryLimit
        || ((++arena->allocations & 255U) == 0 && std::chrono::steady_clock::now() > arena->deadline))
        std::longjmp(arena->giveUp, 1);
    auto* block = static_cast<LinkPageBlock*>(std::malloc(sizeof(LinkPageBlock) + size));
    if (!block)
        std::longjmp(arena->giveUp, 1);
    block->previous = nullptr;
    block->next = arena->blocks;
    block->size = size;
    if (arena->blocks)
        arena->blocks->previous = block;
    arena->blocks = block;
    arena->live += sizeof(LinkPageBlock) + size;
    return block + 1;
}

void linkPageDeallocate(void* userdata, void* pointer)
{
    if (!pointer)
        return;
    auto* arena = static_cast<LinkPageArena*>(userdata);
    LinkPageBlock* block = static_cast<LinkPageBlock*>(pointer) - 1;
    if (block->previous)
        block->previous->next = block->next;
    else
        arena->blocks = block->next;
    if (block->next)
        block->next->previous = block->previous;
    arena->live -= sizeof(LinkPageBlock) + block->size;
    std::free(block);
}

// Null when the page took more memory or time than a preview may.
GumboOutput* linkPageParse(LinkPageArena& arena, const GumboOptions& options, const char* data, size_t size)
{
    if (setjmp(arena.giveUp) != 0)
        return nullptr;
    return gumbo_parse_with_options(&options, data, size);
}

QString linkPageFirst(const LinkPageTags& tags, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QString value = tags.meta.value(QString::fromLatin1(key)).left(kLinkPageTextLimit).simplified();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// Only web addresses are kept: a page must not point the app at a file or another scheme.
QString linkPageAddress(const QUrl& pageUrl, const QString& reference)
{
    if (reference.isEmpty())
        return {};
    const QUrl resolved = pageUrl.resolved(QUrl(reference));
    const QString scheme = resolved.scheme().toLower();
    if (!resolved.isValid() || resolved.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return resolved.toString(QUrl::FullyEncoded);
}

} // namespace

LinkPreview fallbackLinkPreview(const QUrl& url)
{
    LinkPreview preview;
    const QString path = url.path();
    QString title = path.isEmpty() || path == QLatin1String("/") ? url.host() : path;
    if (title.size() > kLinkPageTitleLimit)
        title = title.left(kLinkPageTitleLimit - 1) + QChar(0x2026);
    preview.title = title;
    preview.siteName = linkPreviewHost(url);
    if (!url.host().isEmpty())
        preview.faviconUrl = url.scheme() + QStringLiteral("://") + url.authority() + QStringLiteral("/favicon.ico");
    return preview;
}

LinkPreview readLinkPreviewPage(const QByteArray& html, const QUrl& pageUrl)
{
    const QByteArrayView page = QByteArrayView(html).first(std::min(html.size(), kLinkPageParseBytes));
    const qsizetype length = linkPageShallowLength(page);
    LinkPageTags tags;
    {
        LinkPageArena arena;
        arena.deadline = std::chrono::steady_clock::now() + kLinkPageTimeLimit;
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &linkPageAllocate;
        options.deallocator = &linkPageDeallocate;
        options.userdata = &arena;
        // Errors are never read; each one keeps a copy of the open elements.
        options.max_errors = 0;
        if (const GumboOutput* output = linkPageParse(arena, options, page.data(), static_cast<size_t>(length)))
            linkPageCollect(output->root, tags);
        // The arena frees the tree.
    }

    const LinkPreview fallback = fallbackLinkPreview(pageUrl);
    LinkPreview preview;
    preview.title = linkPageFirst(tags, {"og:title", "twitter:title"});
    if (preview.title.isEmpty())
        preview.title = tags.title.isEmpty() ? fallback.title : tags.title;
    preview.description = linkPageFirst(tags, {"og:description", "twitter:description", "description"});
    preview.imageUrl = linkPageAddress(pageUrl, linkPageFirst(tags, {"og:image", "og:image:url", "twitter:image"}));
    preview.siteName = linkPageFirst(tags, {"og:site_name", "application-name"});
    if (preview.siteName.isEmpty())
        preview.siteName = fallback.siteName;
    preview.faviconUrl = linkPageAddress(pageUrl, tags.icon);
    if (preview.faviconUrl.isEmpty())
        preview.faviconUrl = fallback.faviconUrl;
    return preview;
}

} // namespace tolvik
