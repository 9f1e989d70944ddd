#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tolvik {

// How to meet now: "Online, now", "In person" (only with meeting capture; not while a recording
// runs) and a caption on other apps' calls. It shows the values it is given and tells a choice.
class StartMeetingOptions : public QWidget
{
    Q_OBJECT

public:
    // Linux has no system recorder of other apps' calls, so the hint says what holds here.
    static constexpr const char* kOtherAppsCaption = "Calls in other apps can't be recorded on this computer.";

    explicit StartMeetingOptions(QWidget* parent = nullptr);

    void setCaptureAvailable(bool available);
    void setRecording(bool recording);
    bool inPersonShown() const { return _captureAvailable; }
    bool inPersonChoosable() const { return _captureAvailable && !_recording; }

Q_SIGNALS:
    void onlineChosen();
    void inPersonChosen();

private:
    void rebuild();

    bool _captureAvailable = false;
    bool _recording = false;
    QVBoxLayout* _column;
    QWidget* _rows = nullptr;
};

} // namespace tolvik
