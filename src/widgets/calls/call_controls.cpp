#include "widgets/calls/call_controls.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/device_picker.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kCallControlsMic = 0xE118;      // mic
constexpr char32_t kCallControlsMicOff = 0xE119;   // mic-off
constexpr char32_t kCallControlsVideo = 0xE1A5;    // video
constexpr char32_t kCallControlsVideoOff = 0xE1A6; // video-off
constexpr char32_t kCallControlsChevron = 0xE06D;  // chevron-down
constexpr char32_t kCallControlsScreen = 0xE11D;   // monitor
constexpr char32_t kCallControlsPeople = 0xE1A4;   // users
constexpr char32_t kCallControlsChat = 0xE116;     // message-circle
constexpr char32_t kCallControlsEnd = 0xE138;      // phone-off

QColor callControlsAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

} // namespace

QList<QColor> networkQualityBars(CallNetworkQuality quality, const AppTokens& tokens)
{
    int lit = 0;
    QColor color = tokens.colors.success;
    switch (quality) {
    case CallNetworkQuality::excellent:
        lit = 4;
        break;
    case CallNetworkQuality::good:
        lit = 3;
        break;
    case CallNetworkQuality::poor:
        lit = 2;
        color = tokens.colors.warning;
        break;
    case CallNetworkQuality::lost:
        lit = 1;
        color = tokens.color(ColorRole::Error);
        break;
    case CallNetworkQuality::unknown:
        break;
    }
    QList<QColor> bars;
    for (int i = 0; i < 4; ++i)
        bars.append(i < lit ? color : tokens.ink(15));
    return bars;
}

void paintNetworkQualityBars(QPainter& painter, const QRectF& box, const QList<QColor>& bars)
{
    static constexpr double heights[4] = {4, 7, 10, 14};
    const double unit = std::min(box.width(), box.height()) / 16.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 4 && i < bars.size(); ++i) {
        const double height = heights[i] * unit;
        const QRectF bar(box.left() + 4.5 * i * unit, box.bottom() - height, 2.5 * unit, height);
        painter.setBrush(bars.at(i));
        painter.drawRoundedRect(bar, unit, unit);
    }
    painter.restore();
}

void paintNetworkQuality(QPainter& painter, const QRectF& box, CallNetworkQuality quality, const AppTokens& tokens)
{
    paintNetworkQualityBars(painter, box, networkQualityBars(quality, tokens));
}

CallControlColors CallControlColors::of(CallControlTone tone, const AppTokens& tokens)
{
    const QColor primary = tokens.color(ColorRole::Accent);
    const QColor destructive = tokens.color(ColorRole::Error);
    switch (tone) {
    case CallControlTone::off:
        return {tokens.ink(8), tokens.color(ColorRole::TextPrimary), tokens.ink(12)};
    case CallControlTone::on:
        return {primary, tokens.color(ColorRole::OnAccent), callControlsAlpha(primary, 0.9)};
    case CallControlTone::muted:
        return {callControlsAlpha(destructive, 0.15), destructive, callControlsAlpha(destructive, 0.25)};
    case CallControlTone::end:
        return {destructive, QColor(Qt::white), callControlsAlpha(destructive, 0.9)};
    case CallControlTone::overVideo:
        return {QColor(0, 0, 0, 115), QColor(Qt::white), QColor(0, 0, 0, 160)};
    }
    return {};
}

CallControlButton::CallControlButton(char32_t glyph, CallControlTone tone, QString label, int size, int iconSize,
                                     QWidget* parent)
    : AppInteraction(parent), _glyph(glyph), _tone(tone), _size(size), _iconSize(iconSize)
{
    setTouchTarget(false);
    setLabel(std::move(label));
}

void CallControlButton::setGlyph(char32_t glyph)
{
    if (_glyph == glyph)
        return;
    _glyph = glyph;
    update();
}

void CallControlButton::setTone(CallControlTone tone)
{
    if (_tone == tone)
        return;
    _tone = tone;
    update();
}

void CallControlButton::setLabel(const QString& label)
{
    _label = label;
    setToolTip(label);
    setAccessibleName(label);
}

void CallControlButton::setToggled(bool toggled)
{
    if (_toggled == toggled)
        return;
    _toggled = toggled;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

void CallControlButton::setSplit(CallControlSplit split, int width)
{
    _split = split;
    _width = width;
    updateGeometry();
    update();
}

void CallControlButton::setMetrics(int size, int iconSize)
{
    if (_size == size && _iconSize == iconSize)
        return;
    _size = size;
    _iconSize = iconSize;
    updateGeometry();
    update();
}

void CallControlButton::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    setTapAvailable(!busy);
    if (busy && !_spinner) {
        _spinner = new AppSpinner(AppSpinnerSize::md, this);
        _spinner->setObjectName(QStringLiteral("callControlSpinner"));
        _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_spinner) {
        _spinner->setColor(CallControlColors::of(_tone, currentTokens()).foreground);
        _spinner->setVisible(busy);
        placeSpinner();
    }
    update();
}

