#include "widgets/media_viewer/route_fade.h"

#include "widgets/ui/motion/app_transition.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QGraphicsOpacityEffect>
#include <QEvent>
#include <QWidget>

namespace tolvik {

RouteFade::RouteFade(QWidget* page) : QObject(page), _page(page)
{
    _transition = std::make_unique<AppTransition>([this] { apply(); });
    _transition->jumpTo(1);
}

RouteFade::~RouteFade() = default;

double RouteFade::opacity() const
{
    return _transition->value();
}

bool RouteFade::isRunning() const
{
    return _transition->isRunning();
}

void RouteFade::fadeIn(int durationMs)
{
    _done = nullptr;
    _transition->jumpTo(0);
    _transition->animateTo(1, ReducedMotion::instance().enabled() ? 0 : durationMs);
    apply();
}

void RouteFade::fadeOut(std::function<void()> done, int durationMs)
{
    _done = std::move(done);
    _transition->animateTo(0, ReducedMotion::instance().enabled() ? 0 : durationMs);
    apply();
}

void RouteFade::apply()
{
    if (!_page)
        return;
    const double value = _transition->value();
    const bool settledOpaque = value >= 1 && !_transition->isRunning();
    if (settledOpaque) {
        // Fully shown: no effect, so the page paints as usual.
        if (_effect)
            _page->setGraphicsEffect(nullptr);
    } else {
        if (!_effect) {
            _effect = new QGraphicsOpacityEffect(_page);
            _page->setGraphicsEffect(_effect);
        }
        _effect->setOpacity(value);
    }
    if (value <= 0 && !_transition->isRunning() && _done) {
        std::function<void()> done = std::move(_done);
        _done = nullptr;
        done();
    }
}

} // namespace tolvik

namespace tolvik {

namespace {

// Keeps a page over the whole of its window.
class RouteFadeFollower : public QObject
{
public:
    RouteFadeFollower(QWidget* page, QWidget* window) : QObject(page), _page(page)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (_page && event->type() == QEvent::Resize && watched == _page->parentWidget())
            _page->setGeometry(_page->parentWidget()->rect());
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> _page;
};

} // namespace

RouteFade* presentOverWindow(QWidget* page, QWidget* window)
{
    page->setParent(window);
    page->setGeometry(window->rect());
    new RouteFadeFollower(page, window);
    auto* fade = new RouteFade(page);
    page->show();
    page->raise();
    page->setFocus();
    fade->fadeIn(RouteFade::kInMs);
    return fade;
}

void dismissFromWindow(QWidget* page, RouteFade* fade)
{
    if (!page)
        return;
    page->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!fade) {
        page->hide();
        page->deleteLater();
        return;
    }
    QPointer<QWidget> guard(page);
    fade->fadeOut([guard] {
        if (!guard)
            return;
        guard->hide();
        guard->deleteLater();
    });
}

void leaveWindow(QWidget* page, RouteFade* fade)
{
    if (!page)
        return;
    if (!fade) {
        page->hide();
        return;
    }
    page->clearFocus();
    dismissFromWindow(page, fade);
}

} // namespace tolvik
