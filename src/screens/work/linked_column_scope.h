#pragma once

#include "providers/linked_work/beside_chat.h"

#include <QWidget>

#include <functional>

namespace tolvik {

// Marks a linked-work column around the views it hosts: an item opened from
// inside it (a document or task tapped in a chat shown in the column) goes to
// this column instead of leaving it. Only the scope an item view places around
// its content (`insideItem`) takes items opened "in place" (Control or Meta
// held), which then replace that item. Lookups walk up the parents and never
// subscribe.
class LinkedColumnScope : public QWidget
{
public:
    // `here` is true when the item was opened in place.
    using Opener = std::function<void(const LinkedColumnItem& item, bool here)>;

    // Without `open` the scope hides any column further out: nothing opens.
    LinkedColumnScope(QWidget* child, Opener open, bool insideItem, QWidget* parent = nullptr);

    bool insideItem() const { return _insideItem; }
    // A page whose column cannot take items now (a sheet, too narrow) clears it.
    void setOpener(Opener open) { _open = std::move(open); }

    // Hands the item to the nearest column around `context`: false when there
    // is none or, with `here`, when that column does not take in-place openings.
    static bool openIn(const QWidget* context, const LinkedColumnItem& item, bool here = false);
    static LinkedColumnScope* nearest(const QWidget* context);
    // The nearest scope's opener, or none: callers then go to the thing's route.
    static std::function<void(const LinkedColumnItem&)> maybeOpenOf(const QWidget* context);

private:
    Opener _open;
    bool _insideItem = false;
};

} // namespace tolvik
