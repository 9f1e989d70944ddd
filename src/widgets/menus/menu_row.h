#pragma once

#include "widgets/menus/menu_mark.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

class AnchoredMenuController;
struct AppTokens;

// One row of a menu: a label with an optional second line, optional marks
// at both ends; a tap is told by tapped(). Disabled rows take no tap;
// destructive rows draw in the pack's destructive colour while enabled.
class MenuRow : public AppInteraction
{
    Q_OBJECT

public:
    explicit MenuRow(const QString& label = {}, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return _subtitle; }
    void setLeading(MenuMark mark);
    void setTrailing(MenuMark mark);
    const MenuMark& leading() const { return _leading; }
    const MenuMark& trailing() const { return _trailing; }
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setRowEnabled(bool enabled);
    bool isRowEnabled() const { return _rowEnabled; }
    void setDestructive(bool destructive);
    void setExtraPadding(double extra);
    // Overrides the minimum height (sheet rows use the row height + 8).
    void setMinimumRowHeight(int height);

    // The colour of text and marks now.
    QColor ink() const;
    static QColor inkFor(const AppTokens& tokens, bool enabled, bool destructive, bool highlighted, bool selected);
    bool highlighted() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    void showEvent(QShowEvent* event) override;

private:
    void apply();
    QFont labelFont() const;

    QString _label;
    QString _subtitle;
    MenuMark _leading;
    MenuMark _trailing;
    bool _selected = false;
    bool _rowEnabled = true;
    bool _destructive = false;
    double _extraPadding = 0;
    int _minimumRowHeight = 0;
    bool _askedFocus = false;
};

// A caption inside a menu: not interactive, a header for screen readers.
class MenuLabel : public QWidget
{
    Q_OBJECT

public:
    explicit MenuLabel(const QString& text, QWidget* parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

// The thin line between groups of a menu.
class MenuSeparator : public QWidget
{
    Q_OBJECT

public:
    explicit MenuSeparator(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One choice of an actions menu, told back by its id.
struct MenuChoice
{
    QString id;
    QString label;
    bool destructive = false;
    bool separator = false; // a dividing line, not a choice

    bool operator==(const MenuChoice&) const = default;
};

// The rows of an actions menu: separators, and rows named `rowName` (destructive ones marked) that
// close the menu and then tell `chosen` their id.
QList<QWidget*> menuChoiceRows(const QList<MenuChoice>& choices, AnchoredMenuController& controller,
                               const QString& rowName, std::function<void(const QString& id)> chosen);

} // namespace tolvik
