#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

class AppSpinner;

// An icon over a label, bordered, filled while hovered or pressed. Without a
// tap action it is dimmed to 40 % and does not react.
class ActionTile : public AppInteraction
{
    Q_OBJECT

public:
    ActionTile(char32_t icon, QString label, std::function<void()> onTap = nullptr, QWidget* parent = nullptr);

    const QString& label() const { return _label; }
    bool hasAction() const { return static_cast<bool>(_onTap); }
    void setAction(std::function<void()> onTap);
    // A spinner in place of the icon while an action runs.
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

protected:
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    QSize contentSize() const override;
    double paintOpacity() const override;

private:
    void applyEnabled();

    QString _label;
    std::function<void()> _onTap;
    char32_t _glyph;
    AppSpinner* _spinner;
    bool _busy = false;
};

// Tiles side by side with equal widths, 8 apart and 16 in from both ends.
class ActionTileRow : public QWidget
{
public:
    explicit ActionTileRow(QList<ActionTile*> tiles, QWidget* parent = nullptr);
    const QList<ActionTile*>& tiles() const { return _tiles; }

private:
    QList<ActionTile*> _tiles;
};

} // namespace tolvik
