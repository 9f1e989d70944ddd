#include "models/chat/messages/reaction_bar.h"

#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

namespace tolvik::reaction_bar {

const QStringList& defaultEmojis()
{
    static const QStringList emojis{QStringLiteral("👍"), QStringLiteral("\u2764\uFE0F"), QStringLiteral("😂"),
                                    QStringLiteral("😮"), QStringLiteral("🙏"),           QStringLiteral("👏")};
    return emojis;
}

const QStringList& pickerEmojis()
{
    static const QStringList emojis = defaultEmojis() + QStringList{QStringLiteral("\U0001F622"), QStringLiteral("😡")};
    return emojis;
}

const QStringList& inlineEmojis()
{
    static const QStringList emojis{QStringLiteral("👍"), QStringLiteral("\u2764\uFE0F"), QStringLiteral("😂"),
                                    QStringLiteral("😮"), QStringLiteral("\U0001F625"),   QStringLiteral("🙏"),
                                    QStringLiteral("👏")};
    return emojis;
}

QStringList fromStored(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return defaultEmojis();
    const Json value = Json::parse(stored->toStdString(), nullptr, false);
    if (!value.is_array() || value.empty() || value.size() > size_t(kMaxEmojis))
        return defaultEmojis();
    QStringList bar;
    for (const Json& item : value) {
        if (!item.is_string())
            return defaultEmojis();
        bar.append(QString::fromStdString(item.get<std::string>()));
    }
    return bar;
}

std::optional<QStringList> withAdded(const QStringList& bar, const QString& emoji)
{
    if (emoji.isEmpty() || bar.contains(emoji))
        return std::nullopt;
    QStringList next = bar;
    next.append(emoji);
    if (next.size() > kMaxEmojis)
        next = next.mid(0, kMaxEmojis);
    if (next == bar)
        return std::nullopt;
    return next;
}

QStringList load(const Preferences& preferences)
{
    return fromStored(preferences.getString(kPreferenceKey));
}

void store(Preferences& preferences, const QStringList& bar)
{
    Json list = Json::array();
    for (const QString& emoji : bar)
        list.push_back(emoji.toStdString());
    preferences.setString(kPreferenceKey, QString::fromStdString(list.dump()));
}

bool addToPersisted(Preferences& preferences, const QString& emoji)
{
    const std::optional<QStringList> next = withAdded(load(preferences), emoji);
    if (!next)
        return false;
    store(preferences, *next);
    return true;
}

} // namespace tolvik::reaction_bar
