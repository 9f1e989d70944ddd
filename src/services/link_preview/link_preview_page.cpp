#include "services/link_preview/link_page.h"
#include "services/link_preview/link_preview.h"

#include "core/text/link_recognition.h"

#include <gumbo.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <array>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

// What the parser gets of a page: the fetch refuses larger pages anyway.
constexpr qsizetype kLinkPageParseBytes = 1024 * 1024;
// The page is cut where it would nest deeper; every tag a preview reads sits near the top.
constexpr int kLinkPageDepthLimit = 256;
// The walk never goes deeper than this, whatever tree the parser built.
constexpr int kLinkPageWalkDepthLimit = 1024;
// The parser's live memory (a 1 MiB page of ordinary markup takes about 30 MB) and
// its time (about 150 ms on an idle machine, several times that on a busy one).
// Past either the page is dropped for the fallback: misnested markup can make the
// parser clone elements without end. The parse runs on the CPU pool.
constexpr size_t kLinkPageMemoryLimit = size_t{48} * 1024 * 1024;
constexpr std::chrono::milliseconds kLinkPageTimeLimit{1000};
// Longer texts are cut: an unclosed title makes the rest of the page its text.
constexpr qsizetype kLinkPageTextLimit = 1000;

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

// Only web addresses are kept: a page must not point the app at a file or another scheme.
QString linkPageWebAddress(const QString& address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url.toString(QUrl::FullyEncoded);
}

// The index keeps the first element of each key.
template<typename Key>
void linkPageKeepFirst(QHash<Key, const GumboNode*>& map, const Key& key, const GumboNode* node)
{
    if (!map.contains(key))
        map.insert(key, node);
}

QStringView linkPageTrimmed(QStringView text)
{
    return text.trimmed();
}

} // namespace

struct LinkPage::Impl
{
    LinkPageArena arena;
    const GumboOutput* output = nullptr;

    struct Index
    {
        QHash<QString, const GumboNode*> metaProperty;
        QHash<QString, const GumboNode*> metaName;
        QHash<QString, const GumboNode*> linkRel;
        std::array<const GumboNode*, GUMBO_TAG_LAST + 1> tags{};
    };
    mutable std::optional<Index> index;
    mutable std::optional<QHash<QString, const GumboNode*>> classes;

    // Every element in document order down to the walk's depth limit, without recursion.
    template<typename Visit>
    void walk(Visit visit) const
    {
        if (!output)
            return;
        std::vector<std::pair<const GumboNode*, int>> pending{{output->root, 0}};
        pending.reserve(256);
        while (!pending.empty()) {
            const auto [node, depth] = pending.back();
            pending.pop_back();
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
                continue;
            visit(node);
            const GumboElement& element = node->v.element;
            if (depth >= kLinkPageWalkDepthLimit)
                continue;
            // Only elements are visited: text is read from its element when asked.
            void** children = element.children.data;
            for (unsigned i = element.children.length; i > 0; --i) {
                const auto* child = static_cast<const GumboNode*>(children[i - 1]);
                if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
                    pending.emplace_back(child, depth + 1);
            }
        }
    }

    const Index& heads() const
    {
        if (index)
            return *index;
        Index built;
        walk([&built](const GumboNode* node) {
            const GumboElement& element = node->v.element;
            if (element.tag <= GUMBO_TAG_LAST && !built.tags[element.tag])
                built.tags[element.tag] = node;
            if (element.tag == GUMBO_TAG_META) {
                if (const GumboAttribute* a = gumbo_get_attribute(&element.attributes, "property"))
                    linkPageKeepFirst(built.metaProperty, QString::fromUtf8(a->value), node);
                if (const GumboAttribute* a = gumbo_get_attribute(&element.attributes, "name"))
                    linkPageKeepFirst(built.metaName, QString::fromUtf8(a->value), node);
            } else if (element.tag == GUMBO_TAG_LINK) {
                if (const GumboAttribute* a = gumbo_get_attribute(&element.attributes, "rel"))
                    linkPageKeepFirst(built.linkRel, QString::fromUtf8(a->value), node);
            }
        });
        index = std::move(built);
        return *index;
    }

