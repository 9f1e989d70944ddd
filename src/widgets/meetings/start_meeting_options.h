#pragma once

#include "widgets/ui/controls/pressable.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

// One start option: a leading picture, then the title over the subtitle, each on one line cut with
// an ellipsis, in a rounded tap area. Without an action it is drawn at half opacity and inert.
class StartMeetingOption : public Pressable
{
    Q_OBJECT

public:
    StartMeetingOption(QWidget* picture, const QString& title, const QString& subtitle, std::function<void()> action,
                       QWidget* parent = nullptr);
    bool hasAction() const { return static_cast<bool>(_action); }
    QString title() const;
    QString subtitle() const;
    double drawnOpacity() const { return hasAction() ? 1.0 : 0.5; }

private:
    std::function<void()> _action;
    QLabel* _title;
    QLabel* _subtitle;
};

// How to meet now: "Online, now", "In person" (only with meeting capture; not while a recording
// runs) and a caption on other apps' calls. It shows the values it is given and tells a choice.
class StartMeetingOptions : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kOtherAppsCaption = "This computer offers to record calls in other apps.";

    explicit StartMeetingOptions(QWidget* parent = nullptr);

    void setCaptureAvailable(bool available);
    void setRecording(bool recording);
    bool inPersonShown() const { return _captureAvailable; }
    bool inPersonChoosable() const { return _captureAvailable && !_recording; }
    // The options listed, in order.
    QList<StartMeetingOption*> options() const;
    QLabel* caption() const { return _caption; }

Q_SIGNALS:
    void onlineChosen();
    void inPersonChosen();

private:
    void rebuild();

    bool _captureAvailable = false;
    bool _recording = false;
    QVBoxLayout* _column;
    QWidget* _rows = nullptr;
    QLabel* _caption = nullptr;
};

} // namespace tolvik
