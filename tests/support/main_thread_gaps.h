#pragma once

#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace tolvik::test {

// A watchdog on the calling (main) thread: a short timer notes how long the event loop went
// between two turns. Work that holds the thread (a parse, a long mapping) shows as one long gap.
// It measures and never waits, so it is no timed wait of a test.
class MainThreadGaps
{
public:
    explicit MainThreadGaps(int tickMs = 2)
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(tickMs);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _longestMs = std::max(_longestMs, _sinceLastTurn.restart());
        });
        _sinceLastTurn.start();
        _timer.start();
    }

    // The longest stretch without a turn so far, in ms.
    qint64 longestMs() const { return std::max(_longestMs, _sinceLastTurn.elapsed()); }

private:
    QTimer _timer;
    QElapsedTimer _sinceLastTurn;
    qint64 _longestMs = 0;
};

// A JSON object of about `bytes` bytes: `fields` with a "padding" list of many small rows, the
// shape that makes a parse slow (a page of rooms or messages), which the reader ignores.
inline QByteArray largeJsonAnswer(Json fields, qsizetype bytes = 10 * 1024 * 1024)
{
    QByteArray text = QByteArray::fromStdString(fields.dump());
    text.chop(1);
    text += text.endsWith('{') ? "\"padding\":[" : ",\"padding\":[";
    for (int row = 0; text.size() < bytes; ++row) {
        if (row)
            text += ',';
        text += "{\"id\":\"row-" + QByteArray::number(row) + "\",\"n\":" + QByteArray::number(row) + ",\"ok\":true}";
    }
    text += "]}";
    return text;
}

// How long the calling thread takes to parse and free `text` itself.
inline qint64 mainThreadParseMs(const QByteArray& text)
{
    QElapsedTimer timer;
    timer.start();
    {
        const std::optional<Json> parsed = parseJson(QByteArrayView(text));
        if (!parsed)
            return -1;
    }
    return timer.elapsed();
}

// An answer of `fields` padded until parsing it on the main thread takes at least `atLeastMs`
// (from 1 MB, doubling, at most 32 MB), so a gap well under that time tells a parse done
// elsewhere in a debug build and an optimised one alike.
struct SlowAnswer
{
    QByteArray text;
    qint64 parseOnMainMs = 0;
};

inline SlowAnswer answerSlowToParse(const Json& fields, qint64 atLeastMs = 200)
{
    SlowAnswer answer;
    for (qsizetype bytes = 1024 * 1024;; bytes *= 2) {
        answer.text = largeJsonAnswer(fields, bytes);
        answer.parseOnMainMs = mainThreadParseMs(answer.text);
        if (answer.parseOnMainMs >= atLeastMs || bytes >= 32 * 1024 * 1024)
            return answer;
    }
}

// What a call answered, and the longest main-thread gap while it ran.
template<typename T>
struct WatchedCall
{
    T result;
    qint64 longestGapMs = 0;
};

// Runs `call` to its end under a MainThreadGaps watch and prints the answer's size, its parse time
// on the main thread and the longest gap, named `name`, for the log of a run.
template<typename T>
WatchedCall<T> watchMainThread(const char* name, const SlowAnswer& answer, QCoro::Task<T> call)
{
    WatchedCall<T> watched{T{}, 0};
    {
        const MainThreadGaps gaps;
        watched.result = waitForTask(std::move(call));
        watched.longestGapMs = gaps.longestMs();
    }
    std::printf("[ %s ] %lld KB, parse on the main thread %lld ms, longest main-thread gap %lld ms\n", name,
                qint64(answer.text.size() / 1024), qint64(answer.parseOnMainMs), qint64(watched.longestGapMs));
    return watched;
}

// As watchMainThread, run again (three runs at most) while the gap is not under `boundMs`: a
// parse on the main thread makes every run's gap long, while a stall of a loaded machine, which
// is no fault of the code, seldom comes back twice.
template<typename MakeCall>
auto watchMainThreadUnder(const char* name, const SlowAnswer& answer, qint64 boundMs, MakeCall makeCall)
{
    auto watched = watchMainThread(name, answer, makeCall());
    for (int run = 1; run < 3 && watched.longestGapMs >= boundMs; ++run)
        watched = watchMainThread(name, answer, makeCall());
    return watched;
}

} // namespace tolvik::test
