#pragma once

#include "widgets/common/keyed_list.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace tolvik {

// A recycled row slot of a KeyedList whose content the list's owner builds
// anew for each key it is bound to.
class HeldRow final : public QWidget
{
public:
    explicit HeldRow(QWidget* parent);
    // Shows `content` in place of what the slot held (which is discarded).
    void hold(QWidget* content);
    QWidget* content() const { return _content; }

private:
    QVBoxLayout* _column;
    QWidget* _content = nullptr;
};

// The delegate of such a list: binding asks `contentFor` and puts its widget
// into the slot, unbinding empties the slot, rows measure as their content.
class HeldRowsDelegate : public KeyedListDelegate
{
public:
    // The widget for `key`, made for `slot` (it is reparented there if it was not).
    virtual QWidget* contentFor(const QString& key, QWidget* slot) = 0;

    QWidget* createRow(const QString& kind, QWidget* parent) override;
    void bindRow(QWidget* row, const QString& key) override;
    void unbindRow(QWidget* row, const QString& key) override;
    int measureRow(QWidget* row, const QString& key, int width) const override;
};

// A list that stands inside an outer scroll: as high as its rows up to
// `maxHeight`, past which it scrolls within; the surface under it shows through.
KeyedList* makeContentHighList(QWidget* parent, const QString& objectName, int maxHeight,
                               std::unique_ptr<KeyedListDelegate> delegate);

} // namespace tolvik
