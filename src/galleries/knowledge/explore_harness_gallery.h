#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {


// "Explore (harness)": the Explore state's tabs as plain rows (title, source, age and counts),
// a failed tab with its error, and the search results, from fixture items.
class ExploreHarnessGallery final : public QWidget
{
public:
    explicit ExploreHarnessGallery(QWidget* parent = nullptr);
    ~ExploreHarnessGallery() override;

private:
    struct Parts;
    void redraw();

    std::unique_ptr<Parts> _parts;
};

} // namespace tolvik
