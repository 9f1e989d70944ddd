#include "widgets/ui/motion/hover_reveal.h"
#include "widgets/ui/motion/window_resize_follower.h"

#include "widgets/ui/controls/app_foundations.h"

#include <QEvent>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char kHoverRevealProperty[] = "tolvikHoverRevealScope";
constexpr char kHoverRevealTrackedProperty[] = "tolvikHoverRevealTracked";

// Keeps a tracked row's flag in step with Enter and Leave.
class HoverRevealTracker : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* row = qobject_cast<QWidget*>(watched);
        if (row && event->type() == QEvent::Enter)
            HoverRevealScope::set(row, true);
        else if (row && event->type() == QEvent::Leave)
            HoverRevealScope::set(row, false);
        return false;
    }
};

} // namespace

void HoverRevealScope::set(QWidget* row, bool hovered)
{
    if (!row)
        return;
    const QVariant old = row->property(kHoverRevealProperty);
    if (old.isValid() && old.toBool() == hovered)
        return;
    row->setProperty(kHoverRevealProperty, hovered);
    for (HoverReveal* reveal : row->findChildren<HoverReveal*>())
        reveal->refresh();
}

void HoverRevealScope::track(QWidget* row)
{
    if (!row || row->property(kHoverRevealTrackedProperty).toBool())
        return;
    row->setProperty(kHoverRevealTrackedProperty, true);
    row->installEventFilter(new HoverRevealTracker(row));
    row->setAttribute(Qt::WA_Hover);
    if (!row->property(kHoverRevealProperty).isValid())
        set(row, row->underMouse());
}

std::optional<bool> HoverRevealScope::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant flag = w->property(kHoverRevealProperty);
        if (flag.isValid())
            return flag.toBool();
        if (w->isWindow())
            break;
    }
    return std::nullopt;
}

HoverReveal::HoverReveal(QWidget* child, QWidget* parent) : QWidget(parent), _child(child)
{
    setObjectName(QStringLiteral("hover-reveal"));
    _windowFollower = new WindowResizeFollower(this);
    connect(_windowFollower, &WindowResizeFollower::windowResized, this, [this] { refresh(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_child) {
        QSizePolicy policy = _child->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        _child->setSizePolicy(policy);
        layout->addWidget(_child);
    }
    QSizePolicy own = sizePolicy();
    own.setRetainSizeWhenHidden(true);
    setSizePolicy(own);
}

HoverReveal::~HoverReveal() = default;

void HoverReveal::refresh()
{
    const std::optional<bool> hovered = HoverRevealScope::of(parentWidget());
    const bool revealed = !hovered.has_value() || *hovered || !isDesktopWidth(this);
    _revealed = revealed;
    // A hidden child keeps its place (retained size) and receives no pointer events.
    if (_child && _child->isHidden() == revealed)
        _child->setVisible(revealed);
}

void HoverReveal::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _windowFollower->follow();
    refresh();
}

} // namespace tolvik

#include "moc_hover_reveal.cpp"
