#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QString>

#include <functional>

namespace tolvik {

class AccountSession;
class ContentInteractionService;
class KnowledgeContentService;
class KnowledgeStreamLookup;

// The account's knowledge clients, made on first use (the account of nobody's answer nothing from
// the backend, and its feed comes from the public sources).
ContentInteractionService& sessionContentInteractions(AccountSession& session);
KnowledgeContentService& sessionKnowledgeContent(AccountSession& session);
// The account's stream look-up of feed videos: its backend, then the video site's client.
KnowledgeStreamLookup& sessionKnowledgeStreams(AccountSession& session);

// Covers, article images and artwork of the feed: public pictures of the web.
std::function<QCoro::Task<QImage>(QString url, int decodeWidth)> knowledgeNetworkImages();

} // namespace tolvik
