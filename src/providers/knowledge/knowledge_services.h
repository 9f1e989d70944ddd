#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class ContentInteractionService;
class KnowledgeContentService;
class KnowledgeStreamLookup;
class StateContainer;

// The account's knowledge clients, made on first use (the account of nobody's answer nothing from
// the backend, and its feed comes from the public sources).
ContentInteractionService& sessionContentInteractions(AccountSession& session);
KnowledgeContentService& sessionKnowledgeContent(AccountSession& session);
// The account's stream look-up of feed videos: its backend, then the video site's client.
KnowledgeStreamLookup& sessionKnowledgeStreams(AccountSession& session);

// What the screens of a window reach through its account at the time of the call; signed out each
// answers none (and records nothing).
// The stream of a feed video, asked of the account signed in when the call began.
[[nodiscard]] QCoro::Task<std::optional<QString>> windowKnowledgeStream(QPointer<StateContainer> window,
                                                                        QString videoId);
// The account's host of video thumbnails and of the free books' reader (an address).
std::optional<QString> windowKnowledgeVideoImageHost(StateContainer& window);
std::optional<QString> windowKnowledgeArchiveReader(StateContainer& window);
// Records a share of a feed item, in the background.
void recordWindowKnowledgeShare(StateContainer& window, const QString& contentId, const QString& typeName);

// Covers, article images and artwork of the feed: public pictures of the web.
std::function<QCoro::Task<QImage>(QString url, int decodeWidth)> knowledgeNetworkImages();

} // namespace tolvik
