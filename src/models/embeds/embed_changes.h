#pragma once

#include "core/chat/embed_room_table.h"
#include "models/embeds/embed.h"
#include "utils/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <utility>

namespace tolvik {

// One setting of a change set that can also be cleared: not given (left
// alone), given as none (cleared, sent as null) or given a value.
template <typename T>
class EmbedSetting
{
public:
    EmbedSetting() = default;
    EmbedSetting(std::nullopt_t) : _given(true) {} // NOLINT: none clears the setting
    EmbedSetting(std::optional<T> value) : _given(true), _value(std::move(value)) {} // NOLINT
    template <typename U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
                 !std::is_same_v<std::remove_cvref_t<U>, EmbedSetting>)
    EmbedSetting(U&& value) : _given(true), _value(T(std::forward<U>(value))) // NOLINT: a value sets it
    {}

    bool given() const { return _given; }
    const std::optional<T>& value() const { return _value; }

private:
    bool _given = false;
    std::optional<T> _value;
};

// The settings one edit changes; a setting left out is not sent. Built with
// designated initialisers: EmbedChanges(EmbedChangeArgs{.assistantName = std::nullopt}).
struct EmbedChangeArgs
{
    std::optional<QString> name;
    std::optional<EmbedStatus> status;
    std::optional<QStringList> allowedOrigins;
    EmbedSetting<QString> assistantName;
    EmbedSetting<QString> accentColor;
    EmbedSetting<QString> welcomeMessage;
    EmbedSetting<QStringList> suggestedQuestions;
    EmbedSetting<QString> teamLabel;
    // A change set cannot clear the room table: none leaves it alone.
    std::optional<EmbedRoomTable> roomTable;
    EmbedSetting<QString> productName;
    EmbedSetting<QString> mcpConnectionId;
    EmbedSetting<QString> mailAddressId;
    EmbedSetting<double> monthlyCapInr; // rupees
    EmbedSetting<double> personMonthlyCapInr;
    EmbedSetting<qint64> personDailyAnswers;
    bool removeAvatar = false;
};

// The change set of one embed edit: embed JSON keys to their new values,
// only those given, in the embed's own key order. Fixed once made.
class EmbedChanges
{
public:
    EmbedChanges() = default;
    explicit EmbedChanges(const EmbedChangeArgs& args);
    // Keys an edit cannot change (ids, secret state, times) are left out.
    explicit EmbedChanges(const Json& values);

    const Json& values() const { return _values; }
    bool isEmpty() const { return _values.empty(); }

private:
    Json _values = Json::object();
};

} // namespace tolvik
