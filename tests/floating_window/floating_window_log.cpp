#include "floating_window/floating_window_log.h"

#include <cstring>

namespace tolvik::test {

namespace {
FloatingWindowLog* floatingWindowLogCurrent = nullptr;
} // namespace

FloatingWindowLog::FloatingWindowLog()
{
    // Info lines are what the plug-in reports with; a process's rules must not hide them here.
    QLoggingCategory::setFilterRules(QStringLiteral("tolvik.floating_window.info=true\ntolvik.floating_window.warning=true"));
    floatingWindowLogCurrent = this;
    _previous = qInstallMessageHandler(&FloatingWindowLog::handle);
}

FloatingWindowLog::~FloatingWindowLog()
{
    qInstallMessageHandler(_previous);
    floatingWindowLogCurrent = nullptr;
}

void FloatingWindowLog::clear()
{
    _lines.clear();
    _types.clear();
}

void FloatingWindowLog::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    FloatingWindowLog* log = floatingWindowLogCurrent;
    if (log && context.category && std::strcmp(context.category, "tolvik.floating_window") == 0) {
        log->_lines.append(message);
        log->_types.append(type);
        return;
    }
    if (log && log->_previous)
        log->_previous(type, context, message);
}

} // namespace tolvik::test
