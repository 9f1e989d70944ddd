#pragma once

#include "core/calls/call_dock_rules.h"
#include "widgets/calls/call_controls.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QEnterEvent;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace tolvik {

class AnchoredMenu;
class CallDockReveal;
class DevicePicker;
class HeaderCountBadge;

// The call's control dock: a centred pill of circular controls and the wide end button, built
// from the controls it is given (an absent one is not drawn). Laid out for its own width: what
// does not fit moves into a "More" menu above the dock (dockOverflow), and the buttons take the
// size the width leaves. Pressing a control runs the callback it came with; the dock keeps no
// state of its own besides the open menu.
class CallDock : public QWidget
{
    Q_OBJECT

public:
    explicit CallDock(QWidget* parent = nullptr);
    ~CallDock() override;

    void setInputs(CallDockInputs inputs);
    const CallDockInputs& inputs() const { return _inputs; }
    // The compact layout of a viewport narrower than 768 points.
    void setCompact(bool compact);
    bool compact() const { return _compact; }
    // A view drawn first in the dock, allowed to shrink (the live-recording status); the dock
    // takes it, nullptr removes it.
    void setStatus(QWidget* status);

    const QList<DockControlId>& overflow() const { return _overflow; }
    const DockSizes& sizes() const { return _sizes; }
    QRect pillRect() const { return _pill; }
    // The line between the views and the controls after them; empty without one.
    QRect dividerRect() const { return _divider; }
    // The control of an id (a split control's main half); nullptr while absent or overflowed.
    CallControlButton* control(DockControlId id) const;
    QList<CallControlButton*> viewButtons() const { return _viewButtons; }
    DevicePicker* picker(DockControlId id) const;
    CallControlButton* moreButton() const { return _moreButton; }
    AnchoredMenu* moreMenu() const { return _more; }
    CallControlButton* endButton() const { return _end; }
    // The unread badge on a control, or nullptr when it shows none.
    HeaderCountBadge* badgeOn(const QWidget* control) const;

    bool pointerInside() const { return _hovered; }
    bool focusInside() const { return _focused; }
    bool menuOpen() const { return _menuOpen; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void hoveredChanged(bool hovered);
    void focusedChanged(bool focused);
    // The More menu or a device menu opened or closed.
    void menuOpenChanged(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Split
    {
        CallControlButton* main = nullptr;
        QPointer<DevicePicker> picker;
        int caretWidth = 0;
    };

    void sync();
    void syncSplit(Split& split, const std::optional<DockDeviceToggle>& toggle, char32_t glyph, CallControlTone tone,
                   const QString& label, int caretWidth);
    void place();
    void setBadge(QWidget* control, int count, const QString& label);
    QList<QWidget*> moreRows();
    void setHovered(bool hovered);
    void setMenuOpen();
    bool overflowed(DockControlId id) const { return _overflow.contains(id); }

    CallDockInputs _inputs;
    bool _compact = false;
    QPointer<QWidget> _status;
    QList<DockControlId> _overflow;
    DockSizes _sizes;
    QRect _pill;
    QRect _divider;
    QList<CallControlButton*> _viewButtons;
    Split _camera;
    Split _speaker;
    Split _mic;
    CallControlButton* _screenShare;
    CallControlButton* _people;
    CallControlButton* _chat;
    CallControlButton* _transcript;
    CallControlButton* _swap;
    CallControlButton* _minimize;
    CallControlButton* _moreButton = nullptr;
    AnchoredMenu* _more;
    CallControlButton* _end;
    QHash<const QWidget*, QPointer<HeaderCountBadge>> _badges;
    bool _hovered = false;
    bool _focused = false;
    bool _menuOpen = false;
};

// Holds the reveal while the dock is hovered, has the focus or has a menu open.
void holdRevealWithDock(CallDock& dock, CallDockReveal& reveal);

} // namespace tolvik
