#pragma once

#include "models/sharing/access_level.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AccessPanelState;
class AddAccessStep;
class AudienceMenu;
class ShareSheetFooter;
class StateContainer;
class SystemShare;
class WorkAboveStep;
struct AccessPanelDerived;

// "<web>/share/<token>" with the link on, else the item's own web address;
// none while the grants are neither loaded nor failed.
std::optional<QString> accessPanelLinkUrl(const AccessTarget& target, const AccessPanelDerived& derived);

// Who can open one item, and every way to change it: the add step, quick
// chips, rows with their level menus, the link, posting in chats, and the
// work above a new grant. Built afresh each time it is shown.
class AccessPanel : public QWidget
{
    Q_OBJECT

public:
    // `showHeading`: the panel names the item itself (a column has no title bar).
    AccessPanel(StateContainer& container, AccessTarget target, bool showHeading, QWidget* parent = nullptr);
    ~AccessPanel() override;

    AccessPanelState& state() const { return *_state; }
    AddAccessStep* addStep() const { return _addStep; }
    WorkAboveStep* aboveStep() const { return _aboveStep; }
    ShareSheetFooter* footer() const { return _footer; }
    // The footer's share sheet (tests, fixture screens).
    void setSystemShare(SystemShare* share);

private:
    void render();
    void renderAdd(const AccessPanelDerived& derived);
    void renderCard(const AccessPanelDerived& derived);
    void renderWho(const AccessPanelDerived& derived);
    QWidget* buildTop(const AccessPanelDerived& derived);
    QWidget* buildBottom(const AccessPanelDerived& derived);
    QWidget* buildBanner(const AccessPanelDerived& derived);
    QWidget* buildLink(const AccessPanelDerived& derived);
    QWidget* errorLine(const QString& text, const QString& key);

    QPointer<StateContainer> _container;
    AccessTarget _target;
    bool _showHeading;
    AccessPanelState* _state = nullptr;
    QVBoxLayout* _outer = nullptr;
    QWidget* _cardView = nullptr;
    QVBoxLayout* _cardColumn = nullptr;
    QWidget* _whoSlot = nullptr;
    QWidget* _top = nullptr;
    QWidget* _aboveSlot = nullptr;
    QWidget* _bottom = nullptr;
    AddAccessStep* _addStep = nullptr;
    WorkAboveStep* _aboveStep = nullptr;
    QString _aboveFor; // the added row the step offers the work above to
    QPointer<AudienceMenu> _audience;
    QString _whoLabel;
    QWidget* _whoBox = nullptr;
    ShareSheetFooter* _footer = nullptr;
    bool _rendering = false;
    bool _renderAgain = false;
};

} // namespace tolvik