    const QHash<QString, const GumboNode*>& classIndex() const
    {
        if (classes)
            return *classes;
        QHash<QString, const GumboNode*> built;
        walk([&built](const GumboNode* node) {
            const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, "class");
            if (!a)
                return;
            const QString value = QString::fromUtf8(a->value);
            for (const QStringView name : QStringView(value).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString token = name.trimmed().toString();
                if (!token.isEmpty())
                    linkPageKeepFirst(built, token, node);
            }
        });
        classes = std::move(built);
        return *classes;
    }
};

namespace {

template<typename Key>
const GumboNode* linkPageFirstOf(const QHash<Key, const GumboNode*>& map, const Key& key)
{
    return map.value(key, nullptr);
}

std::optional<QString> linkPageAttributeOf(const GumboNode* node, const char* name)
{
    if (!node)
        return std::nullopt;
    const GumboAttribute* attribute = gumbo_get_attribute(&node->v.element.attributes, name);
    return attribute ? std::optional<QString>(QString::fromUtf8(attribute->value)) : std::nullopt;
}

} // namespace

LinkPage::LinkPage(QByteArrayView html) : _impl(std::make_unique<Impl>())
{
    const QByteArrayView page = html.first(std::min(html.size(), kLinkPageParseBytes));
    const qsizetype length = linkPageShallowLength(page);
    _impl->arena.deadline = std::chrono::steady_clock::now() + kLinkPageTimeLimit;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &linkPageAllocate;
    options.deallocator = &linkPageDeallocate;
    options.userdata = &_impl->arena;
    // Errors are never read; each one keeps a copy of the open elements.
    options.max_errors = 0;
    _impl->output = linkPageParse(_impl->arena, options, page.data(), static_cast<size_t>(length));
}

// The arena frees the tree.
LinkPage::~LinkPage() = default;
LinkPage::LinkPage(LinkPage&&) noexcept = default;
LinkPage& LinkPage::operator=(LinkPage&&) noexcept = default;

bool LinkPage::isParsed() const
{
    return _impl && _impl->output;
}

std::optional<QString> LinkPage::metaContent(MetaKey key, const QString& value) const
{
    if (!isParsed())
        return std::nullopt;
    const Impl::Index& index = _impl->heads();
    const GumboNode* node = linkPageFirstOf(key == MetaKey::property ? index.metaProperty : index.metaName, value);
    if (!node)
        return std::nullopt;
    return linkPageAttributeOf(node, "content").value_or(QString()).left(kLinkPageTextLimit);
}

std::optional<QString> LinkPage::linkHref(const QString& rel) const
{
    if (!isParsed())
        return std::nullopt;
    const GumboNode* node = linkPageFirstOf(_impl->heads().linkRel, rel);
    if (!node)
        return std::nullopt;
    return linkPageAttributeOf(node, "href").value_or(QString());
}

std::optional<QString> LinkPage::firstTagText(const QString& tag) const
{
    if (!isParsed())
        return std::nullopt;
    const GumboTag wanted = gumbo_tag_enum(tag.toUtf8().constData());
    if (wanted == GUMBO_TAG_UNKNOWN)
        return std::nullopt;
    const GumboNode* node = _impl->heads().tags[wanted];
    if (!node)
        return std::nullopt;
    return linkPageText(node).left(kLinkPageTextLimit);
}

std::optional<QString> LinkPage::firstClassText(const QString& className) const
{
    if (!isParsed())
        return std::nullopt;
    const GumboNode* node = linkPageFirstOf(_impl->classIndex(), className);
    if (!node)
        return std::nullopt;
    return linkPageText(node).left(kLinkPageTextLimit);
}

std::optional<QString> LinkPage::firstClassAttribute(const QString& className, const char* attribute) const
{
    if (!isParsed())
        return std::nullopt;
    return linkPageAttributeOf(linkPageFirstOf(_impl->classIndex(), className), attribute);
}

