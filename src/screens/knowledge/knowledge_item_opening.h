#pragma once

#include "models/knowledge/knowledge_item.h"
#include "widgets/knowledge/knowledge_card_media.h"

#include <QString>

class QWidget;

namespace tolvik {

class PanelRoute;
class StateContainer;
class UntrustedWebEngine;

// What the feed needs to open an item a card asked for.
struct KnowledgeOpening
{
    UntrustedWebEngine* engine = nullptr; // none: the viewer's plain fallback
    KnowledgeImageLoader images;
    QString archiveHost = QStringLiteral("archive.org"); // the host of free books' reader
};

// A card's open: a book in the book sheet, anything else in the in-app viewer; nothing for an
// item without a link.
PanelRoute* openKnowledgeItem(QWidget* context, const KnowledgeItem& item, const KnowledgeOpening& opening);

// The window's account behind the cards: network pictures, the app's players and the account's
// stream look-up (read at each start, so a later account's is used).
KnowledgeCardMedia knowledgeCardMediaOf(StateContainer& state);
// The window's web engine, pictures and the configured archive host.
KnowledgeOpening knowledgeOpeningOf(StateContainer& state);

} // namespace tolvik
