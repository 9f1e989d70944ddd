#pragma once

// What GoogleTest compares and prints for the values most tests compare, compiled once in
// common_comparisons.cpp. Every test unit sees this header through the test precompiled header.
//
// Printers: without them GoogleTest showed a QString as a list of "2-byte object <61-00>" items,
// an Instant, a QColor or a `a + b` of two QStrings as the raw bytes of the object.
// Comparisons: each EXPECT_EQ/NE/LT/... instantiates its helper for the pair of argument types,
// and with it the printers of its failure message; for the same few pairs in nearly every test
// batch that was compiled and generated again in each one.

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringBuilder>

#include <iosfwd>
#include <optional>
#include <string>

// QString, QColor and QStringBuilder live in the global namespace, where argument lookup finds
// their printers.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QStringBuilder<QString, QString>& text, std::ostream* out);
void PrintTo(const QColor& color, std::ostream* out);

namespace tolvik {
void PrintTo(Instant instant, std::ostream* out);
} // namespace tolvik

namespace tolvik::test::detail {
using QStringPair = QStringBuilder<QString, QString>;
} // namespace tolvik::test::detail

// X(helper, left type, right type): the comparisons instantiated once. A pair belongs here when
// most test batches compare it; the rest still instantiate where they are used.
#define TOLVIK_TEST_COMMON_COMPARISONS(X)                                                         \
    X(CmpHelperEQ, QString, QString)                                                              \
    X(CmpHelperEQ, QString, tolvik::test::detail::QStringPair)                                    \
    X(CmpHelperEQ, QByteArray, QByteArray)                                                        \
    X(CmpHelperEQ, std::string, std::string)                                                      \
    X(CmpHelperEQ, bool, bool)                                                                    \
    X(CmpHelperEQ, int, int)                                                                      \
    X(CmpHelperEQ, unsigned int, unsigned int)                                                    \
    X(CmpHelperEQ, long long, int)                                                                \
    X(CmpHelperEQ, long long, long long)                                                          \
    X(CmpHelperEQ, unsigned long, unsigned int)                                                   \
    X(CmpHelperEQ, double, double)                                                                \
    X(CmpHelperEQ, double, int)                                                                   \
    X(CmpHelperEQ, std::optional<QString>, QString)                                               \
    X(CmpHelperEQ, std::optional<QString>, std::optional<QString>)                                \
    X(CmpHelperEQ, std::optional<QString>, std::nullopt_t)                                        \
    X(CmpHelperEQ, std::optional<bool>, bool)                                                     \
    X(CmpHelperEQ, std::optional<int>, int)                                                       \
    X(CmpHelperEQ, std::optional<long long>, int)                                                 \
    X(CmpHelperEQ, std::optional<double>, double)                                                 \
    X(CmpHelperEQ, QList<QString>, QList<QString>)                                                \
    X(CmpHelperEQ, std::optional<QList<QString>>, QList<QString>)                                 \
    X(CmpHelperEQ, QSet<QString>, QSet<QString>)                                                  \
    X(CmpHelperEQ, QList<int>, QList<int>)                                                        \
    X(CmpHelperEQ, QList<bool>, QList<bool>)                                                      \
    X(CmpHelperEQ, QSize, QSize)                                                                  \
    X(CmpHelperEQ, QColor, QColor)                                                                \
    X(CmpHelperEQ, tolvik::Json, tolvik::Json)                                                    \
    X(CmpHelperEQ, tolvik::Json, std::string)                                                     \
    X(CmpHelperEQ, tolvik::Json, bool)                                                            \
    X(CmpHelperEQ, tolvik::Json, int)                                                             \
    X(CmpHelperEQ, std::optional<tolvik::Json>, tolvik::Json)                                     \
    X(CmpHelperEQ, tolvik::Instant, tolvik::Instant)                                              \
    X(CmpHelperEQ, std::optional<tolvik::Instant>, tolvik::Instant)                               \
    X(CmpHelperEQ, std::optional<tolvik::Instant>, std::optional<tolvik::Instant>)                \
    X(CmpHelperEQ, std::optional<tolvik::Instant>, std::nullopt_t)                                \
    X(CmpHelperNE, QString, QString)                                                              \
    X(CmpHelperNE, int, int)                                                                      \
    X(CmpHelperLT, int, int)                                                                      \
    X(CmpHelperLE, int, int)                                                                      \
    X(CmpHelperGT, int, int)                                                                      \
    X(CmpHelperGE, int, int)                                                                      \
    X(CmpHelperGT, long long, int)                                                                \
    X(CmpHelperGE, long long, int)

#define TOLVIK_TEST_DECLARE_COMPARISON(helper, T1, T2)                                            \
    extern template testing::AssertionResult testing::internal::helper<T1, T2>(                   \
        const char*, const char*, const T1&, const T2&);
TOLVIK_TEST_COMMON_COMPARISONS(TOLVIK_TEST_DECLARE_COMPARISON)
#undef TOLVIK_TEST_DECLARE_COMPARISON
