#include "widgets/calls/call_card_layout.h"

#include "widgets/calls/call_controls.h"
#include "widgets/calls/call_video_mount.h"
#include "widgets/calls/tiles/call_tile.h"
#include "widgets/calls/tiles/tile_grid.h"

namespace tolvik {
namespace {

constexpr char32_t kCardLayoutEnterFull = 0xE113; // maximize-2
constexpr char32_t kCardLayoutExitFull = 0xE11B;  // minimize-2

} // namespace

CallCardLayout::CallCardLayout(QWidget* parent)
    : QWidget(parent)
    , _grid(new TileGrid(this))
    , _stage(new StageWithStrip(this))
    // On the stage's video, like the strip's toggle.
    , _fullscreenButton(new CallControlButton(kCardLayoutEnterFull, CallControlTone::overVideo,
                                              QStringLiteral("Full screen"), 32, 16, nullptr))
{
    setObjectName(QStringLiteral("callCardLayout"));
    _stage->setCornerControls({_fullscreenButton});
    connect(_fullscreenButton, &AppInteraction::tapped, this, &CallCardLayout::fullscreenToggled);
    connect(_stage, &StageWithStrip::stripToggleRequested, this, [this] {
        _strip.toggle();
        _stage->setStripHidden(_strip.hidden());
    });
    rebuild();
}

CallCardLayout::~CallCardLayout() = default;

CallControlButton* CallCardLayout::stripToggle() const
{
    return _stage->stripToggle();
}

void CallCardLayout::setInputs(const CallCardLayoutInputs& inputs, bool fullscreen)
{
    _strip.pinnedChanged(inputs.stage ? std::optional<QString>(inputs.stage->card.person.identity) : std::nullopt);
    _inputs = inputs;
    _fullscreen = fullscreen;
    rebuild();
}

void CallCardLayout::setVideoFor(CallVideoFor videoFor)
{
    _videoFor = std::move(videoFor);
    rebuild();
}

CallTile* CallCardLayout::takeTile(QHash<QString, CallTile*>& from, const QString& key)
{
    if (CallTile* kept = from.take(key))
        return kept;
    auto* tile = new CallTile(this);
    connect(tile, &CallTile::pinToggled, this,
            [this, tile] { Q_EMIT pinRequested(tile->inputs().person.identity); });
    connect(tile, &CallTile::volumeChanged, this, [this, tile](int volume, bool save) {
        Q_EMIT personVolumeChanged(tile->inputs().person.identity, volume, save);
    });
    connect(tile, &CallTile::mutedForMeChanged, this, [this, tile](bool muted) {
        Q_EMIT personMutedForMeChanged(tile->inputs().person.identity, muted);
    });
    return tile;
}

void CallCardLayout::showTile(CallTile* tile, const CallGridTile& card)
{
    tile->setInputs(CallTileInputs{card.card.person, card.card.feed, card.onStage, card.controls});
    const std::optional<CallFeedKind> video = tile->videoKind();
    tile->setSource(video && _videoFor ? _videoFor(card.card.person, *video) : nullptr);
}

void CallCardLayout::rebuild()
{
    QHash<QString, CallTile*> old = std::move(_tiles);
    _tiles.clear();
    CallTile* oldStage = _stageTile;
    _stageTile = nullptr;
    if (_inputs.stage) {
        // The staged card keeps its tile, or takes the one its card had in the grid.
        if (oldStage && oldStage->inputs().person.identity == _inputs.stage->card.person.identity
            && oldStage->inputs().feed == _inputs.stage->card.feed) {
            _stageTile = oldStage;
            oldStage = nullptr;
        } else {
            _stageTile = takeTile(old, _inputs.stage->key);
        }
        showTile(_stageTile, *_inputs.stage);
    }
    QList<TileGridEntry> entries;
    for (const CallGridTile& card : _inputs.tiles) {
        if (_tiles.contains(card.key))
            continue;
        CallTile* tile = takeTile(old, card.key);
        showTile(tile, card);
        _tiles.insert(card.key, tile);
        entries.append({card.key, tile});
    }
    delete oldStage;
    qDeleteAll(old);

    const bool staged = _stageTile != nullptr;
    _grid->setGeometry(rect());
    _stage->setGeometry(rect());
    _grid->setVisible(!staged);
    _stage->setVisible(staged);
    _fullscreenButton->setGlyph(_fullscreen ? kCardLayoutExitFull : kCardLayoutEnterFull);
    _fullscreenButton->setLabel(_fullscreen ? QStringLiteral("Exit full screen") : QStringLiteral("Full screen"));
    _fullscreenButton->setToggled(_fullscreen);
    if (staged) {
        _grid->setTiles({});
        _stage->setFullscreen(_fullscreen);
        _stage->setStripHidden(_strip.hidden());
        _stage->setStage(_stageTile);
        _stage->setStrip(entries);
    } else {
        _stage->setStage(nullptr);
        _stage->setStrip({});
        _grid->setTiles(entries);
    }
}

void CallCardLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _grid->setGeometry(rect());
    _stage->setGeometry(rect());
}

CallVideoMount* CallCardLayout::mount(const QString& identity, bool screen) const
{
    const QString key = callVideoKey(identity, screen);
    for (CallTile* tile : tiles()) {
        if (tile->mount() && tile->mount()->key() == key)
            return tile->mount();
    }
    return nullptr;
}

QList<CallVideoMount*> CallCardLayout::mounts() const
{
    QList<CallVideoMount*> all;
    for (CallTile* tile : tiles()) {
        if (tile->mount())
            all.append(tile->mount());
    }
    return all;
}

CallTile* CallCardLayout::tile(const QString& key) const
{
    if (CallTile* tile = _tiles.value(key))
        return tile;
    return _stageTile && _inputs.stage && _inputs.stage->key == key ? _stageTile : nullptr;
}

QList<CallTile*> CallCardLayout::tiles() const
{
    QList<CallTile*> all;
    if (_stageTile)
        all.append(_stageTile);
    for (const CallGridTile& card : _inputs.tiles) {
        if (CallTile* tile = _tiles.value(card.key); tile && !all.contains(tile))
            all.append(tile);
    }
    return all;
}

} // namespace tolvik
