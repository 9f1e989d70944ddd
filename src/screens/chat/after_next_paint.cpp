#include "screens/chat/after_next_paint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tolvik {

namespace {

// Lives on `watched`, so it goes with it; ends itself once it ran.
class AfterNextPaint : public QObject
{
public:
    AfterNextPaint(QWidget* watched, std::function<void()> run, int capMs)
        : QObject(watched), _run(std::move(run))
    {
        watched->installEventFilter(this);
        _cap.setSingleShot(true);
        connect(&_cap, &QTimer::timeout, this, [this] { fire(); });
        _cap.start(capMs);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !_queued) {
            // After the paint pass, not inside it: the frame goes out first.
            _queued = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { fire(); });
        }
        return false;
    }

private:
    void fire()
    {
        if (!_run)
            return;
        _cap.stop();
        std::function<void()> run = std::move(_run);
        _run = nullptr;
        deleteLater();
        run();
    }

    std::function<void()> _run;
    QTimer _cap;
    bool _queued = false;
};

} // namespace

void runAfterNextPaint(QWidget* watched, std::function<void()> run, int capMs)
{
    if (!run || !watched)
        return;
    new AfterNextPaint(watched, std::move(run), capMs);
}

} // namespace tolvik
