#pragma once

#include "models/chat/messages/start_thread_toggle_model.h"

#include <QWidget>

namespace tolvik {

class OptionPicker;
class Pressable;

// "Start a thread: ..." above the composer while it answers a message, with
// the Shared/Private choice of the thread once the mode is on.
class StartThreadToggle : public QWidget
{
public:
    explicit StartThreadToggle(QWidget* parent = nullptr);

    void setModel(StartThreadToggleModel model);
    const StartThreadToggleModel& model() const { return _model; }
    QString text() const;
    Pressable* row() const { return _row; }
    // Null while no chooser is shown.
    OptionPicker* privacyPicker() const;

private:
    StartThreadToggleModel _model;
    Pressable* _row = nullptr;
    OptionPicker* _picker = nullptr;
};

// "Start a thread: " and where the replies go.
QString startThreadToggleText(bool nested);

} // namespace tolvik
