#include "widgets/panels/adaptive_panel.h"

#include "core/theme/apple_spacing.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/panels/sheet_grab_handle.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/window_resize_follower.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {
namespace {

constexpr int kAdaptiveDialogPadding = 24;
constexpr int kAdaptiveDialogGap = 16;

int adaptiveHeightFor(const QWidget* widget, int width)
{
    if (!widget || widget->isHidden())
        return 0;
    if (widget->hasHeightForWidth())
        return widget->heightForWidth(width);
    return widget->sizeHint().height();
}

// The body's scroll area keeps a grown or shrunk body to itself: pass the news
// on, so a route that follows its panel's size places it again.
class AdaptivePanelBodyWatch : public QObject
{
public:
    explicit AdaptivePanelBodyWatch(QWidget* panel) : QObject(panel), _panel(panel) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            QCoreApplication::postEvent(_panel, new QEvent(QEvent::LayoutRequest));
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* _panel;
};

} // namespace

AdaptivePanel::AdaptivePanel(QWidget* title, QWidget* body, QList<QWidget*> actions, double width,
                             double minHeightFraction, bool fullHeight, bool showHandle, QWidget* parent)
    : QWidget(parent), _title(title), _body(body), _actions(std::move(actions)), _width(width),
      _minHeightFraction(minHeightFraction), _fullHeight(fullHeight), _showHandle(showHandle)
{
    setObjectName(QStringLiteral("adaptivePanel"));
    setAttribute(Qt::WA_NoSystemBackground);
    _actions.removeAll(nullptr);

    _column = new QVBoxLayout(this);
    _column->setSpacing(0);

    _handle = new SheetGrabHandle(this);
    _column->addWidget(_handle);
    if (_title) {
        _title->setParent(this);
        _column->addWidget(_title);
    }

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("adaptivePanelBody"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    // The panel paints its own surface; the scroll area must not paint over it.
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                          "{ background: transparent; border: none; }"));
    _bodyHolder = new QWidget;
    _bodyHolder->setObjectName(QStringLiteral("adaptivePanelBodyHolder"));
    _bodyHolder->setAutoFillBackground(false);
    auto* holderLayout = new QVBoxLayout(_bodyHolder);
    holderLayout->setSpacing(0);
    if (_body) {
        _body->setAutoFillBackground(false);
        holderLayout->addWidget(_body);
    }
    _scroll->setWidget(_bodyHolder);
    auto* watch = new AdaptivePanelBodyWatch(this);
    _bodyHolder->installEventFilter(watch);
    if (_body)
        _body->installEventFilter(watch);
    _column->addWidget(_scroll, 1);

    _actionsRow = new QWidget(this);
    _actionsRow->setObjectName(QStringLiteral("adaptivePanelActions"));
    _actionsLayout = new QHBoxLayout(_actionsRow);
    _actionsLayout->setContentsMargins(0, 0, 0, 0);
    _actionsLayout->setSpacing(8);
    for (QWidget* action : _actions)
        action->setParent(_actionsRow);
    _column->addWidget(_actionsRow);
    _actionsRow->setVisible(!_actions.isEmpty());

    _follower = new WindowResizeFollower(this);
    connect(_follower, &WindowResizeFollower::windowResized, this, [this] { refreshForm(); });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    _sheet = usesSheet(this);
    applyForm();
}

AdaptivePanel::~AdaptivePanel() = default;

QWidget* AdaptivePanel::titleText(const QString& text)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("adaptivePanelTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    label->setFont(AppleTypography::role(AppleTypography::semibold(), AppFontSizes::heading()).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    label->setPalette(palette);
    return label;
}

