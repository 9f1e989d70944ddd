#include "support/common_comparisons.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <QDebug>

#include <ostream>

void PrintTo(const QString& text, std::ostream* out)
{
    // As GoogleTest shows a std::string: quoted and escaped, with the text itself beside
    // when it is not plain ASCII. Text with a lone surrogate has no UTF-8 form that tells it
    // apart, so it is shown by its UTF-16 code units.
    if (text.isValidUtf16())
        *out << testing::PrintToString(text.toStdString());
    else
        *out << testing::PrintToString(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                                                      static_cast<size_t>(text.size())));
}

void PrintTo(const QStringBuilder<QString, QString>& text, std::ostream* out)
{
    PrintTo(QString(text), out);
}

void PrintTo(const QColor& color, std::ostream* out)
{
    // Qt's own text names the colour's spec too, which QColor's equality compares.
    QString text;
    QDebug(&text).nospace() << color;
    *out << text.toStdString();
}

void tolvik::PrintTo(Instant instant, std::ostream* out)
{
    *out << formatWireTime(instant).toStdString();
}

#define TOLVIK_TEST_DEFINE_COMPARISON(helper, T1, T2)                                             \
    template testing::AssertionResult testing::internal::helper<T1, T2>(                          \
        const char*, const char*, const T1&, const T2&);
TOLVIK_TEST_COMMON_COMPARISONS(TOLVIK_TEST_DEFINE_COMPARISON)
#undef TOLVIK_TEST_DEFINE_COMPARISON
