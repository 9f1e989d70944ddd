#pragma once

#include "models/companion/wendo_companion.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

namespace tolvik {

class StateContainer;
struct AppTokens;

// Paints a stage's accessories over the companion's circle.
class WendoAccessoryPainter
{
public:
    // `glow` none: the primary colour at 30 % opacity.
    WendoAccessoryPainter(QStringList accessories, std::optional<QColor> glow, QColor primary);

    // Onto a canvas of `size` whose origin is the painter's; unknown names are skipped.
    void paint(QPainter& painter, const QSizeF& size) const;
    // A different accessory list object or another primary colour.
    bool shouldRepaint(const WendoAccessoryPainter& old) const;

    const QColor& glowColor() const { return _glow; }

private:
    QStringList _accessories;
    QColor _glow;
    QColor _primary;
};

// Draws one look in an S by S square: the gradient circle with its border,
// the accessories and the emoji or the assistant's icon.
void paintWendoLook(QPainter& painter, const QRectF& square, const WendoSkinStage& look, const AppTokens& tokens);

// The companion drawn from a given look (galleries, previews).
class WendoAvatarFace : public QWidget
{
public:
    WendoAvatarFace(WendoSkinStage look, int size, QWidget* parent = nullptr);
    void setLook(WendoSkinStage look);
    const WendoSkinStage& look() const { return _look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WendoSkinStage _look;
};

// The signed-in user's companion as a small circular badge of `size` points:
// the equipped skin's look for its stage (the default skin's baby look while
// loading).
class WendoAvatar : public WendoAvatarFace
{
public:
    WendoAvatar(StateContainer& state, int size, QWidget* parent = nullptr);

    // The look for a skin and a companion (none: baby).
    static WendoSkinStage chooseLook(const WendoSkin& skin, const std::optional<WendoCompanionState>& companion);
};

} // namespace tolvik
