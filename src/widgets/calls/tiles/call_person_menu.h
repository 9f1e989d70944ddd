#pragma once

#include "core/calls/call_tile_inputs.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

class QMenu;

namespace tolvik {

class AnchoredMenu;
class AnchoredMenuController;

// A person's menu, shared by the options button and the tile: the name; for a remote person a
// volume slider and "Mute for me" (neither closes the menu); and Pin or Unpin, which closes it
// first. It shows the person and controls it is given and tells choices by signals; the page
// answers with new controls, which an open menu shows at once.
class CallPersonMenu : public QWidget
{
    Q_OBJECT

public:
    void setPerson(const CallPerson& person, const CallPersonControls& controls);
    const CallPerson& person() const { return _person; }
    const CallPersonControls& controls() const { return _controls; }
    AnchoredMenu* menu() const { return _menu; }
    bool isOpen() const;
    // The open menu's rows.
    QList<QWidget*> rows() const;

Q_SIGNALS:
    void pinToggled();
    // While dragging `save` is false; the drag's end tells the final value with `save` true.
    void volumeChanged(int volume, bool save);
    void mutedForMeChanged(bool muted);

protected:
    explicit CallPersonMenu(QWidget* parent);
    void build(std::function<QWidget*(AnchoredMenuController&)> trigger, bool alignEnd);
    virtual void personChanged() {}

private:
    QList<QWidget*> menuRows(AnchoredMenuController& menu);

    CallPerson _person;
    CallPersonControls _controls;
    AnchoredMenu* _menu = nullptr;
    bool _dragging = false;
};

// The 32-point options button of a person's row: the more icon, filled while hovered or pressed;
// one accessible node, "<name> options". Pressing it opens the menu below, aligned to its end.
class CallPersonMenuButton : public CallPersonMenu
{
    Q_OBJECT

public:
    explicit CallPersonMenuButton(QWidget* parent = nullptr);
    AppInteraction* button() const { return _button; }

protected:
    void personChanged() override;

private:
    AppInteraction* _button = nullptr;
};

// The menu around a tile's body: a secondary click opens it where the pointer is, a long press
// of 700 ms where the press was; other presses reach the body unchanged.
class CallPersonContextMenu : public CallPersonMenu
{
    Q_OBJECT

public:
    explicit CallPersonContextMenu(QWidget* body, QWidget* parent = nullptr);
    QWidget* body() const { return _body; }

private:
    QWidget* _body;
};

} // namespace tolvik
