#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tolvik {

class AnchoredMenu;
class StateContainer;

// The share chip in its states, with its audience menu open, over fixture
// summaries; `narrow` renders the compact chips and the menu as a sheet.
class ShareChipGallery : public QWidget
{
public:
    explicit ShareChipGallery(bool narrow, QWidget* parent = nullptr);
    ~ShareChipGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<StateContainer> _state;
    QPointer<AnchoredMenu> _openOnShow;
};

// The audience menu open on a trigger of its own, for a viewer who may not
// change who can open the item.
class AudienceMenuGallery : public QWidget
{
public:
    explicit AudienceMenuGallery(bool narrow, QWidget* parent = nullptr);
    ~AudienceMenuGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<StateContainer> _state;
    QPointer<AnchoredMenu> _openOnShow;
};

} // namespace tolvik
