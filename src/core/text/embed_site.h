#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The outcome of checking one site entry: exactly one of the two is set.
struct EmbedSiteResult
{
    std::optional<QString> error; // one sentence saying what is wrong
    std::optional<QString> site;  // the canonical site
    bool operator==(const EmbedSiteResult&) const = default;
};

// Checks a site where an embedded assistant may be placed and writes it one
// canonical way: lower-case scheme ("https", or "http" for localhost and
// 127.0.0.1 only), "://", an optional "*." wildcard, the lower-case host, and
// ":port" only when it is not the scheme's default. Never throws.
EmbedSiteResult normalizeEmbedSite(const QString& entry);

// The settings field's check of a new entry: as normalizeEmbedSite, but a site
// whose canonical form is already in `listed` is refused with
// "That site is already listed".
EmbedSiteResult checkNewEmbedSite(const QString& entry, const QStringList& listed);

} // namespace tolvik
