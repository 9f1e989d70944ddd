#include "widgets/feature_layout/entity_editor_bar.h"

#include "core/layout/linked_column_item_controls.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/window_resize_follower.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace tolvik {
namespace {

constexpr char32_t kEditorBarBackGlyph = 0xE048;
constexpr char32_t kEditorBarOpenFullGlyph = 0xE0B9;
constexpr int kEditorBarGap = 8;

QWidget* editorBarWindowOf(const QWidget* w)
{
    return w ? w->window() : nullptr;
}

// The scope's or config's action, as it stands now; without one the button is disabled.
void connectEditorBarAction(AppIconButton* button, std::function<void()> action)
{
    button->setInteractionEnabled(static_cast<bool>(action));
    QObject::connect(button, &AppInteraction::tapped, button, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace

EntityEditorBar::EntityEditorBar(EntityEditorBarConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("entity-editor-bar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    for (QWidget* w : _config.leadingActions) {
        _leading.append(w);
        w->setParent(this);
        w->installEventFilter(this);
    }
    if (_config.caption) {
        _caption = new ClampedText(
            *_config.caption, [] { return AppleTypography::captionStyle().toFont(); },
            [] { return currentTokens().ink(50); }, 1, this);
        _caption->setObjectName(QStringLiteral("entity-editor-caption"));
    }
    const bool muted = _config.titleMuted;
    _title = new ClampedText(
        _config.title,
        [] {
            TextStyle style = AppleTypography::subheadStyle().withWeight(600);
            style.size = 15;
            return style.toFont();
        },
        [muted] { return currentTokens().ink(muted ? 50 : 90); }, 1, this);
    _title->setObjectName(_config.titleKey.isEmpty() ? QStringLiteral("entity-editor-title") : _config.titleKey);
    if (_config.status)
        _config.status->setParent(this);
    _status = _config.status;
    // An action taken from another bar is shown only with this one: it is placed when it shows.
    for (QWidget* w : _config.actions) {
        _actions.append(w);
        w->setParent(this);
        w->installEventFilter(this);
    }
    _follower = new WindowResizeFollower(this);
    connect(_follower, &WindowResizeFollower::windowResized, this, [this] { relayout(); });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    rebuildLinkedControls();
}

EntityEditorBar::~EntityEditorBar() = default;

QWidget* EntityEditorBar::captionText() const
{
    return _caption;
}

int EntityEditorBar::horizontalPadding() const
{
    const QWidget* window = editorBarWindowOf(this);
    return (window && window->width() >= 640) ? 16 : 12;
}

void EntityEditorBar::rebuildLinkedControls()
{
    const std::optional<LinkedColumnItemControls> linked = LinkedColumnItemControls::maybeOf(parentWidget());
    _linkedShown = linked.has_value();
    delete _back;
    _back = nullptr;
    delete _openFullPage;
    _openFullPage = nullptr;
    if (linked) {
        const bool steps = static_cast<bool>(linked->onBack);
        _back = new AppIconButton(kEditorBarBackGlyph,
                                  steps ? QStringLiteral("Back to linked work") : QStringLiteral("Close"), this);
        connectEditorBarAction(_back, steps ? linked->onBack : linked->onClose);
        if (linked->onOpenFull) {
            _openFullPage = new AppIconButton(kEditorBarOpenFullGlyph, QStringLiteral("Open full page"), this);
            _openFullPage->setObjectName(QStringLiteral("linked-column-open-full-page"));
            connectEditorBarAction(_openFullPage, linked->onOpenFull);
        }
    } else if (_config.onBack) {
        _back = new AppIconButton(_config.backIcon.value_or(kEditorBarBackGlyph),
                                  _config.backLabel.value_or(QStringLiteral("Back")), this);
        connectEditorBarAction(_back, _config.onBack);
    }
    if (_back) {
        _back->setObjectName(QStringLiteral("entity-editor-back"));
        _back->setBoxSize(32);
        _back->show();
    }
    if (_openFullPage)
        _openFullPage->show();
    relayout();
}

QSize EntityEditorBar::sizeHint() const
{
    return {400, kHeight};
}

void EntityEditorBar::relayout()
{
    const int pad = horizontalPadding();
    const int h = height();
    const int rowWidth = std::max(0, width() - 2 * pad);
    auto centre = [h](QWidget* w, int x, int wd) {
        const int hh = std::min(h, w->sizeHint().height());
        w->setGeometry(x, (h - hh) / 2, wd, hh);
    };

    // Fixed pieces first, from both ends; the title area takes what is left.
    int left = pad;
    for (QWidget* w : _leading) {
        // A control that shows nothing (a show-list button without a list to show) takes no room.
        if (!w || w->isHidden() || w->parentWidget() != this)
            continue;
        centre(w, left, w->sizeHint().width());
        left += w->sizeHint().width() + kEditorBarGap;
    }
    if (_back) {
        centre(_back, left, _back->sizeHint().width());
        left += _back->sizeHint().width() + kEditorBarGap;
    }
    int right = width() - pad;
    auto placeRight = [&](QWidget* w) {
        // An action a newer bar took over is that bar's to place.
        if (!w || w->isHidden() || w->parentWidget() != this)
            return;
        const int wd = w->sizeHint().width();
        right -= wd;
        centre(w, right, wd);
        right -= kEditorBarGap;
    };
    if (_openFullPage)
        placeRight(_openFullPage);
    for (auto it = _actions.rbegin(); it != _actions.rend(); ++it)
        placeRight(*it);
    if (_caption) {
        const int maxCaption = int(rowWidth * 0.35);
        const int wd = std::min(_caption->sizeHint().width(), std::max(0, maxCaption));
        centre(_caption, left, wd);
        left += wd + kEditorBarGap;
    }
    const int area = std::max(0, right + kEditorBarGap - left - kEditorBarGap);
    int titleWidth = area;
    QWidget* status = _status && _status->parentWidget() == this ? _status.data() : nullptr;
    if (status) {
        // The title always keeps at least half of its area.
        const int maxStatus = std::max(0, (area - kEditorBarGap) / 2);
        const int statusWidth = std::min(status->sizeHint().width(), maxStatus);
        titleWidth = std::min(_title->sizeHint().width(), std::max(0, area - kEditorBarGap - statusWidth));
        centre(_title, left, titleWidth);
        centre(status, left + titleWidth + kEditorBarGap, statusWidth);
    } else {
        centre(_title, left, titleWidth);
    }
}

void EntityEditorBar::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.fillRect(rect(), tokens.colors.surfacePanel);
    const double line = appPaneBorderWidth(devicePixelRatioF(), tokens.spacing.borderWidthHairline);
    painter.fillRect(QRectF(0, height() - line, width(), line), tokens.colors.separator);
}

void EntityEditorBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void EntityEditorBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _follower->follow();
    // A bar built inside content that a column placed later takes the column's controls now.
    if (LinkedColumnItemControls::inItem(parentWidget()) != _linkedShown) {
        rebuildLinkedControls();
        return;
    }
    relayout();
}

bool EntityEditorBar::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) && watched->parent() == this)
        relayout();
    return QWidget::eventFilter(watched, event);
}

bool EntityEditorBar::event(QEvent* event)
{
    // A piece whose size changed (a save state's longer text) asks for room: it gets it.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void EntityEditorBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        rebuildLinkedControls();
}

} // namespace tolvik
