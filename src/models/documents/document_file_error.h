#pragma once

#include <QString>

#include <stdexcept>

namespace tolvik {

// The one failure of getting an imported document's file: the sentence the viewers show, and
// whether it came from a missing or broken connection (they then show their offline texts).
class DocumentFileException : public std::runtime_error
{
public:
    DocumentFileException(QString message, bool offline)
        : std::runtime_error(message.toStdString()), _message(std::move(message)), _offline(offline)
    {
    }

    const QString& message() const { return _message; }
    bool offline() const { return _offline; }

private:
    QString _message;
    bool _offline;
};

} // namespace tolvik
