#pragma once

#include "contract_record.h"
#include "json_util.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tolvik::devbackend {

struct HttpRequest;

// What a route read of its request's body (or a gateway frame): the keys it looked up (there or
// not) by path ("message", "message.attachments[].name"), and the values it took whole (iterated,
// dumped or stored), by the same paths ("" is the whole body).
struct BodyReads
{
    std::set<std::string> keys;
    std::set<std::string> wholes;
    std::string lastKey; // the key read last: what a wrong type of a value read next names
    bool unchanged = false; // the write found nothing to change, so it had nothing to tell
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
// there never assert: the const operator[] and at() throw MissingBodyKey instead. A value read
// through operator[], at(), value() or elements() is itself a RequestBody that notes its own keys
// by path ("message.text", "items[].name"), so nested reads count too. Pass it on as
// `const RequestBody&` (or `const auto&`) to keep the noting; a `const Json&` reads unnoted, and
// the contract record then judges none of that value's keys.
class RequestBody : public Json
{
public:
    RequestBody() = default;
    // Without reads, a body whose reads go unnoted: a helper that takes a RequestBody also takes a
    // plain Json (a seed's, a stored record's).
    RequestBody(Json value, std::shared_ptr<BodyReads> reads = {}, std::string path = {})
        : Json(std::move(value)), _reads(std::move(reads)), _path(std::move(path))
    {
    }
    // Copies share the reads but not the views of values, which belong to one copy's storage.
    RequestBody(const RequestBody& other) : Json(static_cast<const Json&>(other)), _reads(other._reads), _path(other._path) {}
    RequestBody(RequestBody&& other) noexcept
        : Json(static_cast<Json&&>(other)), _reads(std::move(other._reads)), _path(std::move(other._path))
    {
        other._views.reset();
    }
    RequestBody& operator=(const RequestBody& other)
    {
        if (this != &other) {
            Json::operator=(static_cast<const Json&>(other));
            _reads = other._reads;
            _path = other._path;
            _views.reset();
        }
        return *this;
    }
    RequestBody& operator=(RequestBody&& other) noexcept
    {
        if (this != &other) {
            Json::operator=(static_cast<Json&&>(other));
            _reads = std::move(other._reads);
            _path = std::move(other._path);
            _views.reset();
            other._views.reset();
        }
        return *this;
    }
    ~RequestBody() = default;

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
    // A structured value comes back as a RequestBody that notes its keys; a scalar as it is.
    template <class K, class... Fallback>
    auto value(K&& key, Fallback&&... fallback) const
    {
        note(key);
        using Value = decltype(std::declval<const Json&>().value(std::forward<K>(key), std::forward<Fallback>(fallback)...));
        if constexpr (std::is_same_v<std::decay_t<Value>, Json> && isKey<K>()) {
            std::string path = childPath(std::string_view(key));
            return RequestBody(Json::value(std::forward<K>(key), std::forward<Fallback>(fallback)...), _reads, std::move(path));
        } else {
            return Json::value(std::forward<K>(key), std::forward<Fallback>(fallback)...);
        }
    }
    template <class K>
    const RequestBody& operator[](K&& key) const
    {
        need(key);
        return child(key);
    }
    // Read as the const one, but a key that is not there reads as null (nothing is added).
    template <class K>
    const RequestBody& operator[](K&& key)
    {
        note(key);
        return child(key, true);
    }
    template <class K>
    const RequestBody& at(K&& key) const
    {
        need(key);
        return child(key);
    }
    // Every element of an array as a RequestBody ("items[].name"); nothing for any other value.
    std::vector<std::reference_wrapper<const RequestBody>> elements() const
    {
        std::vector<std::reference_wrapper<const RequestBody>> out;
        if (is_array()) {
            out.reserve(size());
            for (size_type i = 0; i < size(); ++i)
                out.emplace_back(child(i));
        }
        return out;
    }

    // Whole-value reads: every key under this value counts as read.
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
    // The value as a plain Json to keep (a stored copy, a whole-body patch): every key counts as read.
    const Json& whole() const
    {
        noteWhole();
        return *this;
    }

    // Notes a key read through a helper that takes the body as a `const Json&`.
    void noteKey(std::string_view key) const
    {
        if (_reads) {
            std::string path = childPath(key);
            _reads->lastKey = path;
            _reads->keys.insert(std::move(path));
        }
    }
    // Where this value sits in the body: "" for the body, "message.attachments[]" for an element.
    const std::string& path() const { return _path; }

private:
    template <class K>
    static constexpr bool isKey()
    {
        return std::is_convertible_v<const std::remove_reference_t<K>&, std::string_view>;
    }
    std::string childPath(std::string_view key) const
    {
        std::string path = _path;
        if (!path.empty())
            path += '.';
        path += key;
        return path;
    }
    // The value under a key (or at an index) as a RequestBody kept beside this one, so references and
    // iterators to it stay good while this value lives; null when there is none.
    template <class K>
    const RequestBody& child(const K& key, bool nullHoldsNothing = false) const
    {
        if (!_views)
            _views = std::make_shared<std::map<std::string, std::unique_ptr<RequestBody>>>();
        std::string path;
        const Json* value = nullptr;
        // A read past a value that holds no keys (or elements) fails as the plain Json's does.
        if constexpr (isKey<K>()) {
            path = childPath(std::string_view(key));
            if (!is_object() && !(nullHoldsNothing && is_null()))
                return throwAsJson(Json::operator[](std::string(std::string_view(key))));
            const auto found = is_object() ? Json::find(std::string_view(key)) : Json::end();
            if (found != Json::end())
                value = &*found;
        } else {
            path = _path + "[]";
            value = &Json::at(size_type(key));
        }
        const std::string slot = isKey<K>() ? path : path + '#' + std::to_string(size_type(key));
        std::unique_ptr<RequestBody>& view = (*_views)[slot];
        if (!view)
            view = std::make_unique<RequestBody>(value ? *value : Json(), _reads, std::move(path));
        return *view;
    }
    // Reached only when the plain Json's read did not throw (it always does for these values).
    const RequestBody& throwAsJson(const Json&) const { throw std::logic_error("read past a value with no keys"); }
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
            _reads->wholes.insert(_path);
    }

    std::shared_ptr<BodyReads> _reads;
    std::string _path;
    mutable std::shared_ptr<std::map<std::string, std::unique_ptr<RequestBody>>> _views;
};

// The key paths of a body as the contract record names them, in the order sent: "message",
// "message.attachments", "message.attachments[].name" (each element of an array adds its keys).
QStringList bodyKeyPaths(const Json& value);

// What a route or frame handler read, into the contract record's entry of its request.
void contractNoteReads(const BodyReads& reads, ContractRequest* entry);
// Marks the request's write as one that changed nothing (a repeat, a move of what is already over),
// so the contract record does not hold its silence against it.
void noteWriteUnchanged(const HttpRequest& request);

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
