#include "core/computers/terminal_settings.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

QString terminalJsonText(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

const SyncedPreference<Json>& terminalSettingsPreference()
{
    static const SyncedPreference<Json> preference(QStringLiteral("terminals.settings"), Json::object(),
                                                   &parseJsonObject);
    return preference;
}

const SyncedPreference<Json>& terminalSnippetsPreference()
{
    static const SyncedPreference<Json> preference(QStringLiteral("terminals.snippets"), Json::object(),
                                                   &parseJsonObject);
    return preference;
}

std::optional<double> terminalFontSize(const Json& settings)
{
    if (!settings.is_object())
        return std::nullopt;
    const auto it = settings.find("fontSize");
    if (it == settings.end() || !it->is_number())
        return std::nullopt;
    const double size = it->get<double>();
    if (!(size >= kTerminalFontSizeMin && size <= kTerminalFontSizeMax))
        return std::nullopt;
    return size;
}

Json zoomedTerminalSettings(const Json& settings, int delta)
{
    Json out = settings.is_object() ? settings : Json::object();
    if (delta == 0) {
        out.erase("fontSize");
        return out;
    }
    const double current = terminalFontSize(settings).value_or(kTerminalFontSizeDefault);
    const double rounded = std::floor(current + 0.5);
    out["fontSize"] = std::clamp(rounded + delta, kTerminalFontSizeMin, kTerminalFontSizeMax);
    return out;
}

QString terminalCursorStyleKey(const Json& settings)
{
    if (settings.is_object()) {
        const auto it = settings.find("cursorStyle");
        if (it != settings.end() && it->is_string()) {
            const QString key = terminalJsonText(*it);
            if (key == QLatin1String("bar") || key == QLatin1String("underline"))
                return key;
        }
    }
    return QStringLiteral("block");
}

Json withTerminalCursorStyle(const Json& settings, const QString& key)
{
    Json out = settings.is_object() ? settings : Json::object();
    out["cursorStyle"] = key.toStdString();
    return out;
}

term::TerminalStyle terminalTextStyle(const Json& settings, const QString& monoFamily)
{
    term::TerminalStyle style;
    style.fontSize = terminalFontSize(settings).value_or(kTerminalFontSizeDefault);
    style.height = 1.2;
    if (!monoFamily.isEmpty()) {
        style.fontFamily = monoFamily;
        style.fontFamilyFallback.prepend(QStringLiteral("monospace"));
    }
    return style;
}

term::TerminalCursorType terminalCursorType(const Json& settings)
{
    const QString key = terminalCursorStyleKey(settings);
    if (key == QLatin1String("bar"))
        return term::TerminalCursorType::verticalBar;
    if (key == QLatin1String("underline"))
        return term::TerminalCursorType::underline;
    return term::TerminalCursorType::block;
}

Json TerminalSnippet::toJson() const
{
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    out["text"] = text.toStdString();
    return out;
}

std::vector<TerminalSnippet> terminalSnippets(const Json& snippets)
{
    std::vector<TerminalSnippet> out;
    if (!snippets.is_object())
        return out;
    const auto items = snippets.find("items");
    if (items == snippets.end() || !items->is_array())
        return out;
    for (const Json& item : *items) {
        if (!item.is_object())
            continue;
        const auto id = item.find("id");
        const auto name = item.find("name");
        const auto text = item.find("text");
        if (id == item.end() || name == item.end() || text == item.end() || !id->is_string() || !name->is_string()
            || !text->is_string())
            continue;
        out.push_back({terminalJsonText(*id), terminalJsonText(*name), terminalJsonText(*text)});
    }
    return out;
}

Json terminalSnippetsJson(const std::vector<TerminalSnippet>& snippets)
{
    Json items = Json::array();
    for (const TerminalSnippet& snippet : snippets)
        items.push_back(snippet.toJson());
    Json out = Json::object();
    out["items"] = std::move(items);
    return out;
}

std::optional<TerminalSnippet> makeTerminalSnippet(const QString& name, const QString& text)
{
    const QString trimmed = name.trimmed().left(kTerminalSnippetNameMax).trimmed();
    if (trimmed.isEmpty() || text.isEmpty())
        return std::nullopt;
    return TerminalSnippet{QUuid::createUuid().toString(QUuid::WithoutBraces), trimmed,
                           text.left(kTerminalSnippetTextMax)};
}

std::vector<TerminalSnippet> withoutTerminalSnippet(const std::vector<TerminalSnippet>& snippets, const QString& id)
{
    std::vector<TerminalSnippet> out;
    for (const TerminalSnippet& snippet : snippets)
        if (snippet.id != id)
            out.push_back(snippet);
    return out;
}

} // namespace tolvik
