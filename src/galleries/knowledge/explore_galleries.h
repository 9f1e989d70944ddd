#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {


// "explore.feed": the Explore screen over fixture tabs beside the calendar column, the For You
// tab holding a card of every layout, one article liked. "explore.drawer": the same screen on a
// narrow window with its drawer open.
class ExploreScreenGallery final : public QWidget
{
public:
    enum class Look { feed, drawer };
    explicit ExploreScreenGallery(Look look, QWidget* parent = nullptr);
    ~ExploreScreenGallery() override;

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
