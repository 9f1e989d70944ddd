#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

namespace tolvik {

// Named on a widget that lays a bar over its bottom edge (the phone layout's bottom bar): the bar's
// height, an int. What reaches into that band reads it, to scroll its last row clear of the bar or
// to stand its own bottom controls above it.
inline constexpr const char* kBottomBarBand = "tolvikBottomBarBand";

// The band of the nearest ancestor of `widget` that names one, when `widget` shows to it and its
// bottom edge reaches into the band; else 0.
int bottomBarBandOver(const QWidget& widget);

// Tells when `owner` may have been carried into the band or out of it without a resize of its own:
// a move of the owner, a move, resize or new parent of it or of an ancestor up to the band's holder
// (a banner showing above it moves it). Nothing is watched while no ancestor names a band above 0,
// so a desktop width costs nothing. Only geometry is read: what the owner sets from the band (its
// room, its own height) does not come back here.
class BottomBandWatch final : public QObject
{
    Q_OBJECT

public:
    explicit BottomBandWatch(QWidget* owner);
    ~BottomBandWatch() override;

    // Watches the chain as it stands now and reads the owner's band (bottomBarBandOver).
    int read();
    void stop();

Q_SIGNALS:
    void placed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchChain();

    QWidget* _owner;
    QList<QPointer<QWidget>> _chain;
};

} // namespace tolvik
