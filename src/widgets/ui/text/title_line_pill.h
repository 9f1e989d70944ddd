#pragma once

#include <QWidget>

namespace tolvik {

// A fully rounded pill around a short child (an icon and a text) on a title
// line; text inside defaults to the caption role in ink 50.
class TitleLinePill : public QWidget
{
public:
    explicit TitleLinePill(QWidget* child, bool highlighted = false, QWidget* parent = nullptr);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }
    QColor background() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    bool _highlighted;
};

} // namespace tolvik
