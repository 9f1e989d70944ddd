#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

// The platform's speech recogniser, one listening at a time.
class SpeechRecognizer
{
public:
    struct Result
    {
        QStringList readings; // best first
        bool isFinal = false;
        std::optional<double> confidence;
    };
    struct Handlers
    {
        std::function<void(QString code)> error;   // "error_audio_error", "error_no_match", ...
        std::function<void(QString status)> status; // "listening", "done"
    };

    virtual ~SpeechRecognizer() = default;
    // False when it cannot work here.
    [[nodiscard]] virtual QCoro::Task<bool> initialize() = 0;
    virtual void setHandlers(Handlers handlers) = 0;
    // Throws when listening does not start.
    virtual void listen(std::function<void(Result)> onResult) = 0;
    // Both may throw.
    virtual void stop() = 0;
    virtual void cancel() = 0;
};

} // namespace tolvik
