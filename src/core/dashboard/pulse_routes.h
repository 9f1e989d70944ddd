#pragma once

#include <QString>

namespace tolvik {

// "/home/pulse", or "/home/pulse/<encoded post id>" for one post.
QString pulseRoute(const QString& postId = {});

// The pulse location for an old feed link: its "post" query value, if any.
QString pulseRouteForFeedLink(const QString& location);

} // namespace tolvik
