#include "widgets/calls/dock/call_dock.h"

#include "core/theme/app_tokens.h"
#include "core/theme/glass_theme.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/room_header_rules.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/call_dock_reveal.h"
#include "widgets/calls/device_picker.h"
#include "widgets/chat/room_chrome/header_count_button.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kDockCamera = 0xE1A5;     // video
constexpr char32_t kDockCameraOff = 0xE1A6;  // video-off
constexpr char32_t kDockScreen = 0xE14F;     // screen-share
constexpr char32_t kDockScreenOff = 0xE150;  // screen-share-off
constexpr char32_t kDockPeople = 0xE1A4;     // users
constexpr char32_t kDockChat = 0xE116;       // message-circle
constexpr char32_t kDockTranscript = 0xE0CC; // file-text
constexpr char32_t kDockSpeaker = 0xE1AB;    // volume-2
constexpr char32_t kDockSpeakerOff = 0xE1AC; // volume-x
constexpr char32_t kDockMic = 0xE118;        // mic
constexpr char32_t kDockMicOff = 0xE119;     // mic-off
constexpr char32_t kDockSwap = 0xE24A;       // arrow-left-right
constexpr char32_t kDockMinimize = 0xE11B;   // minimize-2
constexpr char32_t kDockMore = 0xE0B6;       // ellipsis
constexpr char32_t kDockCheck = 0xE06C;      // check
constexpr int kShadowRoom = 28;

DevicePickerTone callDockPickerTone(CallControlTone tone)
{
    const CallControlColors colors = CallControlColors::of(tone, currentTokens());
    return {colors.background, colors.foreground, colors.highlight};
}

// "Chat" or "Chat, 3 unread".
QString callDockBadgedLabel(const QString& label, int count)
{
    return count > 0 ? label + QStringLiteral(", ") + QString::number(count) + QStringLiteral(" unread") : label;
}

CallControlButton* callDockButton(const char* name, QWidget* parent)
{
    auto* button = new CallControlButton(0, CallControlTone::off, QString(), DockMetrics::kMaxButton,
                                         DockMetrics::kIcon, parent);
    button->setObjectName(QLatin1String(name));
    button->hide();
    return button;
}

void callDockRun(const std::function<void()>& callback)
{
    if (callback)
        callback();
}

// The count pill at a menu row's end: the primary colour, the header badge's text.
MenuMark callDockCountMark(int count)
{
    const QString text = headerCountText(count);
    QFont font = QApplication::font();
    font.setPixelSize(10);
    font.setBold(true);
    const double width = std::max(16.0, QFontMetricsF(font).horizontalAdvance(text) + 10);
    return MenuMark::ofPainter(width, [text, font, width](QPainter& painter, const QRectF& box, const QColor&) {
        const AppTokens& tokens = currentTokens();
        QRectF pill(0, 0, width, 16);
        pill.moveCenter(box.center());
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.color(ColorRole::Accent));
        painter.drawRoundedRect(pill, 8, 8);
        painter.setPen(tokens.color(ColorRole::OnAccent));
        painter.setFont(font);
        painter.drawText(pill, Qt::AlignCenter, text);
        painter.restore();
    });
}

} // namespace