std::optional<QString> extractMetaTag(const LinkPage& page, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QString key = QString::fromUtf8(name);
        for (const LinkPage::MetaKey by : {LinkPage::MetaKey::property, LinkPage::MetaKey::name}) {
            const std::optional<QString> content = page.metaContent(by, key);
            if (content && !linkPageTrimmed(*content).isEmpty())
                return content->trimmed();
        }
    }
    return std::nullopt;
}

std::optional<QString> extractTitleTag(const LinkPage& page)
{
    const std::optional<QString> text = page.firstTagText(QStringLiteral("title"));
    if (!text)
        return std::nullopt;
    // Titles are often broken over lines in the markup; a card shows one line.
    return text->simplified();
}

QString resolveUrl(const QString& href, const QUrl& pageUrl)
{
    if (href.startsWith(QLatin1String("http://")) || href.startsWith(QLatin1String("https://")))
        return href;
    if (!pageUrl.isValid() || pageUrl.scheme().isEmpty())
        return href;
    if (href.startsWith(QLatin1String("//")))
        return pageUrl.scheme() + QLatin1Char(':') + href;
    if (href.startsWith(QLatin1Char('/')))
        return pageUrl.scheme() + QStringLiteral("://") + pageUrl.host() + href;
    return pageUrl.resolved(QUrl(href)).toString();
}

std::optional<QString> extractFavicon(const LinkPage& page, const QUrl& pageUrl)
{
    for (const char* rel : {"apple-touch-icon", "icon", "shortcut icon"}) {
        const std::optional<QString> href = page.linkHref(QString::fromLatin1(rel));
        if (href && !href->trimmed().isEmpty())
            return resolveUrl(href->trimmed(), pageUrl);
    }
    if (!pageUrl.isValid() || pageUrl.host().isEmpty())
        return std::nullopt;
    return pageUrl.scheme() + QStringLiteral("://") + pageUrl.host() + QStringLiteral("/favicon.ico");
}

QString extractDomainName(const QString& link)
{
    const QUrl url(link);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("link");
    QString host = url.host();
    const qsizetype www = host.indexOf(QLatin1String("www."));
    if (www >= 0)
        host.remove(www, 4);
    return host;
}

LinkPreview fallbackLinkPreview(const QString& link)
{
    LinkPreview preview;
    preview.title = titleFromUrl(link);
    const QUrl url(link);
    if (url.isValid() && !url.host().isEmpty()) {
        preview.siteName = linkPreviewHost(url);
        preview.faviconUrl = url.scheme() + QStringLiteral("://") + url.host() + QStringLiteral("/favicon.ico");
    }
    return preview;
}

LinkPreview readLinkPreviewPage(const QByteArray& html, const QString& link)
{
    const LinkPage page(html);
    const QUrl pageUrl(link);
    LinkPreview preview;
    std::optional<QString> title = extractMetaTag(page, {"og:title", "twitter:title", "title"});
    if (!title)
        title = extractTitleTag(page);
    preview.title = title && !title->isEmpty() ? *title : titleFromUrl(link);
    preview.description = extractMetaTag(page, {"og:description", "twitter:description", "description"}).value_or(QString());
    // Resolved as a browser would and kept only when it is a web address: the card loads it.
    if (const std::optional<QString> image = extractMetaTag(page, {"og:image", "twitter:image", "og:image:url"}))
        preview.imageUrl = linkPageWebAddress(pageUrl.resolved(QUrl(*image)).toString());
    preview.siteName = extractMetaTag(page, {"og:site_name", "application-name"}).value_or(extractDomainName(link));
    preview.faviconUrl = linkPageWebAddress(extractFavicon(page, pageUrl).value_or(QString()));
    // An icon the app may not load (a script, a file) gives way to the site's own.
    if (preview.faviconUrl.isEmpty())
        preview.faviconUrl = fallbackLinkPreview(link).faviconUrl;
    return preview;
}

} // namespace tolvik
