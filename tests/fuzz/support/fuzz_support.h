#pragma once

#include "utils/json/json.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// What every harness shares: a quiet Qt (log lines would slow each run and
// fill the output) with an application object, and the input as text or JSON.
namespace tolvik::fuzz {

// Called once from LLVMFuzzerInitialize.
void setUp(int* argc, char*** argv);

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input parsed as JSON, when it is JSON.
std::optional<Json> json(const uint8_t* data, size_t size);

// Stops the run with a message when a property of the code under test fails.
[[noreturn]] void fail(const char* what, const QString& detail);

} // namespace tolvik::fuzz