CallDock::CallDock(QWidget* parent)
    : QWidget(parent)
    , _screenShare(callDockButton("dockScreenShare", this))
    , _people(callDockButton("dockPeople", this))
    , _chat(callDockButton("dockChat", this))
    , _transcript(callDockButton("dockTranscript", this))
    , _swap(callDockButton("dockSwap", this))
    , _minimize(callDockButton("dockMinimize", this))
    , _end(callDockButton("dockEnd", this))
{
    setObjectName(QStringLiteral("callDock"));
    setMouseTracking(true);
    _camera.main = callDockButton("dockCamera", this);
    _speaker.main = callDockButton("dockSpeaker", this);
    _mic.main = callDockButton("dockMic", this);

    const auto run = [this](CallControlButton* button, auto pick) {
        connect(button, &AppInteraction::tapped, this, [this, pick] { callDockRun(pick(_inputs)); });
    };
    run(_camera.main, [](const CallDockInputs& in) { return in.camera ? in.camera->onPressed : nullptr; });
    run(_screenShare, [](const CallDockInputs& in) { return in.screenShare ? in.screenShare->onPressed : nullptr; });
    run(_people, [](const CallDockInputs& in) { return in.people ? in.people->onPressed : nullptr; });
    run(_chat, [](const CallDockInputs& in) { return in.chat ? in.chat->onPressed : nullptr; });
    run(_transcript, [](const CallDockInputs& in) { return in.transcript ? in.transcript->onPressed : nullptr; });
    run(_speaker.main, [](const CallDockInputs& in) { return in.speaker ? in.speaker->onPressed : nullptr; });
    run(_mic.main, [](const CallDockInputs& in) { return in.mic ? in.mic->onPressed : nullptr; });
    run(_swap, [](const CallDockInputs& in) { return in.onSwap; });
    run(_minimize, [](const CallDockInputs& in) { return in.onMinimize; });
    connect(_end, &AppInteraction::tapped, this, [this] {
        if (!_inputs.ending)
            callDockRun(_inputs.onEnd);
    });

    AnchoredMenuOptions options;
    options.side = MenuSide::top;
    options.align = MenuAlign::end;
    options.width = DockMetrics::kMenuWidth;
    options.inPlace = true;
    QPointer<CallDock> self(this);
    options.onOpenChanged = [self](bool) {
        if (self)
            self->setMenuOpen();
    };
    _more = new AnchoredMenu(
        [this](AnchoredMenuController& menu) -> QWidget* {
            _moreButton = new CallControlButton(kDockMore, CallControlTone::off, QStringLiteral("More"),
                                                DockMetrics::kMaxButton, DockMetrics::kIcon);
            _moreButton->setObjectName(QStringLiteral("dockMore"));
            connect(_moreButton, &AppInteraction::tapped, this, [&menu] { menu.toggle(); });
            return _moreButton;
        },
        [this](AnchoredMenuController&) { return moreRows(); }, options, this);
    _more->setObjectName(QStringLiteral("dockMoreMenu"));
    _more->hide();

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool inside = now && isAncestorOf(now);
        if (inside == _focused)
            return;
        _focused = inside;
        Q_EMIT focusedChanged(inside);
    });
    sync();
}

CallDock::~CallDock()
{
    // The controls go after the badge table: they must not reach it on their way out.
    for (const QWidget* control : _badges.keys())
        disconnect(control, &QObject::destroyed, this, nullptr);
}

void CallDock::setInputs(CallDockInputs inputs)
{
    _inputs = std::move(inputs);
    sync();
}

void CallDock::setCompact(bool compact)
{
    if (_compact == compact)
        return;
    _compact = compact;
    sync();
}

void CallDock::setStatus(QWidget* status)
{
    if (_status == status)
        return;
    delete _status;
    _status = status;
    if (status) {
        status->setParent(this);
        status->show();
    }
    place();
}

CallControlButton* CallDock::control(DockControlId id) const
{
    CallControlButton* button = nullptr;
    switch (id) {
    case DockControlId::view:
        return nullptr;
    case DockControlId::camera:
        button = _camera.main;
        break;
    case DockControlId::screenShare:
        button = _screenShare;
        break;
    case DockControlId::people:
        button = _people;
        break;
    case DockControlId::chat:
        button = _chat;
        break;
    case DockControlId::transcript:
        button = _transcript;
        break;
    case DockControlId::speaker:
        button = _speaker.main;
        break;
    case DockControlId::mic:
        button = _mic.main;
        break;
    case DockControlId::swap:
        button = _swap;
        break;
    case DockControlId::minimize:
        button = _minimize;
        break;
    }
    return button && !button->isHidden() ? button : nullptr;
}

DevicePicker* CallDock::picker(DockControlId id) const
{
    const Split* split = id == DockControlId::camera    ? &_camera
                         : id == DockControlId::speaker ? &_speaker
                         : id == DockControlId::mic     ? &_mic
                                                        : nullptr;
    return split && split->picker && !split->picker->isHidden() ? split->picker.data() : nullptr;
}

