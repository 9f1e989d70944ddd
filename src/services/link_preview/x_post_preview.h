#pragma once

#include "services/link_preview/link_preview.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolvik {

// A link to a post or a profile of the X service.
struct XLink
{
    enum class Kind { post, profile };
    Kind kind = Kind::post;
    QString handle;
    QString postId; // posts only
};
// None for any other address (other hosts, the service's own pages).
std::optional<XLink> parseXLink(const QUrl& url);

// A profile link's preview: "@" + handle on an X card.
LinkPreview xProfilePreview(const QString& handle);

// Reads the public post endpoint's answer; none when it holds no post.
std::optional<LinkPreview> readXPost(const QByteArray& json);

// The token the public post endpoint asks for with a post id.
QString xPostToken(const QString& postId);

} // namespace tolvik
