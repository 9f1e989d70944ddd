#pragma once

#include <QLayout>
#include <QList>

namespace tolvik {

// Items left to right, wrapping onto further lines, `spacing` apart both ways; each line's items
// centred on the line.
class SectionFlowLayout final : public QLayout
{
public:
    explicit SectionFlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~SectionFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _gap;
};

} // namespace tolvik