HeaderCountBadge* CallDock::badgeOn(const QWidget* control) const
{
    HeaderCountBadge* badge = _badges.value(control).data();
    return badge && !badge->isHidden() ? badge : nullptr;
}

void CallDock::syncSplit(Split& split, const std::optional<DockDeviceToggle>& toggle, char32_t glyph,
                         CallControlTone tone, const QString& label, int caretWidth)
{
    split.main->setGlyph(glyph);
    split.main->setTone(tone);
    split.main->setLabel(label);
    split.main->setToggled(toggle && toggle->active);
    const bool withPicker = toggle && toggle->picker;
    split.main->setSplit(withPicker ? CallControlSplit::left : CallControlSplit::none);
    if (!withPicker) {
        delete split.picker;
        return;
    }
    // A trigger's width is fixed when it is made: a new width takes a new picker.
    if (split.picker && split.caretWidth != caretWidth)
        delete split.picker;
    if (!split.picker) {
        split.picker = new DevicePicker(*toggle->picker, callDockPickerTone(tone), caretWidth, this);
        split.picker->setObjectName(split.main->objectName() + QStringLiteral("Picker"));
        connect(split.picker->menu(), &AnchoredMenu::openChanged, this, [this] { setMenuOpen(); });
        split.caretWidth = caretWidth;
    } else {
        split.picker->setModel(*toggle->picker);
        split.picker->setTone(callDockPickerTone(tone));
    }
}

void CallDock::setBadge(QWidget* control, int count, const QString& label)
{
    control->setAccessibleName(callDockBadgedLabel(label, count));
    HeaderCountBadge* badge = _badges.value(control).data();
    if (count <= 0) {
        if (badge)
            badge->hide();
        return;
    }
    if (!badge) {
        badge = new HeaderCountBadge(count, currentTokens().color(ColorRole::Accent), std::nullopt, this);
        badge->setObjectName(control->objectName() + QStringLiteral("Badge"));
        _badges.insert(control, badge);
        connect(control, &QObject::destroyed, this, [this, control] {
            if (QPointer<HeaderCountBadge> gone = _badges.take(control))
                gone->deleteLater();
        });
    }
    badge->setCount(count);
    badge->resize(badge->sizeHint());
}

