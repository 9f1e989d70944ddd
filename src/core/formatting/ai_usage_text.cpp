#include "core/formatting/ai_usage_text.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace tolvik {

QString aiUsageCost(double usd)
{
    if (!(usd > 0))
        return QStringLiteral("$0.00");
    int decimals = 4;
    if (usd >= 0.01)
        decimals = 2;
    else if (usd >= 0.001)
        decimals = 3;
    return QLatin1Char('$') + QString::number(usd, 'f', decimals);
}

QString aiUsageCount(qint64 count)
{
    if (count >= 1000000)
        return QString::number(static_cast<double>(count) / 1000000.0, 'f', 1) + QLatin1Char('M');
    if (count >= 1000)
        return QString::number(static_cast<double>(count) / 1000.0, 'f', 1) + QLatin1Char('K');
    return QString::number(count);
}

QString aiUsageApproxRupees(double inr)
{
    return QStringLiteral("Rs ") + QString::number(inr, 'f', inr >= 100 ? 0 : 2);
}

QString aiUsageFeatureName(const QString& feature)
{
    QString name = feature;
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!name.isEmpty() && name[0] >= QLatin1Char('a') && name[0] <= QLatin1Char('z'))
        name[0] = name[0].toUpper();
    return name;
}

QString aiUsageProviderName(const QString& provider)
{
    if (provider == QLatin1String("gemini"))
        return QStringLiteral("Google Gemini");
    if (provider == QLatin1String("openai"))
        return QStringLiteral("OpenAI");
    if (provider == QLatin1String("anthropic"))
        return QStringLiteral("Anthropic");
    if (provider == QLatin1String("fireworks"))
        return QStringLiteral("Fireworks AI");
    QString name = provider;
    if (!name.isEmpty() && name[0] >= QLatin1Char('a') && name[0] <= QLatin1Char('z'))
        name[0] = name[0].toUpper();
    return name;
}

std::optional<QColor> aiUsageProviderColor(const QString& provider)
{
    if (provider == QLatin1String("gemini"))
        return QColor(0x42, 0x85, 0xF4);
    if (provider == QLatin1String("openai"))
        return QColor(0x10, 0xA3, 0x7F);
    if (provider == QLatin1String("anthropic"))
        return QColor(0xD9, 0x77, 0x57);
    if (provider == QLatin1String("fireworks"))
        return QColor(0xFF, 0x6B, 0x35);
    return std::nullopt;
}

QString aiUsageModelName(const QString& model)
{
    QString name = model;
    name.replace(QLatin1String("-preview"), QString());
    name.replace(QLatin1String("gemini-"), QLatin1String("Gemini "));
    name.replace(QLatin1String("gpt-"), QLatin1String("GPT-"));
    name.replace(QLatin1String("claude-"), QLatin1String("Claude "));
    name.replace(QLatin1String("-flash"), QLatin1String(" Flash"));
    name.replace(QLatin1String("-pro"), QLatin1String(" Pro"));
    return name;
}

namespace {

void aiUsageTextReplaceFirst(QString& text, QLatin1String from, QLatin1String to)
{
    const qsizetype at = text.indexOf(from);
    if (at >= 0)
        text.replace(at, from.size(), to);
}

} // namespace

QString aiModeModelName(const std::optional<QString>& model)
{
    if (!model || model->isEmpty())
        return QStringLiteral("—");
    QString name = model->mid(model->lastIndexOf(QLatin1Char('/')) + 1);
    name.replace(QLatin1String("-preview"), QString());
    aiUsageTextReplaceFirst(name, QLatin1String("gemini-"), QLatin1String("Gemini "));
    aiUsageTextReplaceFirst(name, QLatin1String("claude-"), QLatin1String("Claude "));
    aiUsageTextReplaceFirst(name, QLatin1String("gpt-"), QLatin1String("GPT-"));
    name.replace(QLatin1String("-flash-lite"), QLatin1String(" Flash-Lite"));
    name.replace(QLatin1String("-flash"), QLatin1String(" Flash"));
    name.replace(QLatin1String("-pro"), QLatin1String(" Pro"));
    return name;
}

QString aiModePriceLine(double input, double output)
{
    return QLatin1Char('$') + QString::number(input, 'f', 2) + QStringLiteral(" · $") + QString::number(output, 'f', 2);
}

QString aiModeProviderLabel(const QString& provider)
{
    if (provider == QLatin1String("gemini"))
        return QStringLiteral("Gemini");
    if (provider == QLatin1String("anthropic"))
        return QStringLiteral("Claude");
    if (provider == QLatin1String("openai"))
        return QStringLiteral("GPT");
    if (provider == QLatin1String("fireworks"))
        return QStringLiteral("Fireworks");
    return provider;
}

QString aiModeTierLabel(const QString& tier)
{
    if (tier == QLatin1String("heavy"))
        return QStringLiteral("Heavy");
    if (tier == QLatin1String("moderate"))
        return QStringLiteral("Moderate");
    if (tier == QLatin1String("low"))
        return QStringLiteral("Low");
    return tier;
}

QString aiModeTierDescription(const QString& tier)
{
    if (tier == QLatin1String("heavy"))
        return QStringLiteral("Thinks longest");
    if (tier == QLatin1String("moderate"))
        return QStringLiteral("Thinks it through");
    if (tier == QLatin1String("low"))
        return QStringLiteral("Light thinking");
    return QString();
}

QString usageShortDate(const QString& day)
{
    const QStringList parts = day.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return day;
    static const std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    bool ok = false;
    int month = parts[1].toInt(&ok);
    if (!ok)
        month = 1;
    int date = parts[2].toInt(&ok);
    if (!ok)
        date = 1;
    const int index = std::clamp(month - 1, 0, 11);
    return QString::fromLatin1(months[static_cast<std::size_t>(index)]) + QLatin1Char(' ') + QString::number(date);
}

} // namespace tolvik
