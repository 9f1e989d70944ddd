#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

namespace tolvik::term {

// One laid-out piece of text, ready to draw at a cell's top-left.
struct TerminalParagraph
{
    QList<QGlyphRun> glyphRuns;
    double width = 0;
    QColor color;
    QColor background; // invalid for none
    double height = 0;
    // Glyph runs carry no decoration; an underlined paragraph draws this line itself.
    bool underline = false;
    double underlineY = 0;
    double underlineWidth = 1;
};

// Lays text out in one line at unbounded width, its line centred in a cell of cellHeight.
std::shared_ptr<TerminalParagraph> layoutTerminalParagraph(const QString& text, const QFont& font, QColor color,
                                                           double cellHeight);

// A least-recently-used map of laid-out paragraphs: a lookup makes its entry the newest, storing
// past the capacity drops the oldest.
template<typename Key, typename Hash = std::hash<Key>>
class ParagraphCache
{
public:
    explicit ParagraphCache(std::size_t capacity) : _capacity(capacity) { }

    std::shared_ptr<TerminalParagraph> getLayoutFromCache(const Key& key)
    {
        const auto it = _index.find(key);
        if (it == _index.end())
            return nullptr;
        _order.splice(_order.begin(), _order, it->second);
        return it->second->second;
    }

    std::shared_ptr<TerminalParagraph> performAndCacheLayout(const QString& text, const QFont& font, QColor color,
                                                             double cellHeight, const Key& key)
    {
        auto paragraph = layoutTerminalParagraph(text, font, color, cellHeight);
        const auto it = _index.find(key);
        if (it != _index.end()) {
            it->second->second = paragraph;
            _order.splice(_order.begin(), _order, it->second);
            return paragraph;
        }
        _order.emplace_front(key, paragraph);
        _index.emplace(key, _order.begin());
        if (_order.size() > _capacity) {
            _index.erase(_order.back().first);
            _order.pop_back();
        }
        return paragraph;
    }

    void clear()
    {
        _index.clear();
        _order.clear();
    }
    std::size_t length() const { return _order.size(); }
    std::size_t capacity() const { return _capacity; }

private:
    using Entry = std::pair<Key, std::shared_ptr<TerminalParagraph>>;
    std::size_t _capacity;
    std::list<Entry> _order;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> _index;
};

} // namespace tolvik::term