void CallControlButton::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    placeSpinner();
}

void CallControlButton::placeSpinner()
{
    if (!_spinner)
        return;
    const QSize hint = _spinner->sizeHint();
    QRect box(QPoint(0, 0), hint);
    box.moveCenter(contentRect().center().toPoint());
    _spinner->setGeometry(box);
}

void CallControlButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const CallControlColors colors = CallControlColors::of(_tone, tokens);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = box.height() / 2;
    QPainterPath shape;
    if (_split == CallControlSplit::left) {
        // Round on the left only: the device menu sits flush on the right.
        shape.moveTo(box.right(), box.top());
        shape.lineTo(box.left() + radius, box.top());
        shape.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 90, 180);
        shape.lineTo(box.right(), box.bottom());
        shape.closeSubpath();
    } else if (_split == CallControlSplit::right) {
        shape.addRoundedRect(box, box.width() / 2, box.width() / 2);
        QPainterPath flat;
        flat.addRect(QRectF(box.left(), box.top(), box.width() / 2, box.height()));
        shape = shape.united(flat);
    } else {
        shape.addEllipse(box);
    }
    painter.fillPath(shape, state.hot() ? colors.highlight : colors.background);
    if (state.focused)
        paintRing(painter, box, radius, appFocusRing(tokens.color(ColorRole::Accent)));
    if (!_busy)
        paintAppGlyph(painter, box, _glyph, _iconSize, colors.foreground);
}

CallControls::CallControls(QWidget* parent)
    : QWidget(parent)
    , _mute(new CallControlButton(kCallControlsMic, CallControlTone::off, QStringLiteral("Mute"), kControlSize, 20, this))
    , _micMenu(new CallControlButton(kCallControlsChevron, CallControlTone::off, QStringLiteral("Microphone"), kControlSize,
                                     14, this))
    , _camera(new CallControlButton(kCallControlsVideoOff, CallControlTone::off, QStringLiteral("Turn on camera"),
                                    kControlSize, 20, this))
    , _cameraMenu(new CallControlButton(kCallControlsChevron, CallControlTone::off, QStringLiteral("Camera"),
                                        kControlSize, 14, this))
    , _share(new CallControlButton(kCallControlsScreen, CallControlTone::off, QStringLiteral("Share screen"),
                                   kControlSize, 20, this))
    , _people(new CallControlButton(kCallControlsPeople, CallControlTone::off, QStringLiteral("People"), kControlSize,
                                    20, this))
    , _chat(new CallControlButton(kCallControlsChat, CallControlTone::off, QStringLiteral("Chat"), kControlSize, 20,
                                  this))
    , _end(new CallControlButton(kCallControlsEnd, CallControlTone::end, QStringLiteral("Leave call"), kControlSize, 20,
                                 this))
{
    setObjectName(QStringLiteral("callControls"));
    connect(_mute, &AppInteraction::tapped, this, &CallControls::muteToggled);
    connect(_camera, &AppInteraction::tapped, this, &CallControls::cameraToggled);
    connect(_micMenu, &AppInteraction::tapped, this,
            [this] { Q_EMIT deviceMenuRequested(QStringLiteral("microphone"), _micMenu); });
    connect(_cameraMenu, &AppInteraction::tapped, this,
            [this] { Q_EMIT deviceMenuRequested(QStringLiteral("camera"), _cameraMenu); });
    connect(_share, &AppInteraction::tapped, this, &CallControls::screenShareToggled);
    connect(_people, &AppInteraction::tapped, this, &CallControls::peopleToggled);
    connect(_chat, &AppInteraction::tapped, this, &CallControls::chatToggled);
    connect(_end, &AppInteraction::tapped, this, &CallControls::endRequested);
    _mute->setSplit(CallControlSplit::left);
    _camera->setSplit(CallControlSplit::left);
    _micMenu->setSplit(CallControlSplit::right, 24);
    _cameraMenu->setSplit(CallControlSplit::right, 24);
    setShown(CallControlsShown{});
    place();
}

