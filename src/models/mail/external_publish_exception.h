#pragma once

#include "models/mail/room_audience.h"

#include <QList>
#include <QString>

#include <stdexcept>
#include <string>

namespace tolvik {

// A refusal of the room e-mail endpoints. `humanMessage` is the sentence shown
// to the user; callers may also raise one themselves (a code, no message).
class ExternalPublishException : public std::runtime_error
{
public:
    explicit ExternalPublishException(QString code, QString message = {}, QList<EligibleAddress> eligible = {});

    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    const QList<EligibleAddress>& eligible() const { return _eligible; }

    QString humanMessage() const;
    // "ExternalPublishException(<code>)"
    QString toString() const;

    // What a refused answer carries: the "detail" object's code, message and
    // addresses, a text "detail" as the message, else the status in words.
    static ExternalPublishException fromAnswer(int status, const QByteArray& body);

private:
    QString _code;
    QString _message;
    QList<EligibleAddress> _eligible;
};

} // namespace tolvik
