#pragma once

// For the precompiled headers only; code includes utils/json/json.h.
//
// Clang builds a precompiled header with -fpch-instantiate-templates, which instantiates once the
// templates the header's own code names, and every unit built on it reuses them. So the Json
// members most units use are named here, and a unit no longer instantiates them itself (about
// 0.3 to 1 s of a clang unity batch). GCC instantiates what an inline function names again at
// the end of every unit, so it sees none of this: that would cost each unit, not save.

#include "utils/json/json.h"

#include <QString>

#include <string>
#include <utility>

#if defined(__clang__)
namespace tolvik::json_pch {

inline void namedOnce(Json& target, const Json& source, const std::string& text, const char* key)
{
    Json list = Json::array();
    Json object = Json::object();
    Json copied = source;
    Json moved = std::move(copied);
    Json built = {1, "a"};
    Json fromText = text;
    Json fromOwnedText = std::string(text);
    Json number = qint64(1);
    Json flag = true;
    Json real = 1.5;
    (void)source.dump();
    (void)Json::parse(text, nullptr, false);
    (void)Json::parse(key, key, nullptr, false);
    (void)source.get<std::string>();
    (void)source.get<qint64>();
    (void)source.get<int>();
    (void)source.get<bool>();
    (void)source.get<double>();
    (void)source.get<QString>();
    (void)source.get_ref<const std::string&>();
    target[key] = source;
    target[text] = source;
    (void)source.at(text);
    (void)source.find(text);
    (void)source.contains(text);
    target.push_back(source);
    target.push_back(std::move(moved));
    for (const auto& item : source.items())
        (void)item.key();
    for (const Json& item : source)
        (void)item;
}

} // namespace tolvik::json_pch
#endif
