#include "utils/logging/logging.h"

#include "utils/async/async_errors.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tolvik {
namespace {

struct NamedLoggingCategory
{
    explicit NamedLoggingCategory(QByteArray fullName)
        : name(std::move(fullName)), category(name.constData())
    {
    }
    // QLoggingCategory keeps the pointer to its name: it must live as long.
    QByteArray name;
    QLoggingCategory category;
};

struct LoggingCategoryRegistry
{
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<NamedLoggingCategory>, std::less<>> byComponent;
};

LoggingCategoryRegistry& loggingCategoryRegistry()
{
    // Never destroyed: categories may be used by code running at exit.
    static auto* registry = new LoggingCategoryRegistry;
    return *registry;
}

} // namespace

const QLoggingCategory& logCategory(std::string_view component)
{
    auto& registry = loggingCategoryRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.byComponent.find(component);
    if (it == registry.byComponent.end()) {
        QByteArray fullName = QByteArrayLiteral("tolvik.");
        fullName.append(component.data(), qsizetype(component.size()));
        it = registry.byComponent
                 .emplace(std::string(component), std::make_unique<NamedLoggingCategory>(std::move(fullName)))
                 .first;
    }
    return it->second->category;
}

void configureLogging(bool release)
{
    if (release) {
        QLoggingCategory::setFilterRules(QStringLiteral("tolvik.*.debug=false\ntolvik.*.info=false"));
    } else {
        QLoggingCategory::setFilterRules(QStringLiteral("tolvik.*.debug=true\ntolvik.*.info=true"));
    }
}

void configureLogging()
{
#if defined(NDEBUG) || defined(QT_NO_DEBUG)
    configureLogging(true);
#else
    configureLogging(false);
#endif
}

void debugTagged(QStringView tag, const QString& message)
{
    const QLoggingCategory& category = logCategory("debug");
    if (!category.isDebugEnabled())
        return;
    QString line;
    line.reserve(tag.size() + message.size() + 3);
    line.append(QLatin1Char('[')).append(tag).append(QLatin1String("] ")).append(message);
    QMessageLogger().debug(category).noquote() << line;
}

void logCaughtFailure(const QLoggingCategory& category, QAnyStringView what, QtMsgType type)
{
    logStoredFailure(category, what, std::current_exception(), type);
}

void logStoredFailure(const QLoggingCategory& category, QAnyStringView what, const std::exception_ptr& failure,
                      QtMsgType type)
{
    if (!category.isEnabled(type))
        return;
    const QString line = what.toString() + QLatin1String(" failed: ") + exceptionText(failure);
    QMessageLogger logger;
    switch (type) {
    case QtDebugMsg:
        logger.debug(category).noquote() << line;
        break;
    case QtInfoMsg:
        logger.info(category).noquote() << line;
        break;
    default:
        logger.warning(category).noquote() << line;
        break;
    }
}

void logWarning(std::string_view component, const QString& text)
{
    const QLoggingCategory& category = logCategory(component);
    if (category.isWarningEnabled())
        QMessageLogger().warning(category).noquote() << text;
}

void logInfo(std::string_view component, const QString& text)
{
    const QLoggingCategory& category = logCategory(component);
    if (category.isInfoEnabled())
        QMessageLogger().info(category).noquote() << text;
}

} // namespace tolvik
