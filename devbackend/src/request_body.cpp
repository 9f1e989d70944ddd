#include "request_body.h"

namespace tolvik::devbackend {

QString jsonString(const RequestBody& object, const char* key)
{
    object.noteKey(key);
    return jsonString(static_cast<const Json&>(object), key);
}

bool hasString(const RequestBody& object, const char* key)
{
    object.noteKey(key);
    return hasString(static_cast<const Json&>(object), key);
}

QByteArray dumpJson(const RequestBody& value)
{
    return dumpJson(value.whole());
}

} // namespace tolvik::devbackend
