#pragma once

#include "core/calls/call_tile_inputs.h"
#include "core/calls/call_video_source.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QResizeEvent;

namespace tolvik {

class CallControlButton;
class CallTile;
class CallVideoMount;
class StageWithStrip;
class TileGrid;

// The call view's cards: without a stage a TileGrid of every card; with one a StageWithStrip,
// the staged card and a strip of the others, with the full-screen button and the strip's toggle
// in the stage's corner. Each card is a CallTile kept by its card's key, so a tile keeps its video
// and menu when it moves; a card with a video kind shows what the video function answers for its
// person and feed. The strip's hidden flag lives here: the toggle flips it, and staging another
// person shows the strip again. Tiles tell pins, volumes and mute-for-me by the person's identity.
class CallCardLayout : public QWidget
{
    Q_OBJECT

public:
    explicit CallCardLayout(QWidget* parent = nullptr);
    ~CallCardLayout() override;

    void setInputs(const CallCardLayoutInputs& inputs, bool fullscreen);
    // Answers each video card's source; asked again on every setInputs.
    void setVideoFor(CallVideoFor videoFor);
    const CallCardLayoutInputs& inputs() const { return _inputs; }
    bool fullscreen() const { return _fullscreen; }
    bool stripHidden() const { return _strip.hidden(); }

    // The mount of a person's feed; nullptr when no tile shows it.
    CallVideoMount* mount(const QString& identity, bool screen) const;
    QList<CallVideoMount*> mounts() const;
    // The tile of a card key (the stage's under its own key); nullptr when none.
    CallTile* tile(const QString& key) const;
    CallTile* stageTile() const { return _stageTile; }
    QList<CallTile*> tiles() const;
    TileGrid* grid() const { return _grid; }
    StageWithStrip* stage() const { return _stage; }
    CallControlButton* fullscreenButton() const { return _fullscreenButton; }
    CallControlButton* stripToggle() const;

Q_SIGNALS:
    void fullscreenToggled();
    void pinRequested(const QString& identity);
    void personVolumeChanged(const QString& identity, int volume, bool save);
    void personMutedForMeChanged(const QString& identity, bool muted);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CallTile* takeTile(QHash<QString, CallTile*>& from, const QString& key);
    void showTile(CallTile* tile, const CallGridTile& card);
    void rebuild();

    CallCardLayoutInputs _inputs;
    bool _fullscreen = false;
    CallStripVisibility _strip;
    CallVideoFor _videoFor;
    TileGrid* _grid;
    StageWithStrip* _stage;
    CallControlButton* _fullscreenButton;
    CallTile* _stageTile = nullptr;
    QHash<QString, CallTile*> _tiles;
};

} // namespace tolvik
