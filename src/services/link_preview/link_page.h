#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <initializer_list>
#include <memory>
#include <optional>

namespace tolvik {

// A web page parsed for its preview. Pages come from anyone, so the parse is
// bounded: at most 1 MiB is read, the page is cut where it nests deeper than
// 256 elements, and a page whose parse takes more than 48 MB or 300 ms reads
// as empty. No script runs. Lookups answer the first element of a selector
// only: `meta[property=v]`, `meta[name=v]`, `link[rel=v]` (the whole value),
// a tag, or a class; the index they use is built by the first lookup.
class LinkPage
{
public:
    explicit LinkPage(QByteArrayView html);
    ~LinkPage();
    LinkPage(LinkPage&&) noexcept;
    LinkPage& operator=(LinkPage&&) noexcept;

    // False when the page took more than a preview may: every lookup then finds nothing.
    bool isParsed() const;

    enum class MetaKey { property, name };
    // The `content` of the first meta element whose key attribute equals value;
    // none when there is no such element, "" when it has no content.
    std::optional<QString> metaContent(MetaKey key, const QString& value) const;
    // The `href` of the first link element whose `rel` is exactly value.
    std::optional<QString> linkHref(const QString& rel) const;
    // The text of the first element with this tag name (lower case: "title", "p").
    std::optional<QString> firstTagText(const QString& tag) const;
    // The text and an attribute of the first element carrying the class.
    std::optional<QString> firstClassText(const QString& className) const;
    std::optional<QString> firstClassAttribute(const QString& className, const char* attribute) const;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

// The first present and non-empty content, trimmed, of meta[property=name] then
// meta[name=name], for each name in order.
std::optional<QString> extractMetaTag(const LinkPage& page, std::initializer_list<const char*> names);
// The trimmed text of the first title element; none when there is none.
std::optional<QString> extractTitleTag(const LinkPage& page);
// The page's icon: apple-touch-icon, icon, then "shortcut icon", resolved
// against the page; else the site's "/favicon.ico"; none for an unreadable address.
std::optional<QString> extractFavicon(const LinkPage& page, const QUrl& pageUrl);
// An href as the page means it: absolute as is, "//" takes the page's scheme,
// "/" its scheme and host (not its port), others the usual relative rules.
QString resolveUrl(const QString& href, const QUrl& pageUrl);
// The host without its first "www."; "link" when the address does not parse.
QString extractDomainName(const QString& link);

} // namespace tolvik
