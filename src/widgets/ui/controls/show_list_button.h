#pragma once

#include "widgets/ui/controls/app_button.h"

#include <functional>

namespace tolvik {

// Placed on a three-panel layout: the action that brings its hidden list pane back.
class ShowListScope
{
public:
    // An empty action removes the scope's action.
    static void set(QWidget* ancestor, std::function<void()> showList);
    // The action of the nearest scope at or above the widget, if it has one.
    static std::function<void()> of(const QWidget* widget);
};

// The icon button that brings back a hidden list pane; shows nothing and takes
// no space without a scope offering the action.
class ShowListButton : public AppIconButton
{
    Q_OBJECT

public:
    explicit ShowListButton(QWidget* parent = nullptr);
    // Looks for the scope again (it is also looked up when shown or re-parented).
    void refreshScope();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace tolvik
