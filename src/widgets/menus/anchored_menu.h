#pragma once

#include "utils/time/clock.h"
#include "widgets/menus/menu_placement.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// What a menu's trigger and rows are given to open and close it.
class LayerController;

class AnchoredMenuController
{
public:
    virtual ~AnchoredMenuController() = default;
    // `at` is a point in the trigger's window; absent opens beside the trigger.
    // An open menu opened again only moves to the new point.
    virtual void open(std::optional<QPoint> at = std::nullopt, bool takeFocus = true) = 0;
    virtual void close() = 0;
    // Closes an open menu, opens a closed one; a menu opened by hovering stays
    // open and its rows become focusable.
    virtual void toggle() = 0;
    virtual bool isOpen() const = 0;
};

struct AnchoredMenuOptions
{
    MenuSide side = MenuSide::bottom;
    MenuAlign align = MenuAlign::start;
    double width = 256;
    // Take the trigger's width (the width above serves menus opened at a point).
    bool matchAnchorWidth = false;
    // On narrow windows keep the pop-up (at most half the window high) instead of a sheet.
    bool inPlace = false;
    MenuSheetHeight sheetHeight = MenuSheetHeight::open;
    // A mouse resting on the trigger opens the menu without taking focus.
    bool openOnHover = false;
    std::function<void(bool)> onOpenChanged;
};

// The application's pop-up menu: a trigger, and when open a panel of rows in
// the window's overlay (menus layer) placed by placeMenu, flipped when it does
// not fit and kept 8 points inside the window. Arrow keys move between rows,
// Escape closes the top menu and gives the focus back. A press outside an
// anchored pop-up closes it and still reaches what lies below; a press on the
// trigger is left to the trigger, which toggles.
class AnchoredMenu : public QWidget, public AnchoredMenuController
{
    Q_OBJECT

public:
    using TriggerBuilder = std::function<QWidget*(AnchoredMenuController&)>;
    // Rebuilt every time the open menu is drawn; the menu owns what it returns.
    using ItemsBuilder = std::function<QList<QWidget*>(AnchoredMenuController&)>;

    static constexpr qint64 kHoverCloseMs = 150;

    AnchoredMenu(TriggerBuilder trigger, ItemsBuilder items, AnchoredMenuOptions options = {},
                 QWidget* parent = nullptr);
    ~AnchoredMenu() override;

    void open(std::optional<QPoint> at = std::nullopt, bool takeFocus = true) override;
    void close() override;
    void toggle() override;
    bool isOpen() const override;

    const AnchoredMenuOptions& options() const { return _options; }
    void setOptions(AnchoredMenuOptions options);
    QWidget* trigger() const { return _trigger; }
    // The open menu's panel (in the overlay), or nullptr.
    QWidget* panel() const;
    // The rows the open menu shows.
    QList<QWidget*> rows() const;
    bool openedByHover() const { return _openedByHover; }
    // Forms of the open menu, read at each use.
    bool sheetForm() const;
    bool touchInPlace() const;
    // Redraws the open menu's rows.
    void refresh();

Q_SIGNALS:
    void openChanged(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Panel;
    friend class Panel;

    void layoutPanel();
    void rebuildRows();
    void focusFirstRow();
    QList<QWidget*> focusableRows() const;
    void moveFocus(int step);
    void startHoverClose();
    void applyRowFocusability();
    bool isTopMenu() const;
    bool focusInsidePanel() const;
    bool swallowsOutsidePresses() const;

    TriggerBuilder _triggerBuilder;
    ItemsBuilder _itemsBuilder;
    AnchoredMenuOptions _options;
    QPointer<QWidget> _trigger;
    QPointer<Panel> _panel;
    QPointer<QWidget> _barrier;
    QPointer<QWidget> _previousFocus;
    QPointer<QWidget> _watchedLayer;
    QPointer<LayerController> _layers;
    std::optional<QPoint> _openingPoint; // in the trigger's coordinates
    bool _openedByHover = false;
    bool _appFilterInstalled = false;
    TimerHandle _hoverTimer;
};

} // namespace tolvik
