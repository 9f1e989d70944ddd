#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class NavBadge;

struct SidebarButtonConfig
{
    std::optional<char32_t> icon;
    QString label;
    bool selected = false;
    std::optional<int> count;      // plain number at the end when above 0
    std::optional<int> badgeCount; // alert badge at the end when above 0
    QWidget* leading = nullptr;    // taken over
    QWidget* trailing = nullptr;   // taken over
    std::optional<double> minHeight;
    std::optional<QString> subtitle;
    bool enabled = true; // a tap is told by tapped()
    bool optionStyle = false; // an option of a chooser list, not a navigation entry
    std::optional<double> leadingInset;
};

// One page of a section sidebar, or one option of a chooser list.
class SidebarButton : public AppInteraction
{
    Q_OBJECT

public:
    explicit SidebarButton(SidebarButtonConfig config, QWidget* parent = nullptr);
    ~SidebarButton() override;

    const SidebarButtonConfig& config() const { return _config; }
    void setSelected(bool selected);
    bool narrow() const;
    // Hovered or pressed, never while selected.
    bool highlighted() const;
    QColor textColor() const;
    QColor backgroundColor() const;
    double iconSize() const;
    int minimumHeight() const;
    NavBadge* badge() const { return _badge; }
    // The count drawn at the end; empty when none.
    QString countText() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChildren();
    double gap() const;
    double endPadding() const;

    SidebarButtonConfig _config;
    NavBadge* _badge = nullptr;
};

// A labelled group of sidebar buttons, 12 points of space below it.
class SectionNavGroup : public QWidget
{
    Q_OBJECT

public:
    SectionNavGroup(std::optional<QString> label, QList<QWidget*> children, QWidget* parent = nullptr);
    QWidget* labelWidget() const { return _label; }

private:
    QWidget* _label = nullptr;
};

// A section's sidebar column: a title header, then its groups in a scrolling list.
class SectionNavSidebar : public QWidget
{
    Q_OBJECT

public:
    SectionNavSidebar(const QString& title, QList<QWidget*> children, QList<QWidget*> actions = {},
                      QWidget* parent = nullptr);
    QString title() const { return _title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
};

} // namespace tolvik
