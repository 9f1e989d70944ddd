#pragma once

#include "core/calls/call_badges.h"
#include "core/calls/call_tile_inputs.h"
#include "core/calls/call_video_source.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace tolvik {

class CallControlButton;
class CallVideoMount;

// Where the stage and its strip go: the strip on the right when the area is at least as wide as
// tall, else at the bottom; a fifth of the width or a quarter of the height, kept between the
// minimum tile plus 8 points and 320 by 180 plus 8, and at most half the area. Without strip
// tiles, or hidden, the stage takes everything.
struct CallStageGeometry
{
    QRectF stage;
    QRectF strip;
    bool stripOnRight = false;
    QList<QRectF> stripTiles;
};
CallStageGeometry callStageGeometry(const QRectF& area, int stripTiles, bool stripHidden);

// The tile rectangles of a grid of `count` tiles in `area` (two columns from two tiles, three
// from five), each 16:10 at most.
QList<QRectF> callGridRects(const QRectF& area, int count);

// A card's name line: the name ("(You)" for this user) and its badges.
QString callCardCaption(const CallCard& card);

// The call view's cards: a grid without a stage; with one, the stage filling the area and the
// strip of the other cards beside or under it, with the stage's actions (the full-screen button
// and the strip's toggle) over its bottom right. A card with a feed (a camera on, a screen)
// shows a video mount of what the video function answers for its person and feed, else the
// avatar; a mount stays with its identity and feed across rebuilds. A double click on a card asks
// to pin its person.
class CallCardLayoutView : public QWidget
{
    Q_OBJECT

public:
    explicit CallCardLayoutView(QWidget* parent = nullptr);

    void setInputs(const CallCardLayoutInputs& inputs, bool fullscreen);
    // Answers each video card's source; asked again on every setInputs.
    void setVideoFor(CallVideoFor videoFor);
    // The mount of a person's feed, by callVideoKey of the person's identity and the feed.
    CallVideoMount* mount(const QString& identity, bool screen) const;
    QList<CallVideoMount*> mounts() const { return _mounts.values(); }
    const CallCardLayoutInputs& inputs() const { return _inputs; }
    bool fullscreen() const { return _fullscreen; }
    bool stripHidden() const { return _strip.hidden(); }

    CallControlButton* fullscreenButton() const { return _fullscreenButton; }
    CallControlButton* stripToggle() const { return _stripToggle; }
    // The rectangle each card is drawn in, keyed by card key (the stage's first).
    QList<std::pair<QString, QRectF>> cardRects() const;

Q_SIGNALS:
    void fullscreenToggled();
    void pinRequested(const QString& identity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void place();
    void syncMounts();

    CallCardLayoutInputs _inputs;
    bool _fullscreen = false;
    CallStripVisibility _strip;
    CallControlButton* _fullscreenButton;
    CallControlButton* _stripToggle;
    CallVideoFor _videoFor;
    QHash<QString, CallVideoMount*> _mounts;
};

} // namespace tolvik
