#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AnchoredMenu;

// One choice of a rail select; a null value stands for "All ...".
struct RailSelectItem
{
    QVariant value;
    QString label;
    std::optional<QColor> color; // an 8-point swatch before the label
    bool groupStart = false;     // set apart from the fixed choices (on sheets)
};

// A labelled single choice for a narrow sidebar rail: a caption, and a
// trigger showing the current choice that opens the list below it, as wide as
// the trigger, optionally with a search field.
class RailSelect : public QWidget
{
public:
    RailSelect(const QString& label, QList<RailSelectItem> items, const QVariant& value,
               std::function<void(const QVariant&)> onChanged, bool searchable = false, QWidget* parent = nullptr);
    ~RailSelect() override;

    void setValue(const QVariant& value);
    QVariant value() const { return _value; }
    void setItems(QList<RailSelectItem> items);
    // The last item whose value equals the value (a later duplicate wins), or -1.
    int selectedIndex() const;
    // "<label>: <selected label>".
    QString accessibleText() const;
    AnchoredMenu* menu() const { return _menu; }
    QWidget* trigger() const;

    // The items a query lets through: trimmed, lower-cased, contained in the label.
    static QList<int> filter(const QList<RailSelectItem>& items, const QString& query);

private:
    friend class RailSelectTrigger;
    friend class RailSelectOptions;
    void choose(const QVariant& value);

    QString _label;
    QList<RailSelectItem> _items;
    QVariant _value;
    std::function<void(const QVariant&)> _onChanged;
    bool _searchable;
    QWidget* _caption = nullptr;
    AnchoredMenu* _menu = nullptr;
};

// The square button beside "Sort by" that flips the direction (tapped() asks).
class RailSortDirectionButton : public AppInteraction
{
public:
    explicit RailSortDirectionButton(bool ascending, QWidget* parent = nullptr);
    void setAscending(bool ascending);
    // Names what a tap does: "Sort descending" while ascending, else "Sort ascending".
    QString label() const;

protected:
    QSize contentSize() const override { return QSize(32, 32); }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    bool _ascending;
};

class AppIconButton;
class NavBadge;

// Opens and closes a filters panel; while the panel is closed a badge counts
// the active filters (at most "99+").
class PanelFiltersToggle : public QWidget
{
    Q_OBJECT

public:
    PanelFiltersToggle(bool isOpen, int activeCount, const QString& label = QStringLiteral("Filters"),
                       QWidget* parent = nullptr);

    void setOpen(bool isOpen);
    void setActiveCount(int count);
    // "Open filters" while closed, "Close filters" while open.
    QString tooltip() const;
    AppIconButton* button() const { return _button; }
    NavBadge* badge() const { return _badge; }

Q_SIGNALS:
    void tapped();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();

    QString _label;
    bool _open;
    int _activeCount;
    AppIconButton* _button = nullptr;
    NavBadge* _badge = nullptr;
};

} // namespace tolvik
