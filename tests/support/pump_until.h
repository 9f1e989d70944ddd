#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>

namespace tolvik::test {

// Runs the event loop (socket I/O and database answers need it; FakeClock only
// drives timers) until `done` holds or `capMs` of wall time have passed.
// Answers whether it holds.
inline bool pumpUntil(const std::function<bool()>& done, int capMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > capMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Waits as QTest's QTRY_ macros do (deleteLater runs between checks too), for a gtest assertion:
// those macros report to QTest and return, so under gtest a timeout passed silently.
inline bool tryUntil(const std::function<bool()>& done, int capMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > capMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(500);
    }
    return true;
}

// As pumpUntil, but the thread waits in the event loop between checks, every `everyMs`:
// pumpUntil's own polling keeps the thread busy, so work that waits for an idle
// thread (the window's warm-up) would wait for the cap.
inline bool idleUntil(const std::function<bool()>& done, int capMs = 5000, int everyMs = 20)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(everyMs);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start();
    cap.start(capMs);
    loop.exec();
    return done();
}

// Runs what is already queued on this thread, and what that queues in turn, a
// few rounds deep, without waiting on time: for checking that work which has
// ended left nothing behind.
inline void drainEvents(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace tolvik::test
