#pragma once

#include "providers/linked_work/beside_chat.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

struct LinkedColumnItemViewConfig
{
    LinkedColumnItem item;
    // The page whose column shows the item ("task:" and its id, "room:" and its id); none in the sheet.
    std::optional<QString> subjectKey;
    std::function<void()> onBack;                          // back to the list
    std::function<void(const LinkedColumnItem&)> onOpen;   // replaces the item
    std::function<void()> onLeave;                         // before leaving for a full page
};

// One item of a linked column: the task page, goal page, document, room or
// thread, or terminal session, told it sits in an item. Whatever it opens
// into a column comes back here; on desktop widths inside a hosting primary
// view a task, goal or document then becomes the primary page instead.
class LinkedColumnItemView : public QWidget
{
public:
    // Builds the embedded view of an item; null shows an empty view.
    using Content = std::function<QWidget*(StateContainer& state, const LinkedColumnItem& item,
                                           const std::function<void()>& onBack)>;

    // With the window's installed builders (linkedColumnViewsProvider).
    LinkedColumnItemView(StateContainer& state, LinkedColumnItemViewConfig config, QWidget* parent = nullptr);
    // With another content builder (the room screen's, tests').
    LinkedColumnItemView(StateContainer& state, LinkedColumnItemViewConfig config, const Content& content,
                         QWidget* parent = nullptr);

    const LinkedColumnItem& item() const { return _config.item; }
    QWidget* content() const { return _content; }

    // "Open full page": in place on desktop widths inside a hosting view, else the item's route.
    void openFull();
    // An item opened from inside this one (`here`: Control or Meta held).
    void openFromItem(const LinkedColumnItem& next, bool here);

private:
    bool promote(std::optional<LinkedColumnItem> next);
    void navigate();

    StateContainer& _state;
    LinkedColumnItemViewConfig _config;
    QPointer<QWidget> _content;
};

} // namespace tolvik
