#pragma once

#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QPointer>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QWidget;

namespace tolvik {

class AppTransition;

// The fade of a full-window page (the media viewer, the picture editor):
// in when it opens, out when it closes, at once while the user asked for
// reduced motion. Ticks on the process Scheduler.
class RouteFade : public QObject
{
public:
    static constexpr int kInMs = 220;
    static constexpr int kOutMs = 180;

    explicit RouteFade(QWidget* page);
    ~RouteFade() override;

    void fadeIn(int durationMs = kInMs);
    // `done` runs once the page is fully transparent.
    void fadeOut(std::function<void()> done, int durationMs = kOutMs);
    double opacity() const;
    bool isRunning() const;

private:
    void apply();

    QPointer<QWidget> _page;
    QPointer<QGraphicsOpacityEffect> _effect;
    std::unique_ptr<AppTransition> _transition;
    std::function<void()> _done;
};

} // namespace tolvik

namespace tolvik {

// Shows `page` over the whole of `window` (following its size) with the
// keyboard focus, fading in; answers its fade.
RouteFade* presentOverWindow(QWidget* page, QWidget* window);
// The text a full-window page finishes with through `finished`; empty when
// the page went without finishing.
template<typename Page>
[[nodiscard]] QCoro::Task<QString> awaitPageResult(Page* page, void (Page::*finished)(const QString&))
{
    auto result = std::make_shared<Completer<QString>>();
    QObject::connect(page, finished, page, [result](const QString& text) { result->complete(text); });
    QObject::connect(page, &QObject::destroyed, [result] { result->complete(QString()); });
    co_return co_await result->task();
}
// Fades `page` out (when it has a fade) and deletes it.
void dismissFromWindow(QWidget* page, RouteFade* fade);
// A page shown by presentOverWindow (it has a fade) leaves as
// dismissFromWindow; one its owner placed is only hidden.
void leaveWindow(QWidget* page, RouteFade* fade);

} // namespace tolvik
