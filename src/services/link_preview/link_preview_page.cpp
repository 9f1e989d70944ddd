#include "services/link_preview/link_preview.h"

#include <gumbo.h>

#include <QByteArray>
#include <QHash>

namespace tolvik {

namespace {

constexpr int kLinkPageTitleLimit = 80;

QString linkPageAttribute(const GumboElement& element, const char* name)
{
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute ? QString::fromUtf8(attribute->value).trimmed() : QString();
}

QString linkPageText(const GumboNode* node)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)
        return QString::fromUtf8(node->v.text.text);
    if (node->type != GUMBO_NODE_ELEMENT)
        return {};
    QString text;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        text += linkPageText(static_cast<const GumboNode*>(children.data[i]));
    return text;
}

struct LinkPageTags
{
    QString title;
    QHash<QString, QString> meta; // first value of each property or name, lower-case keys
    QString icon;
};

void linkPageCollect(const GumboNode* node, LinkPageTags& tags)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    const GumboElement& element = node->v.element;
    if (element.tag == GUMBO_TAG_TITLE && tags.title.isEmpty()) {
        tags.title = linkPageText(node).simplified();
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
    } else if (element.tag == GUMBO_TAG_SCRIPT || element.tag == GUMBO_TAG_STYLE) {
        return;
    }
    for (unsigned i = 0; i < element.children.length; ++i)
        linkPageCollect(static_cast<const GumboNode*>(element.children.data[i]), tags);
}

QString linkPageFirst(const LinkPageTags& tags, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QString value = tags.meta.value(QString::fromLatin1(key)).simplified();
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

QString linkPreviewHost(const QUrl& url)
{
    QString host = url.host();
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        host.remove(0, 4);
    return host;
}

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
    LinkPageTags tags;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(),
                                                   static_cast<size_t>(html.size()));
    linkPageCollect(output->root, tags);
    gumbo_destroy_output(&kGumboDefaultOptions, output);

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
