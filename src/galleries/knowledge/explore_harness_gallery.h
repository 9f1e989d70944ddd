#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {


// "Explore (harness)": the Explore feed over fixture tabs, the For You tab holding a card of
// every layout, one article liked.
class ExploreHarnessGallery final : public QWidget
{
public:
    explicit ExploreHarnessGallery(QWidget* parent = nullptr);
    ~ExploreHarnessGallery() override;

private:
    struct Parts;

    std::unique_ptr<Parts> _parts;
};

// "Comments (knowledge item)": a thread with a reply and the viewer's own comment, in reply mode.
class KnowledgeCommentsGallery final : public QWidget
{
public:
    explicit KnowledgeCommentsGallery(QWidget* parent = nullptr);
    ~KnowledgeCommentsGallery() override;

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};

// "Share (knowledge item)": the share sheet of an article with its link and author.
class KnowledgeShareGallery final : public QWidget
{
public:
    explicit KnowledgeShareGallery(QWidget* parent = nullptr);
};

} // namespace tolvik