void CallDock::sync()
{
    const QList<DockControl> controls = dockControls(_inputs);
    _overflow = dockOverflow(controls, _compact, width());
    QList<DockControl> visible;
    for (const DockControl& c : controls)
        if (!overflowed(c.id))
            visible.append(c);
    _sizes = dockSizes(visible, !_overflow.isEmpty(), _compact, _inputs.dense, width(),
                       currentTokens().spacing.borderWidthThin);
    const int button = _sizes.button;
    const int icon = _inputs.dense ? DockMetrics::kDenseIcon : DockMetrics::kIcon;
    // A split control keeps at least 44 points in the compact layout, and a 20-point icon always.
    const int splitButton = _compact ? std::clamp(button, DockMetrics::kMinButton, DockMetrics::kMaxButton) : button;
    const int caret = _compact ? splitButton : static_cast<int>(DevicePickerTrigger::kMinWidth);

    while (_viewButtons.size() > _inputs.views.size())
        delete _viewButtons.takeLast();
    while (_viewButtons.size() < _inputs.views.size()) {
        const auto index = _viewButtons.size();
        CallControlButton* view = callDockButton("dockView", this);
        view->setObjectName(QStringLiteral("dockView%1").arg(index));
        connect(view, &AppInteraction::tapped, this, [this, index] {
            if (index < _inputs.views.size())
                callDockRun(_inputs.views.at(index).onPressed);
        });
        _viewButtons.append(view);
    }
    for (qsizetype i = 0; i < _inputs.views.size(); ++i) {
        const DockView& view = _inputs.views.at(i);
        CallControlButton* b = _viewButtons.at(i);
        b->setGlyph(view.icon);
        b->setTone(view.selected ? CallControlTone::on : CallControlTone::off);
        b->setLabel(view.label);
        b->setAccessibleDescription(view.selected ? QStringLiteral("Selected") : QString());
        b->setMetrics(button, icon);
        setBadge(b, view.badgeCount, view.label);
        b->show();
    }

    const bool cameraOn = _inputs.camera && _inputs.camera->active;
    syncSplit(_camera, _inputs.camera, cameraOn ? kDockCamera : kDockCameraOff,
              cameraOn ? CallControlTone::on : CallControlTone::off,
              cameraOn ? QStringLiteral("Turn off camera") : QStringLiteral("Turn on camera"), caret);
    const bool soundOn = _inputs.speaker && _inputs.speaker->active;
    syncSplit(_speaker, _inputs.speaker, soundOn ? kDockSpeaker : kDockSpeakerOff,
              soundOn ? CallControlTone::off : CallControlTone::muted,
              soundOn ? QStringLiteral("Speaker on") : QStringLiteral("Speaker off"), caret);
    const bool muted = _inputs.mic && _inputs.mic->active;
    syncSplit(_mic, _inputs.mic, muted ? kDockMicOff : kDockMic, muted ? CallControlTone::muted : CallControlTone::off,
              muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"), caret);
    for (Split* split : {&_camera, &_speaker, &_mic})
        split->main->setMetrics(split->picker ? splitButton : button, split->picker ? DockMetrics::kIcon : icon);

    const bool sharing = _inputs.screenShare && _inputs.screenShare->active;
    _screenShare->setGlyph(sharing ? kDockScreenOff : kDockScreen);
    _screenShare->setTone(sharing ? CallControlTone::on : CallControlTone::off);
    _screenShare->setLabel(sharing ? QStringLiteral("Stop sharing") : QStringLiteral("Share screen"));
    _screenShare->setToggled(sharing);
    const auto panel = [](CallControlButton* b, const std::optional<DockToggle>& toggle, char32_t glyph,
                          const QString& label) {
        b->setGlyph(glyph);
        b->setTone(toggle && toggle->active ? CallControlTone::on : CallControlTone::off);
        b->setLabel(label);
        b->setToggled(toggle && toggle->active);
    };
    panel(_people, _inputs.people, kDockPeople, QStringLiteral("People"));
    panel(_chat, _inputs.chat, kDockChat, QStringLiteral("Chat"));
    panel(_transcript, _inputs.transcript, kDockTranscript, QStringLiteral("Transcript"));
    setBadge(_chat, _inputs.chat && !_inputs.chat->active ? _inputs.chat->badgeCount : 0, QStringLiteral("Chat"));
    _swap->setGlyph(kDockSwap);
    _swap->setTone(CallControlTone::on);
    _swap->setLabel(QStringLiteral("Swap calls"));
    _minimize->setGlyph(kDockMinimize);
    _minimize->setLabel(QStringLiteral("Minimize"));
    for (CallControlButton* b : {_screenShare, _people, _chat, _transcript, _swap, _minimize})
        b->setMetrics(button, icon);

    const auto shown = [this](DockControlId id, bool present) { return present && !overflowed(id); };
    _camera.main->setVisible(shown(DockControlId::camera, _inputs.camera.has_value()));
    _screenShare->setVisible(shown(DockControlId::screenShare, _inputs.screenShare.has_value()));
    _people->setVisible(shown(DockControlId::people, _inputs.people.has_value()));
    _chat->setVisible(shown(DockControlId::chat, _inputs.chat.has_value()));
    _transcript->setVisible(shown(DockControlId::transcript, _inputs.transcript.has_value()));
    _speaker.main->setVisible(_inputs.speaker.has_value());
    _mic.main->setVisible(_inputs.mic.has_value());
    _swap->setVisible(shown(DockControlId::swap, static_cast<bool>(_inputs.onSwap)));
    _minimize->setVisible(shown(DockControlId::minimize, static_cast<bool>(_inputs.onMinimize)));
    for (Split* split : {&_camera, &_speaker, &_mic})
        if (split->picker)
            split->picker->setVisible(!split->main->isHidden());
    if (_badges.value(_chat) && _chat->isHidden())
        _badges.value(_chat)->hide();

    // More: on while an overflowed panel is open; the chat's unread count while chat is overflowed
    // and closed.
    const auto openAndOverflowed = [this](DockControlId id, const std::optional<DockToggle>& toggle) {
        return overflowed(id) && toggle && toggle->active;
    };
    const bool moreOn = openAndOverflowed(DockControlId::people, _inputs.people)
                        || openAndOverflowed(DockControlId::chat, _inputs.chat)
                        || openAndOverflowed(DockControlId::transcript, _inputs.transcript);
    _moreButton->setTone(moreOn ? CallControlTone::on : CallControlTone::off);
    _moreButton->setMetrics(button, icon);
    const int moreCount = overflowed(DockControlId::chat) && _inputs.chat && !_inputs.chat->active
                              ? _inputs.chat->badgeCount
                              : 0;
    setBadge(_moreButton, moreCount, QStringLiteral("More"));
    _more->setVisible(!_overflow.isEmpty());
    if (_overflow.isEmpty()) {
        _more->close();
        if (_badges.value(_moreButton))
            _badges.value(_moreButton)->hide();
    } else {
        _more->refresh();
    }

    _end->setGlyph(_inputs.endIcon);
    _end->setTone(CallControlTone::end);
    _end->setLabel(_inputs.endLabel);
    _end->setBusy(_inputs.ending);
    _end->setMetrics(button, icon);
    _end->setSplit(CallControlSplit::none, _sizes.endWidth);
    _end->setVisible(static_cast<bool>(_inputs.onEnd));
    place();
}

void CallDock::place()
{
    const int g = DockMetrics::gap(_compact);
    const int margin = _compact || _inputs.dense ? 4 : 8;
    const int button = _sizes.button;
    const double thin = currentTokens().spacing.borderWidthThin;

    struct Item
    {
        QWidget* widget = nullptr;
        int width = 0;
        int height = 0;
        QWidget* caret = nullptr;
        int caretWidth = 0;
    };
    QList<Item> items;
    const auto add = [&items](QWidget* widget, int width, int height) { items.append({widget, width, height}); };
    for (CallControlButton* view : _viewButtons)
        add(view, view->controlSize(), view->controlSize());
    const bool hasViews = !_viewButtons.isEmpty();
    const auto addSplit = [&](const Split& split) {
        if (split.main->isHidden())
            return;
        const int edge = split.main->controlSize();
        Item item{split.main, edge, edge};
        if (split.picker) {
            item.caret = split.picker;
            item.caretWidth = split.caretWidth;
        }
        items.append(item);
    };
    const qsizetype viewCount = items.size();
    addSplit(_camera);
    for (CallControlButton* b : {_screenShare, _people, _chat, _transcript})
        if (!b->isHidden())
            add(b, button, button);
    addSplit(_speaker);
    addSplit(_mic);
    for (CallControlButton* b : {_swap, _minimize})
        if (!b->isHidden())
            add(b, button, button);
    if (!_more->isHidden())
        add(_more, button, button);
    if (!_end->isHidden())
        add(_end, _sizes.endWidth, button);
    const bool divider = hasViews && items.size() > viewCount;

    int rowHeight = 0;
    int rowWidth = 0;
    for (const Item& item : items) {
        rowWidth += item.width + (item.caret ? 1 + item.caretWidth : 0);
        rowHeight = std::max(rowHeight, item.height);
    }
    rowHeight = std::max(rowHeight, button);
    const auto gaps = static_cast<int>(items.size()) - 1 + (divider ? 1 : 0);
    rowWidth += std::max(0, gaps) * g + (divider ? static_cast<int>(std::ceil(thin)) : 0);
    int statusWidth = 0;
    if (_status) {
        const int room = std::max(0, width() - 2 * margin - rowWidth - g);
        statusWidth = std::min(_status->sizeHint().width(), room);
        rowWidth += statusWidth + (items.isEmpty() ? 0 : g);
    }
    const QSize pill(rowWidth + 2 * margin, rowHeight + 2 * margin);
    // The menu shadow falls below the pill: keep it clear of the bottom edge when there is room.
    const int top = std::max(0, std::min((height() - pill.height()) / 2, height() - pill.height() - kShadowRoom));
    _pill = QRect(QPoint((width() - pill.width()) / 2, top), pill);

    int x = _pill.left() + margin;
    const int mid = _pill.center().y();
    if (_status) {
        const int h = std::min(_status->sizeHint().height(), rowHeight);
        _status->setGeometry(x, mid - h / 2, statusWidth, h);
        x += statusWidth + g;
    }
    _divider = {};
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item& item = items.at(i);
        if (divider && i == viewCount) {
            _divider = QRect(x, mid - button / 4, static_cast<int>(std::ceil(thin)), button / 2);
            x += _divider.width() + g;
        }
        item.widget->setGeometry(x, mid - item.height / 2 + (item.height % 2 == 0 ? 0 : 0), item.width, item.height);
        x += item.width;
        if (item.caret) {
            item.caret->setGeometry(x + 1, mid - item.height / 2, item.caretWidth, item.height);
            x += 1 + item.caretWidth;
        }
        x += g;
    }
    // Badges sit on the control's top right corner, 4 points outside it.
    for (auto it = _badges.cbegin(); it != _badges.cend(); ++it) {
        HeaderCountBadge* badge = it.value().data();
        if (!badge)
            continue;
        const QWidget* control = it.key() == _moreButton ? static_cast<const QWidget*>(_more) : it.key();
        const bool shows = badge->count() > 0 && control->isVisibleTo(this)
                           && it.key()->accessibleName().endsWith(QStringLiteral(" unread"));
        if (!shows) {
            badge->hide();
            continue;
        }
        const QRect box = control->geometry();
        badge->move(box.right() + 1 + 4 - badge->width(), box.top() - 4);
        badge->show();
        badge->raise();
    }
    update();
}

