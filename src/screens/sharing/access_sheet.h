#pragma once

#include "models/sharing/access_level.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

class AppTabs;
class StateContainer;

// "Access · <title>", or "Access" for an untitled item.
QString accessSheetTitle(const AccessTarget& target);
// The panel's height in a dialog: 70 % of the window, at most 1280.
int accessSheetPanelHeight(int windowHeight);

// The access panel of one item over the current screen (a dialog 400 wide
// on wide windows, a bottom sheet below); completes when it closes.
[[nodiscard]] QCoro::Task<void> showAccessSheet(QWidget* context, StateContainer& container, AccessTarget target);

// "Linked work" and "Access" over the access view of the linked-work column;
// "Access" is the one shown, so only "Linked work" does anything.
class AccessPaneTabs : public QWidget
{
    Q_OBJECT

public:
    explicit AccessPaneTabs(std::function<void()> onLinkedWork, QWidget* parent = nullptr);

    AppTabs* tabs() const { return _tabs; }

private:
    AppTabs* _tabs = nullptr;
};

} // namespace tolvik
