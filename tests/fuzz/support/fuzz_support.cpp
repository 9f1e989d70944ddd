#include "support/fuzz_support.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace tolvik::fuzz {
namespace {

void fuzzSupportDropMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

void setUp(int* argc, char*** argv)
{
    qInstallMessageHandler(&fuzzSupportDropMessage);
    // Kept for the whole run: Qt objects and timers need one.
    static QCoreApplication* application = new QCoreApplication(*argc, *argv);
    Q_UNUSED(application);
}

std::optional<Json> json(const uint8_t* data, size_t size)
{
    return parseJson(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
}

void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "property failed: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace tolvik::fuzz
