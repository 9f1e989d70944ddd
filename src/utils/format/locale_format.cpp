#include "utils/format/locale_format.h"

#include "utils/logging/logging.h"
#include "utils/time/local_zone.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <string>

namespace tolvik {

TOLVIK_LOGGING_CATEGORY(lcLocaleFormat, "format")

namespace {

// ICU formatters are costly to build and not meant for concurrent use: each
// thread keeps its own, keyed by what built them. The sets stay small (a few
// locales, zones and skeletons), but are dropped wholesale past a bound.
constexpr size_t kLocaleFormatCacheLimit = 128;

struct LocaleFormatCache
{
    std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> dateFormats;
    std::map<std::string, std::unique_ptr<icu::NumberFormat>> numberFormats;
};

LocaleFormatCache& localeFormatCache()
{
    thread_local LocaleFormatCache cache;
    return cache;
}

std::string localeFormatLocaleName(const QString& locale)
{
    return (locale.isEmpty() ? QLocale().name() : locale).toStdString();
}

icu::Locale localeFormatIcuLocale(const std::string& name)
{
    if (name.find('-') != std::string::npos) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale tagged = icu::Locale::forLanguageTag(name, status);
        if (U_SUCCESS(status))
            return tagged;
    }
    return icu::Locale(name.c_str());
}

icu::UnicodeString localeFormatToIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString localeFormatFromIcu(const icu::UnicodeString& text)
{
    return QString::fromUtf16(text.getBuffer(), text.length());
}

icu::DateTimePatternGenerator* localeFormatGenerator(const std::string& localeName)
{
    auto& cache = localeFormatCache().generators;
    if (auto it = cache.find(localeName); it != cache.end())
        return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(localeFormatIcuLocale(localeName), status));
    if (U_FAILURE(status) || !generator) {
        qCWarning(lcLocaleFormat) << "no date patterns for locale" << localeName.c_str() << u_errorName(status);
        return nullptr;
    }
    if (cache.size() >= kLocaleFormatCacheLimit)
        cache.clear();
    return cache.emplace(localeName, std::move(generator)).first->second.get();
}

icu::UnicodeString localeFormatPattern(const QString& skeleton, const std::string& localeName, bool& ok)
{
    ok = false;
    icu::DateTimePatternGenerator* generator = localeFormatGenerator(localeName);
    if (!generator)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern = generator->getBestPattern(localeFormatToIcu(skeleton), status);
    ok = U_SUCCESS(status);
    return pattern;
}

icu::SimpleDateFormat* localeFormatDateFormat(const QString& skeleton, const std::string& localeName,
                                             const std::string& zoneId, bool asPattern = false)
{
    auto& cache = localeFormatCache().dateFormats;
    const std::string key = localeName + '\n' + zoneId + '\n' + (asPattern ? "=" : "") + skeleton.toStdString();
    if (auto it = cache.find(key); it != cache.end())
        return it->second.get();
    bool ok = asPattern;
    const icu::UnicodeString pattern = asPattern ? localeFormatToIcu(skeleton) : localeFormatPattern(skeleton, localeName, ok);
    if (!ok)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, localeFormatIcuLocale(localeName), status);
    if (U_FAILURE(status))
        return nullptr;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId)));
    if (*zone == icu::TimeZone::getUnknown()) {
        qCWarning(lcLocaleFormat) << "unknown time zone" << zoneId.c_str() << "- using UTC";
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    }
    format->adoptTimeZone(zone.release());
    if (cache.size() >= kLocaleFormatCacheLimit)
        cache.clear();
    return cache.emplace(key, std::move(format)).first->second.get();
}

icu::NumberFormat* localeFormatNumberFormat(const std::string& localeName)
{
    auto& cache = localeFormatCache().numberFormats;
    if (auto it = cache.find(localeName); it != cache.end())
        return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(localeFormatIcuLocale(localeName), status));
    if (U_FAILURE(status) || !format)
        return nullptr;
    if (cache.size() >= kLocaleFormatCacheLimit)
        cache.clear();
    return cache.emplace(localeName, std::move(format)).first->second.get();
}

} // namespace

QString formatDate(Instant instant, const QString& skeleton, const QString& locale, const QString& timeZone)
{
    const std::string zoneId = timeZone.isEmpty() ? localTimeZone().id().toStdString() : timeZone.toStdString();
    icu::SimpleDateFormat* format = localeFormatDateFormat(skeleton, localeFormatLocaleName(locale), zoneId);
    if (!format)
        return {};
    icu::UnicodeString out;
    format->format(UDate(instant.millis()), out);
    return localeFormatFromIcu(out);
}

QString formatDatePattern(Instant instant, const QString& pattern, const QString& locale, const QString& timeZone)
{
    const std::string zoneId = timeZone.isEmpty() ? localTimeZone().id().toStdString() : timeZone.toStdString();
    icu::SimpleDateFormat* format = localeFormatDateFormat(pattern, localeFormatLocaleName(locale), zoneId, true);
    if (!format)
        return {};
    icu::UnicodeString out;
    format->format(UDate(instant.millis()), out);
    return localeFormatFromIcu(out);
}

QString datePattern(const QString& skeleton, const QString& locale)
{
    bool ok = false;
    const icu::UnicodeString pattern = localeFormatPattern(skeleton, localeFormatLocaleName(locale), ok);
    return ok ? localeFormatFromIcu(pattern) : QString();
}

QString formatNumber(double value, int maxFractionDigits, const QString& locale)
{
    icu::NumberFormat* format = localeFormatNumberFormat(localeFormatLocaleName(locale));
    if (!format)
        return QString::number(value);
    format->setMinimumFractionDigits(0);
    format->setMaximumFractionDigits(std::max(0, maxFractionDigits));
    icu::UnicodeString out;
    format->format(value, out);
    return localeFormatFromIcu(out);
}

QString formatInteger(qint64 value, const QString& locale)
{
    icu::NumberFormat* format = localeFormatNumberFormat(localeFormatLocaleName(locale));
    if (!format)
        return QString::number(value);
    icu::UnicodeString out;
    format->format(int64_t(value), out);
    return localeFormatFromIcu(out);
}

QLocale appLocaleFor(const QLocale& system)
{
    if (system.language() == QLocale::C || system.name() == QLatin1String("C"))
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return system;
}

} // namespace tolvik
