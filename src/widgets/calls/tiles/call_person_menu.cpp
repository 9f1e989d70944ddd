#include "widgets/calls/tiles/call_person_menu.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/device_picker.h"
#include "widgets/display/volume_slider.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/gesture.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kPersonMenuMore = 0xE0B6;       // ellipsis
constexpr char32_t kPersonMenuSpeaker = 0xE1AB;    // volume-2
constexpr char32_t kPersonMenuSpeakerOff = 0xE1AC; // volume-x
constexpr char32_t kPersonMenuPin = 0xE259;        // pin
constexpr char32_t kPersonMenuUnpin = 0xE2B6;      // pin-off
constexpr double kPersonMenuWidth = 256;
constexpr int kPersonMenuButton = 32;

// The options button's round face.
class CallPersonOptionsButton final : public AppInteraction
{
public:
    explicit CallPersonOptionsButton(QWidget* parent = nullptr) : AppInteraction(parent)
    {
        setObjectName(QStringLiteral("callPersonMenu.options"));
    }

protected:
    QSize contentSize() const override { return {kPersonMenuButton, kPersonMenuButton}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        if (state.hot()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(InkStep::ink05));
            painter.drawEllipse(box);
        }
        if (state.focused)
            paintRing(painter, box, box.height() / 2, appFocusRing(tokens.color(ColorRole::Accent)));
        paintAppGlyph(painter, box, kPersonMenuMore, 16, tokens.color(ColorRole::TextSecondary));
    }
};

// Takes the whole area for hit testing and holds the body that the menu wraps.
class CallPersonPointerTrigger final : public QWidget
{
public:
    CallPersonPointerTrigger(QWidget* body, QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("callPersonMenu.trigger"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (body)
            layout->addWidget(body);
    }
};

} // namespace

CallPersonMenu::CallPersonMenu(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void CallPersonMenu::build(std::function<QWidget*(AnchoredMenuController&)> trigger, bool alignEnd)
{
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = alignEnd ? MenuAlign::end : MenuAlign::start;
    options.width = kPersonMenuWidth;
    _menu = new AnchoredMenu(std::move(trigger), [this](AnchoredMenuController& menu) { return menuRows(menu); },
                             options, this);
    layout()->addWidget(_menu);
}

void CallPersonMenu::setPerson(const CallPerson& person, const CallPersonControls& controls)
{
    const bool rowsChange = person.name != _person.name || controls.pinned != _controls.pinned
        || controls.peerAudio.has_value() != _controls.peerAudio.has_value()
        || (controls.peerAudio && controls.peerAudio->mutedForMe != _controls.peerAudio->mutedForMe)
        // A volume from elsewhere moves the slider; the drag's own steps leave it be.
        || (!_dragging && controls.peerAudio && controls.peerAudio->volume != _controls.peerAudio->volume);
    _person = person;
    _controls = controls;
    personChanged();
    if (rowsChange && _menu && _menu->isOpen())
        _menu->refresh();
}

bool CallPersonMenu::isOpen() const
{
    return _menu && _menu->isOpen();
}

QList<QWidget*> CallPersonMenu::rows() const
{
    return _menu ? _menu->rows() : QList<QWidget*>{};
}

QList<QWidget*> CallPersonMenu::menuRows(AnchoredMenuController& menu)
{
    QList<QWidget*> rows;
    const QString name = _person.name;
    rows.append(new MenuLabel(name));
    QPointer<CallPersonMenu> self(this);
    if (_controls.peerAudio) {
        const PeerAudio audio = *_controls.peerAudio;
        auto* slider = new VolumeSlider(
            kPersonMenuSpeaker, name + QStringLiteral(" volume"), audio.volume,
            [self](int volume) {
                if (!self)
                    return;
                self->_dragging = true;
                Q_EMIT self->volumeChanged(volume, false);
            },
            [self](int volume) {
                if (!self)
                    return;
                self->_dragging = false;
                Q_EMIT self->volumeChanged(volume, true);
            });
        slider->setObjectName(QStringLiteral("callPersonMenu.volume"));
        rows.append(slider);
        QWidget* mute = deviceSwitchRow(DeviceMenuSwitch{QStringLiteral("Mute for me"), audio.mutedForMe, {}},
                                        [self](bool muted) {
                                            if (self)
                                                Q_EMIT self->mutedForMeChanged(muted);
                                        },
                                        kPersonMenuSpeakerOff);
        mute->setObjectName(QStringLiteral("callPersonMenu.muteForMe"));
        rows.append(mute);
    }
    auto* pin = new MenuRow(_controls.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    pin->setObjectName(QStringLiteral("callPersonMenu.pin"));
    pin->setLeading(MenuMark::ofGlyph(_controls.pinned ? kPersonMenuUnpin : kPersonMenuPin));
    AnchoredMenuController* controller = &menu;
    connect(pin, &AppInteraction::tapped, this, [self, controller] {
        // The menu goes first: the pin moves the tile, and this row with it.
        controller->close();
        if (self)
            Q_EMIT self->pinToggled();
    });
    rows.append(pin);
    return rows;
}

CallPersonMenuButton::CallPersonMenuButton(QWidget* parent) : CallPersonMenu(parent)
{
    setObjectName(QStringLiteral("callPersonMenuButton"));
    build(
        [this](AnchoredMenuController& menu) -> QWidget* {
            auto* button = new CallPersonOptionsButton;
            AnchoredMenuController* controller = &menu;
            connect(button, &AppInteraction::tapped, this, [controller] { controller->toggle(); });
            _button = button;
            return button;
        },
        true);
    setFixedSize(kPersonMenuButton, kPersonMenuButton);
}

void CallPersonMenuButton::personChanged()
{
    if (_button)
        _button->setAccessibleName(person().name + QStringLiteral(" options"));
}

CallPersonContextMenu::CallPersonContextMenu(QWidget* body, QWidget* parent) : CallPersonMenu(parent), _body(body)
{
    setObjectName(QStringLiteral("callPersonContextMenu"));
    build(
        [this, body](AnchoredMenuController& menu) -> QWidget* {
            auto* trigger = new CallPersonPointerTrigger(body);
            auto* gesture = new SecondaryPressOrLongPress(body ? body : trigger);
            AnchoredMenuController* controller = &menu;
            QWidget* watched = body ? body : trigger;
            connect(gesture, &SecondaryPressOrLongPress::requested, this, [controller, watched](QPointF at) {
                controller->open(watched->mapTo(watched->window(), at.toPoint()));
            });
            return trigger;
        },
        false);
}

} // namespace tolvik
