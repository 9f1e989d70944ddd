#pragma once

#include "widgets/knowledge/knowledge_media_player.h"
#include "widgets/knowledge/knowledge_picture.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// What the feed's cards load through: pictures, players and video streams. Each may be empty:
// pictures then show their placeholders, and players cannot start.
struct KnowledgeCardMedia
{
    KnowledgeImageLoader images;
    KnowledgeMediaPlayers players;
    std::function<QCoro::Task<std::optional<QString>>(QString videoId)> streamFor;
    QString videoImageHost = QStringLiteral("https://i.ytimg.com");
};

} // namespace tolvik
