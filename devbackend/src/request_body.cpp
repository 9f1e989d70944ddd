#include "request_body.h"

#include "http_message.h"

#include <QSet>

namespace tolvik::devbackend {

namespace {

void requestBodyAddPaths(const Json& value, const QString& prefix, QStringList* out, QSet<QString>* seen)
{
    if (value.is_object()) {
        for (auto it = value.cbegin(); it != value.cend(); ++it) {
            const QString path = (prefix.isEmpty() ? QString() : prefix + QLatin1Char('.')) + fromStd(it.key());
            if (!seen->contains(path)) {
                seen->insert(path);
                out->append(path);
            }
            requestBodyAddPaths(*it, path, out, seen);
        }
    } else if (value.is_array()) {
        for (const Json& element : value)
            requestBodyAddPaths(element, prefix + QStringLiteral("[]"), out, seen);
    }
}

} // namespace

QStringList bodyKeyPaths(const Json& value)
{
    QStringList out;
    QSet<QString> seen;
    requestBodyAddPaths(value, QString(), &out, &seen);
    return out;
}

void contractNoteReads(const BodyReads& reads, ContractRequest* entry)
{
    for (const std::string& key : reads.keys)
        entry->readKeys << fromStd(key);
    for (const std::string& whole : reads.wholes)
        entry->readWholes << fromStd(whole);
    entry->unchanged = reads.unchanged;
}

void noteWriteUnchanged(const HttpRequest& request)
{
    if (request.bodyReads)
        request.bodyReads->unchanged = true;
}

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
