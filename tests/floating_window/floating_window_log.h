#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace tolvik::test {

// The lines logged under "tolvik.floating_window" while alive, read through a message handler;
// every other line goes on to the handler that was installed before.
class FloatingWindowLog
{
public:
    FloatingWindowLog();
    ~FloatingWindowLog();
    FloatingWindowLog(const FloatingWindowLog&) = delete;
    FloatingWindowLog& operator=(const FloatingWindowLog&) = delete;

    const QStringList& lines() const { return _lines; }
    QList<QtMsgType> types() const { return _types; }
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QStringList _lines;
    QList<QtMsgType> _types;
    QtMessageHandler _previous = nullptr;
};

} // namespace tolvik::test
