#pragma once

#include "utils/time/instant.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

namespace tolvik {

// The messages this device sent lately, so that replies to them (threads an
// agent opened, agent turns) are recognised as answers to our own sends.
class SentMessageWindow
{
public:
    explicit SentMessageWindow(qint64 windowMs = 60000) : _windowMs(windowMs) {}

    // Notes that this device sent the message now.
    void record(const QString& messageId);
    // The ids sent within the window; older ones are forgotten.
    QSet<QString> current();

private:
    void forgetOld(Instant now);

    qint64 _windowMs;
    QList<QPair<QString, Instant>> _sent; // oldest first
};

} // namespace tolvik
