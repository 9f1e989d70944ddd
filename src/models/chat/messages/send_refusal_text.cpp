#include "models/chat/messages/send_refusal_text.h"

namespace tolvik {

QString sendRefusalDisplayText(const QString& reason)
{
    if (reason == QLatin1String("this person is not accepting messages from you"))
        return QStringLiteral("This person is not accepting messages from you");
    if (reason == QLatin1String("you blocked this person; unblock them to send a message"))
        return QStringLiteral("You blocked this person. Unblock them to send a message.");
    if (reason.isEmpty())
        return reason;
    return reason.left(1).toUpper() + reason.mid(1);
}

} // namespace tolvik
