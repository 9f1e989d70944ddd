#include "widgets/feature_layout/scroll_hiding_header.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <queue>

namespace tolvik {
namespace {

// The header's ground: the column surface, so rows scrolling under it do not show through.
class ScrollHidingHeaderFrame : public QWidget
{
public:
    ScrollHidingHeaderFrame(QWidget* header, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("scroll-hiding-header"));
        setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(header);
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().colors.systemBackground);
    }
};

double scrollHidingEaseOutCubic(double t)
{
    const double u = 1 - t;
    return 1 - u * u * u;
}

// The nearest scroll area at or below `root`, breadth first.
QAbstractScrollArea* scrollHidingNearestArea(QWidget* root)
{
    std::queue<QWidget*> queue;
    queue.push(root);
    while (!queue.empty()) {
        QWidget* w = queue.front();
        queue.pop();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
        for (QObject* child : w->children())
            if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow())
                queue.push(cw);
    }
    return nullptr;
}

} // namespace

ScrollHidingHeader::ScrollHidingHeader(QWidget* header, QWidget* content, QWidget* parent)
    : QWidget(parent), _content(content), _progress([this] {
          _shown = _from + (_target - _from) * scrollHidingEaseOutCubic(_progress.value());
          placeHeader();
      })
{
    _progress.jumpTo(1);
    _content->setParent(this);
    _content->show();
    if (header) {
        _header = new ScrollHidingHeaderFrame(header, this);
        _header->installEventFilter(this);
        _header->raise();
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            const bool within = now && _header && (now == _header || _header->isAncestorOf(now));
            if (within == _focusWithin)
                return;
            _focusWithin = within;
            if (within)
                setShown(true);
        });
    }
    watchScrollArea(scrollHidingNearestArea(_content));
    measure();
}

ScrollHidingHeader::~ScrollHidingHeader() = default;

double ScrollHidingHeader::insetOf(const QWidget* widget)
{
    const QWidget* child = widget;
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; child = w, w = w->parentWidget()) {
        if (auto* header = qobject_cast<const ScrollHidingHeader*>(w)) {
            // Only the content lies under the inset, not the header itself.
            if (child == header->_content)
                return header->contentInset();
            if (child == header->_header)
                return header->outerInset();
        }
    }
    return 0;
}

double ScrollHidingHeader::outerInset() const
{
    return insetOf(this);
}

double ScrollHidingHeader::contentInset() const
{
    return outerInset() + (_header ? _headerHeight : 0);
}

void ScrollHidingHeader::watchScrollArea(QAbstractScrollArea* area)
{
    if (_area) {
        _area->verticalScrollBar()->disconnect(this);
        _area->viewport()->removeEventFilter(this);
    }
    _area = area;
    if (!_area)
        return;
    QScrollBar* bar = _area->verticalScrollBar();
    _lastScrollValue = bar->value();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        const double delta = value - _lastScrollValue;
        _lastScrollValue = value;
        scrollUpdated(value, bar->minimum(), delta);
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int minimum, int maximum) {
        _lastScrollValue = bar->value();
        metricsChanged(bar->value(), minimum, maximum);
    });
    _area->viewport()->installEventFilter(this);
}

void ScrollHidingHeader::scrollUpdated(double pixels, double minimum, double delta)
{
    const double s = pixels - minimum;
    if (s < kRevealWithin)
        setShown(true);
    else if (delta > 0)
        setShown(false);
    else if (delta < 0)
        setShown(true);
}

void ScrollHidingHeader::overscrolled(double overscroll)
{
    if (overscroll < 0)
        setShown(true);
}

void ScrollHidingHeader::metricsChanged(double pixels, double minimum, double maximum)
{
    if (pixels - minimum < kRevealWithin || maximum <= minimum)
        setShown(true);
}

void ScrollHidingHeader::setShown(bool shown)
{
    // A header holding focus stays.
    if (!shown && _focusWithin)
        return;
    const double target = shown ? 1.0 : 0.0;
    if (target == _target)
        return;
    _target = target;
    _from = _shown;
    if (ReducedMotion::instance().enabled()) {
        _progress.jumpTo(1);
        _shown = _target;
        placeHeader();
        return;
    }
    _progress.jumpTo(0);
    _progress.animateTo(1, kSlideMs);
}

void ScrollHidingHeader::placeHeader()
{
    if (!_header)
        return;
    const double a = outerInset();
    const double y = a - (a + _headerHeight) * (1 - _shown);
    _header->setGeometry(0, int(std::round(y)), width(), int(std::round(_headerHeight)));
    // Inner headers move by their own amount; they sit inside the content.
}

void ScrollHidingHeader::measureLater()
{
    if (_measurePending)
        return;
    _measurePending = true;
    QTimer::singleShot(0, this, [this] {
        _measurePending = false;
        measure();
    });
}

void ScrollHidingHeader::measure()
{
    if (_header) {
        const int w = std::max(1, width());
        const double h = _header->hasHeightForWidth() ? _header->heightForWidth(w) : _header->sizeHint().height();
        _headerHeight = std::max(0.0, h);
    }
    placeHeader();
    refreshInset();
}

void ScrollHidingHeader::refreshInset()
{
    const double inset = contentInset();
    if (inset != _lastInset) {
        _lastInset = inset;
        Q_EMIT insetChanged(inset);
        // Headers stacked inside the content read this inset as theirs.
        for (auto* inner : _content->findChildren<ScrollHidingHeader*>())
            inner->measure();
        if (auto* self = qobject_cast<ScrollHidingHeader*>(_content))
            self->measure();
    }
}

QSize ScrollHidingHeader::sizeHint() const
{
    return _content->sizeHint();
}

void ScrollHidingHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _content->setGeometry(rect());
    measure();
}

void ScrollHidingHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    measure();
}

bool ScrollHidingHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _header && event->type() == QEvent::LayoutRequest)
        measureLater();
    // The kind first: the viewport's last events come while its area is being destroyed, when the
    // area must not be asked for anything.
    if (event->type() == QEvent::Wheel && !_area.isNull() && watched == _area->viewport()) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = _area->verticalScrollBar();
        // Pulling past the top.
        if (wheel->angleDelta().y() > 0 && bar->value() <= bar->minimum())
            overscrolled(-wheel->angleDelta().y());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
