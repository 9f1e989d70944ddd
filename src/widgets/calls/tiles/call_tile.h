#pragma once

#include "core/calls/call_tile_inputs.h"

#include <QString>
#include <QWidget>

#include <optional>

class QPaintEvent;
class QResizeEvent;

namespace tolvik {

class CallControlButton;
class CallPersonContextMenu;
class CallStatusBadges;
class CallTileBody;
class CallVideoMount;
class CallVideoSource;
class PersonAvatar;

// What one tile shows.
struct CallTileInputs
{
    CallPerson person;
    std::optional<CallFeedKind> feed;
    bool onStage = false;
    CallPersonControls controls;

    bool operator==(const CallTileInputs&) const = default;
};

// One card of the call view: a camera or a remote screen as video (the latest frame of its
// source) under the feed label; this user's own screen as a placeholder icon; else the avatar,
// dimmed while the person connects, failed or is on hold. A pin button top left (with a feed or
// on the stage), the status badges top right, a thin frame, and the speaking ring on avatar
// cards only. The body opens the person's menu on a secondary click or a long press, and a
// double click toggles the pin.
class CallTile : public QWidget
{
    Q_OBJECT

public:
    explicit CallTile(QWidget* parent = nullptr);
    ~CallTile() override;

    void setInputs(const CallTileInputs& inputs);
    const CallTileInputs& inputs() const { return _inputs; }
    // The video of the tile's video kind; nullptr shows the card without video.
    void setSource(CallVideoSource* source);
    std::optional<CallFeedKind> videoKind() const { return callTileVideoKind(_inputs.person, _inputs.feed); }
    // feedLabel of the person and the feed.
    QString label() const { return feedLabel(_inputs.person, _inputs.feed); }

    CallVideoMount* mount() const { return _mount; }
    // Hidden while the card has none.
    CallControlButton* pinButton() const { return _pin; }
    PersonAvatar* avatar() const { return _avatar; }
    PersonAvatar* labelAvatar() const { return _labelAvatar; }
    CallStatusBadges* badges() const { return _badges; }
    CallPersonContextMenu* personMenu() const { return _menu; }
    QWidget* body() const;
    bool showsSpeakingRing() const;
    // The opacity the avatar is drawn at.
    double avatarOpacity() const;
    CallTileMetrics metrics() const;

Q_SIGNALS:
    void pinToggled();
    void volumeChanged(int volume, bool save);
    void mutedForMeChanged(bool muted);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CallTileBody;
    void place();
    void sync();

    CallTileInputs _inputs;
    CallTileBody* _body;
    CallPersonContextMenu* _menu;
    CallVideoMount* _mount = nullptr;
    PersonAvatar* _avatar;
    PersonAvatar* _labelAvatar;
    CallControlButton* _pin;
    CallStatusBadges* _badges;
    QWidget* _frame;
    bool _hasSource = false;
};

} // namespace tolvik
