#pragma once

#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class HostChannels;

using Json = nlohmann::ordered_json;

// The recording pill's window as the host drives it; the program draws it.
class MeetingPillView
{
public:
    virtual ~MeetingPillView() = default;
    // Shows (or updates) the pill; `elapsedSeconds` none while the recording is not connected.
    virtual void show(const QString& title, std::optional<qint64> elapsedSeconds) = 0;
    virtual void hide() = 0;
    // Called by the view on a click, and on a click of its stop.
    std::function<void()> clicked;
    std::function<void()> stopClicked;
};

// The recording pill of "tolvik/meeting_notices" on Linux: "setRecording" shows, updates or hides
// one small window, its clock counting from "startedAtMs" once a second, and a click on it sends
// "pillClicked" with whether the app is active, a click on its stop "pillStopClicked". The channel's cards are another host's; that host
// hands "setRecording" here (handle()), and until one is installed this answers the channel
// alone.
class MeetingPillHost final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kChannel = QStringLiteral("tolvik/meeting_notices");

    struct Parts
    {
        HostChannels* channels = nullptr;
        Clock* clock = nullptr;
        Scheduler* scheduler = nullptr;
        // Made on the first "setRecording" that shows the pill; unset: nothing is drawn.
        std::function<std::unique_ptr<MeetingPillView>()> makeView;
        // Whether one of the app's own windows is active; unset: false.
        std::function<bool()> appActive;
    };

    explicit MeetingPillHost(Parts parts, QObject* parent = nullptr);
    ~MeetingPillHost() override;

    // Answers "setRecording" on the channel when nothing else answers it yet.
    void install();
    // Whether this method is the pill's.
    static bool handles(const QString& method) { return method == u"setRecording"; }
    [[nodiscard]] QCoro::Task<Json> handle(QString method, Json args);

    void setRecording(const Json& args);
    bool shown() const { return _shown; }

private:
    void tick();
    void clicked();
    void stopClicked();

    Parts _parts;
    std::unique_ptr<MeetingPillView> _view;
    QString _title;
    std::optional<qint64> _startedAtMs;
    bool _shown = false;
    bool _installed = false;
    TimerHandle _ticking;
    AliveToken _alive;
};

} // namespace tolvik
