#pragma once

#include "providers/linked_work/beside_chat.h"

#include <QWidget>

#include <functional>

namespace tolvik {

// Marks a linked-work column around the views it hosts: an item opened from
// inside it (a document or task tapped in a chat shown in the column) goes to
// this column instead of leaving it. The column decides whether an item opened
// "in place" (Command or Control held) may replace what it shows.
class LinkedColumnScope : public QWidget
{
public:
    // `here` is true when the item was opened in place.
    using Opener = std::function<void(const LinkedColumnItem& item, bool here)>;

    LinkedColumnScope(QWidget* child, Opener open, bool acceptsInPlace, QWidget* parent = nullptr);

    bool acceptsInPlace() const { return _acceptsInPlace; }

    // Hands the item to the nearest column around `context`: false when there
    // is none or, with `here`, when that column does not take in-place openings.
    static bool openIn(const QWidget* context, const LinkedColumnItem& item, bool here = false);
    static LinkedColumnScope* nearest(const QWidget* context);

private:
    Opener _open;
    bool _acceptsInPlace = false;
};

} // namespace tolvik
