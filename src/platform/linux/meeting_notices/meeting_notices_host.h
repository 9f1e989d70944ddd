#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QSessionManager;
class QWidget;

namespace tolvik {

class HostChannels;
class MeetingCardWindow;

// This platform's host of "tolvik/meeting_notices": it draws the card it is told to show in one
// card window and reports clicks back to the app side of the channel ("cardAction", "cardPick",
// "cardClosed"). Freedesktop notifications cannot carry the option menus, so cards are our own
// windows. "setRecording" goes to the recording pill's window when one is plugged in.
class MeetingNoticesHost final : public QObject
{
public:
    explicit MeetingNoticesHost(HostChannels& channels);
    ~MeetingNoticesHost() override;

    // Answers the channel from now on.
    void install();
    // The card window while a card is shown; none otherwise.
    MeetingCardWindow* window() const;
    // The pill's feed of "setRecording" maps; without one the last state is only kept.
    void setPillSink(std::function<void(const Json& state)> sink);
    const Json& recordingState() const { return _recording; }

    [[nodiscard]] QCoro::Task<Json> handle(QString method, Json arguments);

    // While a recording runs, closing the main window or ending the desktop session first asks
    // the app to stop it ("quitRequested") and waits for the answer, at most this long.
    static constexpr int kQuitHoldMs = 30'000;
    bool recording() const;
    bool holdingQuit() const { return _holdingQuit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void holdClose(QWidget* window);
    void commitData(QSessionManager& manager);

    void tellApp(QString method, Json arguments);
    void closeWindow();

    HostChannels& _channels;
    std::unique_ptr<MeetingCardWindow> _window;
    std::function<void(const Json&)> _pillSink;
    Json _recording;
    bool _installed = false;
    bool _holdingQuit = false;
    bool _quitAnswered = false;
};

} // namespace tolvik
