#pragma once

#include "models/search/search_result.h"
#include "widgets/ui/motion/app_transition.h"

#include <QColor>
#include <QWidget>

namespace tolvik {

// The glyph that stands for a hit's type (a thread has its own).
char32_t searchResultGlyph(const SearchResult& hit);
// The accent of a type: the primary colour of its space ("me" for documents,
// chats and others, "work" for tasks, "community" for people, decisions, agents).
QColor searchResultAccent(SearchResultType type);

// One hit of the global search: type glyph, title, detail and type badge. A
// hit without a route is dimmed and inert: no click, no select on hover.
class SearchResultItem : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 52;

    explicit SearchResultItem(SearchResult hit, QWidget* parent = nullptr);

    const SearchResult& hit() const { return _hit; }
    // Shows another hit: a recycled row of a list.
    void setHit(SearchResult hit);
    bool isLive() const { return _live; }
    // A fresh row takes its selection at once; later changes ease over 150 ms.
    void setSelected(bool selected, bool animate = true);
    bool isSelected() const { return _selected; }
    // 0..1, easing toward selected over 150 ms.
    double selectionProgress() const { return _selection.value(); }

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();
    void hovered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SearchResult _hit;
    bool _live;
    bool _selected = false;
    AppTransition _selection;
};

} // namespace tolvik
