#pragma once

#include "core/calls/call_badges.h"

#include <QList>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>

class QPaintEvent;

namespace tolvik {

class SpinnerRotation;

// One round badge: the detail surface at 80 %, the glyph (or a spinner) at 60 % of the edge in
// the tone's colour. One accessibility node named by the badge's label.
class CallStatusBadge : public QWidget
{
public:
    CallStatusBadge(CallBadge badge, int edge, QWidget* parent = nullptr);
    ~CallStatusBadge() override;

    const CallBadge& badge() const { return _badge; }
    QSize sizeHint() const override { return {_edge, _edge}; }
    bool spinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CallBadge _badge;
    int _edge;
    std::unique_ptr<SpinnerRotation> _turn;
};

// The row of a person's status badges, 4 points apart, as small as its content; nothing when
// the person has none. On a tile the badges are 14 % of its shorter side (at most 28), and a tile
// narrower than 256 points shows only the first two; elsewhere they are 20.
class CallStatusBadges : public QWidget
{
public:
    static constexpr int kDefaultEdge = 20;
    static constexpr int kMaxTileEdge = 28;
    static constexpr double kNarrowTile = 256;
    static constexpr int kSpacing = 4;

    explicit CallStatusBadges(QWidget* parent = nullptr);

    void setInputs(const CallPerson& person, bool sharing, bool mutedForMe, std::optional<QSizeF> tileSize);
    QList<CallStatusBadge*> badges() const { return _badges; }

    static int badgeEdge(std::optional<QSizeF> tileSize);
    static qsizetype shownCount(qsizetype badges, std::optional<QSizeF> tileSize);

    QSize sizeHint() const override;

private:
    QList<CallStatusBadge*> _badges;
    int _edge = kDefaultEdge;
};

} // namespace tolvik