QWidget* AdaptivePanel::messageText(const QString& text)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("adaptivePanelMessage"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    label->setFont(AppleTypography::role(AppleTypography::regular(), AppFontSizes::body()).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    label->setPalette(palette);
    return label;
}

void AdaptivePanel::refreshForm()
{
    const bool sheet = usesSheet(this);
    if (_formKnown && sheet == _sheet)
        return;
    _sheet = sheet;
    applyForm();
    Q_EMIT formChanged(_sheet);
}

void AdaptivePanel::applyForm()
{
    _formKnown = true;
    const double bottomInset = sheetBottomInset(this);
    _handle->setVisible(_sheet && _showHandle);
    if (_sheet) {
        _column->setContentsMargins(0, 0, 0, 0);
        if (_title)
            _title->setContentsMargins(16, _showHandle ? 4 : 16, 16, 12);
        _bodyHolder->layout()->setContentsMargins(16, 0, 16, _actions.isEmpty() ? int(bottomInset) : 0);
        _actionsRow->setContentsMargins(16, 12, 16, int(bottomInset));
    } else {
        _column->setContentsMargins(kAdaptiveDialogPadding, kAdaptiveDialogPadding, kAdaptiveDialogPadding,
                                    kAdaptiveDialogPadding);
        if (_title)
            _title->setContentsMargins(0, 0, 0, kAdaptiveDialogGap);
        _bodyHolder->layout()->setContentsMargins(0, 0, 0, 0);
        _actionsRow->setContentsMargins(0, kAdaptiveDialogPadding, 0, 0);
    }

    // Sheet: all but the last keep their width, the last takes the rest. Dialog:
    // the actions sit at the end of the row.
    while (_actionsLayout->count() > 0)
        delete _actionsLayout->takeAt(0);
    if (!_sheet)
        _actionsLayout->addStretch(1);
    for (int i = 0; i < _actions.size(); ++i) {
        QWidget* action = _actions[i];
        const bool last = i == _actions.size() - 1;
        const bool stretch = _sheet && last;
        if (auto* button = qobject_cast<AppInteraction*>(action))
            button->setFillWidth(stretch);
        action->setSizePolicy(stretch ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
        _actionsLayout->addWidget(action, stretch ? 1 : 0);
    }
    updateGeometry();
    update();
}

int AdaptivePanel::preferredHeight(int width) const
{
    const QMargins outer = _column->contentsMargins();
    const int inner = std::max(0, width - outer.left() - outer.right());
    int height = outer.top() + outer.bottom();
    if (_handle->isVisibleTo(this))
        height += _handle->sizeHint().height();
    if (_title)
        height += adaptiveHeightFor(_title, inner);
    const QMargins bodyMargins = _bodyHolder->layout()->contentsMargins();
    const int bodyWidth = std::max(0, inner - bodyMargins.left() - bodyMargins.right());
    // A body that asks for a minimum height gets it: the scroll area would not shrink it below that anyway.
    const int bodyHeight = adaptiveHeightFor(_body, bodyWidth);
    const bool bodyShown = _body && !_body->isHidden();
    height += (bodyShown ? std::max(bodyHeight, _body->minimumHeight()) : 0) + bodyMargins.top() + bodyMargins.bottom();
    if (!_actions.isEmpty()) {
        const QMargins m = _actionsRow->contentsMargins();
        int row = 0;
        for (QWidget* action : _actions)
            row = std::max(row, action->sizeHint().height());
        height += row + m.top() + m.bottom();
    }
    return height;
}

SheetHeightBounds AdaptivePanel::sheetBounds() const
{
    // Desktop windows have neither a keyboard inset nor a top safe area.
    return sheetHeightBounds(window()->height(), 0, 0, _fullHeight, _minHeightFraction);
}

QRect AdaptivePanel::placement(const QRect& area, Qt::Alignment wideAlignment, const QMargins& wideInset) const
{
    if (_sheet) {
        const SheetHeightBounds bounds = sheetHeightBounds(area.height(), 0, 0, _fullHeight, _minHeightFraction);
        const int height = int(std::clamp<double>(preferredHeight(area.width()), bounds.min, bounds.max));
        return {area.left(), area.top() + area.height() - height, area.width(), height};
    }
    const QRect inner = area.marginsRemoved(wideInset);
    const int width = std::min(int(_width) + 2 * kAdaptiveDialogPadding, inner.width());
    const int height = std::min(preferredHeight(width), inner.height());
    return QStyle::alignedRect(Qt::LeftToRight, wideAlignment, QSize(width, height), inner);
}

void AdaptivePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _follower->follow();
    refreshForm();
}

void AdaptivePanel::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_sheet) {
        const SheetCorners corners = sheetTopRadius();
        path = appRoundedPath(box.adjusted(0, 0, 0, 1), corners.topLeft, corners.topRight, corners.bottomRight,
                              corners.bottomLeft);
    } else {
        const double radius = AppleSpacing::dialogBorderRadius();
        path.addRoundedRect(box, radius, radius);
    }
    painter.setPen(QPen(tokens.ink(InkStep::ink10), 1));
    painter.setBrush(tokens.color(ColorRole::Surface));
    painter.drawPath(path);
}

} // namespace tolvik
