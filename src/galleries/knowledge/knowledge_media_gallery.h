#pragma once

#include "widgets/knowledge/knowledge_card_media.h"

#include <QWidget>

#include <memory>

namespace tolvik {

// Pictures painted from their address and players that open at once on a painted frame, so
// the feed's media show the same in every capture and need no network.
KnowledgeCardMedia knowledgeGalleryMedia();

// "Content viewer (knowledge)": the viewer over a web link (the plain fallback without the web
// engine) beside one whose link is no web address, on its error view.
class KnowledgeViewerGallery final : public QWidget
{
public:
    explicit KnowledgeViewerGallery(QWidget* parent = nullptr);
};

// "Book sheet": a free book of the archive with subjects and a description beside a catalogue
// preview without either.
class KnowledgeBookSheetGallery final : public QWidget
{
public:
    explicit KnowledgeBookSheetGallery(QWidget* parent = nullptr);
};

// "Players (knowledge)": video posters idle, loading and failed, a playing video with its
// controls, and podcasts before and during playback.
class KnowledgePlayersGallery final : public QWidget
{
public:
    explicit KnowledgePlayersGallery(QWidget* parent = nullptr);
    ~KnowledgePlayersGallery() override;

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};

} // namespace tolvik
