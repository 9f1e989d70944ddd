// JSON text as every reader of the backend's bodies gets it: parseJson must give exactly what the
// library's own parser gives, value, key order and number kinds, and refuse what it refuses. The
// streaming reader of large stored files takes exactly the same texts and reads the same strings,
// and the streaming writer writes a value's text exactly as the library dumps it.
#include "support/fuzz_support.h"

#include "utils/json/json.h"
#include "utils/json/json_pull.h"
#include "utils/json/json_writer.h"

#include <limits>
#include <string>

namespace {

constexpr int kFuzzDeep = 200;

// The value the streaming reader reads, as a tree: numbers other than 64-bit integers, which it
// does not read, as null; past kFuzzDeep levels a mark. A repeated key keeps its first place and
// takes the last value, as parseJson builds it.
std::optional<tolvik::Json> fuzzPulled(tolvik::JsonPull& in, int depth)
{
    if (depth > kFuzzDeep)
        return in.skip() ? std::optional<tolvik::Json>("deep") : std::nullopt;
    switch (in.peek()) {
    case tolvik::JsonPull::Kind::object: {
        in.beginObject();
        tolvik::Json object = tolvik::Json::object();
        std::string_view key;
        while (in.nextKey(key)) {
            const std::string name(key);
            std::optional<tolvik::Json> member = fuzzPulled(in, depth + 1);
            if (!member)
                return std::nullopt;
            object[name] = std::move(*member);
        }
        return in.failed() ? std::nullopt : std::optional(object);
    }
    case tolvik::JsonPull::Kind::array: {
        in.beginArray();
        tolvik::Json array = tolvik::Json::array();
        while (in.nextElement()) {
            std::optional<tolvik::Json> item = fuzzPulled(in, depth + 1);
            if (!item)
                return std::nullopt;
            array.push_back(std::move(*item));
        }
        return in.failed() ? std::nullopt : std::optional(array);
    }
    case tolvik::JsonPull::Kind::string: {
        std::string_view text;
        return in.readString(text) ? std::optional<tolvik::Json>(std::string(text)) : std::nullopt;
    }
    case tolvik::JsonPull::Kind::number: {
        std::optional<qint64> read;
        if (!in.readInteger(read))
            return std::nullopt;
        return read ? tolvik::Json(*read) : tolvik::Json(nullptr);
    }
    case tolvik::JsonPull::Kind::boolean: {
        bool value = false;
        return in.readBool(value) ? std::optional<tolvik::Json>(value) : std::nullopt;
    }
    case tolvik::JsonPull::Kind::null:
        return in.skip() ? std::optional<tolvik::Json>(nullptr) : std::nullopt;
    case tolvik::JsonPull::Kind::invalid:
        return std::nullopt;
    }
    return std::nullopt;
}

// parseJson's value as fuzzPulled shows it.
tolvik::Json fuzzAsPulled(const tolvik::Json& value, int depth)
{
    if (depth > kFuzzDeep)
        return "deep";
    if (value.is_object()) {
        tolvik::Json object = tolvik::Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            object[it.key()] = fuzzAsPulled(it.value(), depth + 1);
        return object;
    }
    if (value.is_array()) {
        tolvik::Json array = tolvik::Json::array();
        for (const tolvik::Json& item : value)
            array.push_back(fuzzAsPulled(item, depth + 1));
        return array;
    }
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value;
    if (value.is_number_unsigned())
        return value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()) ? tolvik::Json(value.get<qint64>())
                                                                                   : tolvik::Json(nullptr);
    if (value.is_number_float())
        return nullptr;
    return value;
}

void fuzzWrite(tolvik::JsonWriter& out, const tolvik::Json& value, int depth)
{
    if (depth > 200) {
        out.value(value);
        return;
    }
    switch (value.type()) {
    case tolvik::Json::value_t::object:
        out.beginObject();
        for (auto it = value.begin(); it != value.end(); ++it) {
            out.key(it.key());
            fuzzWrite(out, it.value(), depth + 1);
        }
        out.endObject();
        return;
    case tolvik::Json::value_t::array:
        out.beginArray();
        for (const tolvik::Json& item : value)
            fuzzWrite(out, item, depth + 1);
        out.endArray();
        return;
    case tolvik::Json::value_t::string:
        out.string(std::string_view(value.get_ref<const std::string&>()));
        return;
    case tolvik::Json::value_t::number_integer:
        out.integer(value.get<qint64>());
        return;
    case tolvik::Json::value_t::boolean:
        out.boolean(value.get<bool>());
        return;
    case tolvik::Json::value_t::null:
        out.null();
        return;
    default:
        out.value(value);
        return;
    }
}

// Keys are written as given: only those the writer's callers use, without escapes.
bool fuzzPlainKeys(const tolvik::Json& value, int depth)
{
    if (depth > 200)
        return false;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            for (const char c : it.key())
                if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\')
                    return false;
            if (!fuzzPlainKeys(it.value(), depth + 1))
                return false;
        }
    } else if (value.is_array()) {
        for (const tolvik::Json& item : value)
            if (!fuzzPlainKeys(item, depth + 1))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const QByteArrayView bytes(text, qsizetype(size));
    const std::optional<tolvik::Json> ours = tolvik::parseJson(bytes);
    const tolvik::Json theirs = tolvik::Json::parse(text, text + size, nullptr, /*allow_exceptions=*/false);
    if (ours.has_value() == theirs.is_discarded())
        tolvik::fuzz::fail("parseJson accepts exactly what the library accepts", QString::fromUtf8(text, qsizetype(size)));
    if (ours && (*ours != theirs || ours->dump() != theirs.dump()))
        tolvik::fuzz::fail("parseJson reads the library's value", QString::fromUtf8(text, qsizetype(size)));

    tolvik::JsonPull skipped(bytes);
    const bool pulled = skipped.skip() && skipped.finished();
    if (pulled != ours.has_value())
        tolvik::fuzz::fail("the streaming reader accepts exactly what parseJson accepts", QString::fromUtf8(text, qsizetype(size)));
    if (ours) {
        tolvik::JsonPull walked(bytes);
        const std::optional<tolvik::Json> read = fuzzPulled(walked, 0);
        if (!read || !walked.finished() || *read != fuzzAsPulled(*ours, 0))
            tolvik::fuzz::fail("the streaming reader reads parseJson's value", QString::fromUtf8(text, qsizetype(size)));
        if (fuzzPlainKeys(*ours, 0)) {
            tolvik::JsonWriter out;
            fuzzWrite(out, *ours, 0);
            if (out.take() != tolvik::toJsonBytes(*ours))
                tolvik::fuzz::fail("the streaming writer writes the library's text", QString::fromUtf8(text, qsizetype(size)));
        }
    }
    return 0;
}
