#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QColor>
#include <QString>

#include <optional>

namespace tolvik {

// A plain menu entry of the kit: icon and label in ink 70, ink 5 behind it when hot.
class AppMenuItem : public AppInteraction
{
public:
    AppMenuItem(const QString& label, char32_t icon, bool muted = false, QWidget* parent = nullptr);

    QString label() const { return _label; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    QString _label;
    char32_t _icon;
    bool _muted;
};

// What a property-style drop-down shows before its menu opens: a chip with an
// optional icon, the label and the caret; inert when interaction is off.
class AppDropdownTrigger : public AppInteraction
{
public:
    explicit AppDropdownTrigger(const QString& label, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setIcon(char32_t icon);
    void setMuted(bool muted);
    void setShowCaret(bool show);
    void setLabelColor(std::optional<QColor> color);
    void setMaxLabelWidth(std::optional<double> width);
    void setSpacing(double spacing);

    QColor labelColor() const;
    bool caretShown() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return std::nullopt; }

private:
    double labelWidth() const;

    QString _label;
    char32_t _icon = 0;
    bool _muted = false;
    bool _showCaret = true;
    std::optional<QColor> _labelColor;
    std::optional<double> _maxLabelWidth;
    double _spacing = 8;
};

} // namespace tolvik
