#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The global search panel over a dimmed page, with fixture hits: "hits",
// "error" (earlier hits under a failure), "failed" (a failure, no hits),
// "searching", "none" (no results) or "empty" (nothing typed).
class SearchOverlayGallery : public QWidget
{
public:
    explicit SearchOverlayGallery(const QString& look, QWidget* parent = nullptr);
    ~SearchOverlayGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<StateContainer> _state;
    QWidget* _overlay;
};

// The search field in both looks, empty and holding text, the sidebar row, and
// a room's message search with fixture results; `narrow` lays them out in a
// window below the desktop width.
class SearchFieldGallery : public QWidget
{
public:
    explicit SearchFieldGallery(bool narrow, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
