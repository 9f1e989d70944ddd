#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <stdexcept>

namespace tolvik {

// A tracker action the main window refused or could not do; the message is the user's sentence.
class TrackerActionFailed : public std::runtime_error
{
public:
    explicit TrackerActionFailed(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

// The message the tracker window sends for an action: {"name": name, "args": args}
// (an args value that is not an object is sent as an empty object).
Json trackerActionCall(const QString& name, const Json& args);

} // namespace tolvik