QList<QWidget*> CallDock::moreRows()
{
    QList<QWidget*> rows;
    const AppTokens& tokens = currentTokens();
    const auto row = [this, &rows, &tokens](const QString& label, char32_t glyph, std::function<void()> callback,
                                            std::optional<bool> selected, int count) {
        auto* item = new MenuRow(label);
        item->setObjectName(QStringLiteral("dockMoreRow"));
        item->setLeading(MenuMark::ofGlyph(glyph));
        if (selected) {
            item->setSelected(*selected);
            if (*selected)
                item->setTrailing(MenuMark::ofGlyph(kDockCheck, 16, tokens.color(ColorRole::Accent)));
        }
        if (count > 0 && !selected.value_or(false))
            item->setTrailing(callDockCountMark(count));
        QPointer<CallDock> self(this);
        connect(item, &AppInteraction::tapped, this, [self, callback] {
            // The menu closes first; the callback may rebuild the dock.
            if (self)
                self->_more->close();
            callDockRun(callback);
        });
        rows.append(item);
    };
    for (DockControlId id : _overflow) {
        switch (id) {
        case DockControlId::camera: {
            if (!_inputs.camera)
                break;
            const bool on = _inputs.camera->active;
            auto* camera = new DeviceMenuRow(QStringLiteral("Camera"), on ? kDockCamera : kDockCameraOff, on,
                                             _inputs.camera->picker);
            camera->setObjectName(QStringLiteral("dockMoreCamera"));
            // The switch acts in place: the menu stays open.
            connect(camera, &DeviceMenuRow::toggled, this,
                    [this] { callDockRun(_inputs.camera ? _inputs.camera->onPressed : nullptr); });
            rows.append(camera);
            break;
        }
        case DockControlId::screenShare:
            if (_inputs.screenShare)
                row(_inputs.screenShare->active ? QStringLiteral("Stop sharing") : QStringLiteral("Share screen"),
                    _inputs.screenShare->active ? kDockScreenOff : kDockScreen, _inputs.screenShare->onPressed, std::nullopt, 0);
            break;
        case DockControlId::people:
            if (_inputs.people)
                row(QStringLiteral("People"), kDockPeople, _inputs.people->onPressed, _inputs.people->active, 0);
            break;
        case DockControlId::chat:
            if (_inputs.chat)
                row(QStringLiteral("Chat"), kDockChat, _inputs.chat->onPressed, _inputs.chat->active,
                    _inputs.chat->badgeCount);
            break;
        case DockControlId::transcript:
            if (_inputs.transcript)
                row(QStringLiteral("Transcript"), kDockTranscript, _inputs.transcript->onPressed,
                    _inputs.transcript->active, 0);
            break;
        case DockControlId::swap:
            row(QStringLiteral("Swap calls"), kDockSwap, _inputs.onSwap, std::nullopt, 0);
            break;
        case DockControlId::minimize:
            row(QStringLiteral("Minimize"), kDockMinimize, _inputs.onMinimize, std::nullopt, 0);
            break;
        case DockControlId::view:
        case DockControlId::speaker:
        case DockControlId::mic:
            break;
        }
    }
    return rows;
}

