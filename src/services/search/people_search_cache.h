#pragma once

#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QList>
#include <QPair>
#include <QString>

#include <any>
#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// Turns one found person into a JSON object and back, for the durable copy.
template <typename T>
struct PeopleSearchCodec
{
    std::function<Json(const T&)> toJson;
    std::function<T(const Json&)> fromJson; // may throw: the whole durable entry is then ignored
};

// The queries of one scope with their results, oldest first.
template <typename T>
using PeopleSearchQueries = QList<QPair<QString, QList<T>>>;

namespace people_search_detail {

// The process memory: scope -> PeopleSearchQueries<T> of the scope's result type.
std::any* heldScope(const QString& scope);
void storeScope(const QString& scope, std::any queries);
// The durable text of a scope; none when the store has none.
std::optional<QString> readDurable(const QString& scope);
void writeDurable(const QString& scope, const QString& text);

template <typename T>
qsizetype queryIndex(const PeopleSearchQueries<T>& queries, const QString& query)
{
    for (qsizetype i = 0; i < queries.size(); ++i) {
        if (queries[i].first == query)
            return i;
    }
    return -1;
}

} // namespace people_search_detail

// Recent people-search results per scope: a process-wide memory of at most 30
// queries per scope (newest last) and, for searches with a codec, a durable
// copy under "people_search_cache:<scope>" in the preferences store. Only
// save() fills the memory; load() reads it, or else the durable copy.
class PeopleSearchCache
{
public:
    static constexpr qsizetype kQueriesPerScope = 30;
    static constexpr const char* kKeyPrefix = "people_search_cache:";

    static QString prefsKey(const QString& scope) { return QLatin1String(kKeyPrefix) + scope; }

    // The store of the durable copies; nullptr: Preferences::instance().
    static void setStoreForTesting(Preferences* store);
    static Preferences& store();
    // Forgets the memory (a restart, for tests).
    static void clearMemoryForTesting();

    // A scope text no other search function ever gets in this process.
    static QString uniqueResultsScope();

    // What memory holds for the query; never reads the durable copy.
    template <typename T>
    static std::optional<QList<T>> held(const QString& scope, const QString& query)
    {
        const auto* queries = memoryOf<T>(scope);
        if (!queries)
            return std::nullopt;
        const qsizetype at = people_search_detail::queryIndex(*queries, query);
        if (at < 0)
            return std::nullopt;
        return (*queries)[at].second;
    }

    // The scope's queries: from memory when it holds the scope, else (with a
    // codec) from the durable copy; unreadable or foreign text gives none.
    template <typename T>
    static PeopleSearchQueries<T> load(const QString& scope, const std::optional<PeopleSearchCodec<T>>& codec)
    {
        if (const auto* queries = memoryOf<T>(scope))
            return *queries;
        if (!codec)
            return {};
        const std::optional<QString> text = people_search_detail::readDurable(scope);
        if (!text)
            return {};
        try {
            const std::optional<Json> object = parseJson(*text);
            if (!object || !object->is_object())
                return {};
            PeopleSearchQueries<T> queries;
            for (const auto& [query, list] : object->items()) {
                if (!list.is_array())
                    continue;
                QList<T> results;
                for (const Json& item : list) {
                    if (item.is_object())
                        results.append(codec->fromJson(item));
                }
                queries.append({qStringFromUtf8(query), results});
            }
            return queries;
        } catch (...) {
            return {};
        }
    }

    // Records the query as the newest of its scope, drops the oldest beyond 30,
    // and writes the durable copy when there is a codec (a failed write is ignored).
    template <typename T>
    static void save(const QString& scope, const std::optional<PeopleSearchCodec<T>>& codec, const QString& query,
                     const QList<T>& results)
    {
        PeopleSearchQueries<T> queries = load<T>(scope, codec);
        if (const qsizetype at = people_search_detail::queryIndex(queries, query); at >= 0)
            queries.removeAt(at);
        queries.append({query, results});
        while (queries.size() > kQueriesPerScope)
            queries.removeFirst();
        people_search_detail::storeScope(scope, queries);
        if (!codec)
            return;
        try {
            Json object = Json::object();
            for (const auto& [text, list] : queries) {
                Json items = Json::array();
                for (const T& item : list)
                    items.push_back(codec->toJson(item));
                object[text.toStdString()] = std::move(items);
            }
            people_search_detail::writeDurable(scope, toJsonString(object));
        } catch (...) {
            // The durable copy is best effort; the memory copy still holds the results.
            logCaughtFailure(logCategory("search"), "saving the people search answers", QtDebugMsg);
        }
    }

private:
    template <typename T>
    static const PeopleSearchQueries<T>* memoryOf(const QString& scope)
    {
        const std::any* held = people_search_detail::heldScope(scope);
        return held ? std::any_cast<PeopleSearchQueries<T>>(held) : nullptr;
    }
};

} // namespace tolvik
