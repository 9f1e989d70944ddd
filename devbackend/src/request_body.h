#pragma once

#include "json_util.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <exception>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tolvik::devbackend {

// What a route read of its request's body: the top-level keys it looked up (there or not), and
// whether it took the body whole (iterated, dumped or stored every key).
struct BodyReads
{
    std::set<std::string> keys;
    bool whole = false;
    std::string lastKey; // the key read last: what a wrong type of a value read next names
};

// A key the route needs that the body lacks: the router answers 422 naming it.
class MissingBodyKey : public std::exception
{
public:
    explicit MissingBodyKey(std::string key) : _key(std::move(key)), _what("missing body key: " + _key) {}
    const std::string& key() const { return _key; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    std::string _key;
    std::string _what;
};

// A request's JSON body as routes read it: a Json whose key reads are noted in the request's
// BodyReads (the contract record's "read" and "unread" keys) and whose reads of a key that is not
// there never assert: the const operator[] and at() throw MissingBodyKey instead. Pass it on as
// `const RequestBody&` to keep the noting; a `const Json&` reads unnoted.
class RequestBody : public Json
{
public:
    RequestBody() = default;
    // Without reads, a body whose reads go unnoted: a helper that takes a RequestBody also takes a
    // plain Json (a seed's, a stored record's).
    RequestBody(Json value, std::shared_ptr<BodyReads> reads = {}) : Json(std::move(value)), _reads(std::move(reads)) {}

    template <class K>
    const_iterator find(K&& key) const
    {
        note(key);
        return Json::find(std::forward<K>(key));
    }
    template <class K>
    iterator find(K&& key)
    {
        note(key);
        return Json::find(std::forward<K>(key));
    }
    template <class K>
    bool contains(K&& key) const
    {
        note(key);
        return Json::contains(std::forward<K>(key));
    }
    template <class K>
    size_type count(K&& key) const
    {
        note(key);
        return Json::count(std::forward<K>(key));
    }
    template <class K, class... Fallback>
    auto value(K&& key, Fallback&&... fallback) const
        -> decltype(std::declval<const Json&>().value(std::forward<K>(key), std::forward<Fallback>(fallback)...))
    {
        note(key);
        return Json::value(std::forward<K>(key), std::forward<Fallback>(fallback)...);
    }
    template <class K>
    const Json& operator[](K&& key) const
    {
        need(key);
        return Json::operator[](std::forward<K>(key));
    }
    template <class K>
    Json& operator[](K&& key)
    {
        note(key);
        return Json::operator[](std::forward<K>(key));
    }
    template <class K>
    const Json& at(K&& key) const
    {
        need(key);
        return Json::at(std::forward<K>(key));
    }
    template <class K>
    Json& at(K&& key)
    {
        need(key);
        return Json::at(std::forward<K>(key));
    }

    // Whole-body reads: every key counts as read.
    auto items() const
    {
        noteWhole();
        return Json::items();
    }
    auto items()
    {
        noteWhole();
        return Json::items();
    }
    const_iterator begin() const
    {
        noteWhole();
        return Json::begin();
    }
    iterator begin()
    {
        noteWhole();
        return Json::begin();
    }
    const_iterator cbegin() const
    {
        noteWhole();
        return Json::cbegin();
    }
    template <class... Args>
    string_t dump(Args&&... args) const
    {
        noteWhole();
        return Json::dump(std::forward<Args>(args)...);
    }
    // The body as a plain Json to keep (a stored copy, a whole-body patch): every key counts as read.
    const Json& whole() const
    {
        noteWhole();
        return *this;
    }

    // Notes a key read through a helper that takes the body as a `const Json&`.
    void noteKey(std::string_view key) const
    {
        if (_reads) {
            _reads->keys.emplace(key);
            _reads->lastKey = std::string(key);
        }
    }

private:
    template <class K>
    static constexpr bool isKey()
    {
        return std::is_convertible_v<const std::remove_reference_t<K>&, std::string_view>;
    }
    // Notes the key and throws MissingBodyKey when the object lacks it.
    template <class K>
    void need(const K& key) const
    {
        if constexpr (isKey<K>()) {
            note(key);
            if (is_object() && !Json::contains(std::string_view(key)))
                throw MissingBodyKey(std::string(std::string_view(key)));
        }
    }
    template <class K>
    void note(const K& key) const
    {
        if constexpr (std::is_convertible_v<const K&, std::string_view>)
            noteKey(std::string_view(key));
    }
    void noteWhole() const
    {
        if (_reads)
            _reads->whole = true;
    }

    std::shared_ptr<BodyReads> _reads;
};

// jsonString and hasString of a request body, noting the key; dumpJson takes it whole.
QString jsonString(const RequestBody& object, const char* key);
bool hasString(const RequestBody& object, const char* key);
QByteArray dumpJson(const RequestBody& value);

} // namespace tolvik::devbackend

// A RequestBody made into a Json (`Json kept = *body;`, a member of an answer) is copied as the
// Json it is, and counts as read whole. Without this, nlohmann's converting constructor takes it
// for a type convertible to a string and throws.
NLOHMANN_JSON_NAMESPACE_BEGIN
template <>
struct adl_serializer<tolvik::devbackend::RequestBody, void>
{
    static void to_json(tolvik::devbackend::Json& target, const tolvik::devbackend::RequestBody& body)
    {
        target = body.whole();
    }
};
NLOHMANN_JSON_NAMESPACE_END