QSize CallDock::sizeHint() const
{
    const QList<DockControl> controls = dockControls(_inputs);
    const int margin = _inputs.dense ? 4 : 8;
    const int button = _inputs.dense ? DockMetrics::kDenseButton : DockMetrics::kMaxButton;
    return {dockMinimumWidth(controls, _compact, false), button + 2 * margin + kShadowRoom};
}

void CallDock::paintEvent(QPaintEvent*)
{
    if (_pill.isEmpty())
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int margin = _compact || _inputs.dense ? 4 : 8;
    const double radius = _sizes.button / 2.0 + margin;
    paintBoxShadows(painter, _pill, radius, GlassTheme::menuShadow(), 3);
    const double thin = tokens.spacing.borderWidthThin;
    const QRectF pill = QRectF(_pill).adjusted(thin / 2, thin / 2, -thin / 2, -thin / 2);
    painter.setBrush(tokens.ink(5));
    painter.setPen(QPen(tokens.ink(8), thin));
    painter.drawRoundedRect(pill, radius, radius);
    if (!_divider.isEmpty())
        painter.fillRect(_divider, tokens.ink(15));
}

void CallDock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sync();
}

void CallDock::enterEvent(QEnterEvent* event)
{
    setHovered(_pill.contains(event->position().toPoint()));
}

