// The entity look-ups' answers: a reference under "data" and the mentionable
// entities of a room. Only RecordFormatError leaves a reader; a reference's
// route is one of the app's own paths; what reads writes back as itself.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/work/entity.h"

namespace {

void readEntityRef(const tolvik::Json& value)
{
    try {
        const tolvik::EntityRef ref = tolvik::EntityRef::fromJson(value);
        if (const std::optional<QString> route = ref.routePath(); route && !route->startsWith(QLatin1Char('/')))
            tolvik::fuzz::fail("an entity route that is no app path", *route);
    } catch (const tolvik::RecordFormatError&) {
        // A malformed reference reads as none.
        return;
    }
}

void readEntity(const tolvik::Json& value)
{
    try {
        const tolvik::Entity entity = tolvik::Entity::fromJson(value);
        if (!(tolvik::Entity::fromJson(entity.toJson()) == entity))
            tolvik::fuzz::fail("an entity that does not read back as itself", entity.id);
        (void)entity.previewText();
    } catch (const tolvik::RecordFormatError&) {
        // One unreadable entity is skipped.
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    readEntityRef(*json);
    readEntity(*json);
    if (json->is_object()) {
        if (const auto found = json->find("data"); found != json->end())
            readEntityRef(*found);
        if (const auto found = json->find("entities"); found != json->end() && found->is_array()) {
            for (const tolvik::Json& item : *found)
                readEntity(item);
        }
    }
    return 0;
}