void CallControls::setShown(const CallControlsShown& shown)
{
    _shown = shown;
    _mute->setGlyph(shown.muted ? kCallControlsMicOff : kCallControlsMic);
    _mute->setTone(shown.muted ? CallControlTone::muted : CallControlTone::off);
    _mute->setLabel(shown.muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    _mute->setToggled(shown.muted);
    _camera->setGlyph(shown.videoOff ? kCallControlsVideoOff : kCallControlsVideo);
    _camera->setTone(shown.videoOff ? CallControlTone::off : CallControlTone::on);
    _camera->setLabel(shown.videoOff ? QStringLiteral("Turn on camera") : QStringLiteral("Turn off camera"));
    _camera->setToggled(!shown.videoOff);
    _share->setTone(shown.screenSharing ? CallControlTone::on : CallControlTone::off);
    _share->setLabel(shown.screenSharing ? QStringLiteral("Stop sharing") : QStringLiteral("Share screen"));
    _share->setToggled(shown.screenSharing);
    _people->setTone(shown.peopleOpen ? CallControlTone::on : CallControlTone::off);
    _people->setToggled(shown.peopleOpen);
    _chat->setTone(shown.chatOpen ? CallControlTone::on : CallControlTone::off);
    _chat->setToggled(shown.chatOpen);
    for (CallControlButton* media : {_mute, _camera, _share, _people})
        media->setVisible(shown.mediaControls);
    _micMenu->setVisible(shown.mediaControls && !_micPicker);
    _cameraMenu->setVisible(shown.mediaControls && !_micPicker);
    if (_micPicker)
        _micPicker->setVisible(shown.mediaControls);
    if (_cameraPicker)
        _cameraPicker->setVisible(shown.mediaControls);
    _chat->setVisible(shown.mediaControls && shown.chatOffered);
    syncPickerTones();
    updateGeometry();
    place();
}

void CallControls::setDevicePickers(DevicePickerModel microphone, std::optional<DevicePickerModel> camera)
{
    if (!_micPicker) {
        _micPicker = new DevicePicker(std::move(microphone), DevicePickerTone{}, std::nullopt, this);
    } else {
        _micPicker->setModel(std::move(microphone));
    }
    if (camera && !_cameraPicker) {
        _cameraPicker = new DevicePicker(std::move(*camera), DevicePickerTone{}, std::nullopt, this);
    } else if (camera) {
        _cameraPicker->setModel(std::move(*camera));
    } else if (_cameraPicker) {
        delete _cameraPicker;
        _cameraPicker = nullptr;
    }
    // A picker sits flush beside its control.
    _camera->setSplit(_cameraPicker ? CallControlSplit::left : CallControlSplit::none);
    setShown(_shown);
}

void CallControls::syncPickerTones()
{
    const AppTokens& tokens = currentTokens();
    const auto toneOf = [&tokens](const CallControlButton* control) {
        const CallControlColors colors = CallControlColors::of(control->tone(), tokens);
        return DevicePickerTone{colors.background, colors.foreground, colors.highlight};
    };
    if (_micPicker)
        _micPicker->setTone(toneOf(_mute));
    if (_cameraPicker)
        _cameraPicker->setTone(toneOf(_camera));
}

int CallControls::gapBefore(const QWidget* next) const
{
    // A device menu or picker sits 1 point from its control.
    const bool menu = next == _micMenu || next == _micPicker || next == _cameraMenu || next == _cameraPicker;
    return menu ? 1 : kGap;
}

QList<QWidget*> CallControls::visibleControls() const
{
    QList<QWidget*> controls;
    for (QWidget* control : std::initializer_list<QWidget*>{_mute, _micMenu, _micPicker, _camera, _cameraMenu,
                                                            _cameraPicker, _share, _people, _chat, _end}) {
        if (control && !control->isHidden())
            controls.append(control);
    }
    return controls;
}

QSize CallControls::sizeHint() const
{
    int width = 0;
    const QList<QWidget*> buttons = visibleControls();
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QWidget* button = buttons.at(i);
        width += button->sizeHint().width();
        if (i + 1 < buttons.size())
            width += gapBefore(buttons.at(i + 1));
    }
    return QSize(width, kControlSize);
}

void CallControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CallControls::place()
{
    const QList<QWidget*> buttons = visibleControls();
    int x = std::max(0, (width() - sizeHint().width()) / 2);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QWidget* button = buttons.at(i);
        QSize size = button->sizeHint();
        // A picker is as tall as its control.
        if (button == _micPicker || button == _cameraPicker)
            size.setHeight(kControlSize);
        button->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
        if (i + 1 < buttons.size())
            x += size.width() + gapBefore(buttons.at(i + 1));
    }
}

} // namespace tolvik
