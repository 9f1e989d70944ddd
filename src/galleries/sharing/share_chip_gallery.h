#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace tolvik {

class AnchoredMenu;
class StateContainer;

// The share chip in its states, with its audience menu open, over fixture
// summaries; `narrow` renders the compact chips and the menu as a sheet.
// `viewerMenu` shows instead the audience menu alone, on a trigger of its
// own, for a viewer who may not change who can open the item.
class ShareChipGallery : public QWidget
{
public:
    explicit ShareChipGallery(bool narrow, bool viewerMenu = false, QWidget* parent = nullptr);
    ~ShareChipGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void addChips(QVBoxLayout& column);
    void addViewerMenu(QVBoxLayout& column, bool narrow);

    std::unique_ptr<StateContainer> _state;
    QPointer<AnchoredMenu> _openOnShow;
};

} // namespace tolvik