void CallDock::leaveEvent(QEvent*)
{
    setHovered(false);
}

void CallDock::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(_pill.contains(event->position().toPoint()));
    event->ignore();
}

void CallDock::mousePressEvent(QMouseEvent* event)
{
    // Presses beside the pill belong to what lies behind the dock.
    event->setAccepted(_pill.contains(event->position().toPoint()));
}

void CallDock::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        sync();
}

void CallDock::setHovered(bool hovered)
{
    if (_hovered == hovered)
        return;
    _hovered = hovered;
    Q_EMIT hoveredChanged(hovered);
}

void CallDock::setMenuOpen()
{
    bool open = _more->isOpen();
    for (const Split* split : {&_camera, &_speaker, &_mic})
        open = open || (split->picker && split->picker->isOpen());
    if (_menuOpen == open)
        return;
    _menuOpen = open;
    Q_EMIT menuOpenChanged(open);
}

void holdRevealWithDock(CallDock& dock, CallDockReveal& reveal)
{
    QObject::connect(&dock, &CallDock::hoveredChanged, &reveal, &CallDockReveal::setHovered);
    QObject::connect(&dock, &CallDock::focusedChanged, &reveal, &CallDockReveal::setFocused);
    QObject::connect(&dock, &CallDock::menuOpenChanged, &reveal, &CallDockReveal::setMenuOpen);
    reveal.setHovered(dock.pointerInside());
    reveal.setFocused(dock.focusInside());
    reveal.setMenuOpen(dock.menuOpen());
}

} // namespace tolvik
