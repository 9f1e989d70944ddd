#include "terminal_emulator/core/image/terminal_image.h"

#include <vector>

namespace tolvik::term {

const TerminalImage& TerminalImages::add(NewImage image)
{
    const std::int64_t pixels = std::int64_t(image.width) * image.height;
    while (!_byId.empty() && _totalPixels + pixels > _budget)
        remove(_byId.begin());
    auto stored = std::make_shared<TerminalImage>();
    stored->id = _nextId++;
    stored->width = image.width;
    stored->height = image.height;
    stored->cellWidth = image.cellWidth;
    stored->cellHeight = image.cellHeight;
    stored->alternate = image.alternate;
    stored->pixels = std::move(image.pixels);
    stored->encoded = std::move(image.encoded);
    _totalPixels += pixels;
    ++_version;
    auto [it, inserted] = _byId.emplace(stored->id, std::move(stored));
    (void)inserted;
    return *it->second;
}

const TerminalImage* TerminalImages::find(std::int64_t id) const
{
    auto it = _byId.find(id);
    return it == _byId.end() ? nullptr : it->second.get();
}

void TerminalImages::remove(std::map<std::int64_t, std::shared_ptr<TerminalImage>>::iterator it)
{
    _totalPixels -= std::int64_t(it->second->width) * it->second->height;
    _byId.erase(it);
    ++_version;
}

void TerminalImages::removeAlternate()
{
    std::vector<std::int64_t> ids;
    for (const auto& [id, image] : _byId) {
        if (image->alternate)
            ids.push_back(id);
    }
    for (std::int64_t id : ids)
        remove(_byId.find(id));
}

} // namespace tolvik::term
