#include "terminal_emulator/core/buffer/line_ring.h"

#include "terminal_emulator/core/buffer/buffer_line.h"

#include <algorithm>
#include <cassert>

namespace tolvik::term {

LineRing::LineRing(int capacity)
    : _capacity(std::max(1, capacity))
    , _slots(std::size_t(_capacity))
{
}

LineRing::~LineRing()
{
    clear();
}

BufferLine* LineRing::at(int i) const
{
    if (i < 0 || i >= _length)
        return nullptr;
    return _slots[slot(i)].get();
}

void LineRing::attach(int i)
{
    BufferLine& line = *_slots[slot(i)];
    line._ring = this;
    line._absoluteIndex = _absoluteStart + i;
}

void LineRing::detach(BufferLine& line)
{
    line._ring = nullptr;
}

void LineRing::set(int i, std::unique_ptr<BufferLine> line)
{
    assert(i >= 0 && i < _length);
    auto& s = _slots[slot(i)];
    if (s)
        detach(*s);
    s = std::move(line);
    attach(i);
}

void LineRing::push(std::unique_ptr<BufferLine> line)
{
    if (_length == _capacity) {
        auto& oldest = _slots[_start];
        detach(*oldest);
        oldest = std::move(line);
        _start = (_start + 1) % _capacity;
        ++_absoluteStart;
        attach(_length - 1);
        return;
    }
    _slots[slot(_length)] = std::move(line);
    ++_length;
    attach(_length - 1);
}

void LineRing::insert(int i, std::unique_ptr<BufferLine> line)
{
    assert(i >= 0 && i <= _length);
    if (i == _length) {
        push(std::move(line));
        return;
    }
    if (_length == _capacity) {
        if (i == 0)
            return;
        trimStart(1);
        --i;
    }
    ++_length;
    for (int k = _length - 1; k > i; --k) {
        _slots[slot(k)] = std::move(_slots[slot(k - 1)]);
        attach(k);
    }
    _slots[slot(i)] = std::move(line);
    attach(i);
}

std::unique_ptr<BufferLine> LineRing::take(int i)
{
    assert(i >= 0 && i < _length);
    std::unique_ptr<BufferLine> taken = std::move(_slots[slot(i)]);
    detach(*taken);
    for (int k = i; k + 1 < _length; ++k) {
        _slots[slot(k)] = std::move(_slots[slot(k + 1)]);
        attach(k);
    }
    --_length;
    return taken;
}

void LineRing::trimStart(int n)
{
    n = std::min(n, _length);
    for (int k = 0; k < n; ++k) {
        auto& s = _slots[slot(k)];
        detach(*s);
        s.reset();
    }
    _start = (_start + n) % _capacity;
    _length -= n;
    _absoluteStart += n;
}

void LineRing::replaceWith(std::vector<std::unique_ptr<BufferLine>> lines)
{
    clear();
    const std::size_t skip = lines.size() > std::size_t(_capacity) ? lines.size() - std::size_t(_capacity) : 0;
    _start = 0;
    for (std::size_t k = skip; k < lines.size(); ++k) {
        _slots[std::size_t(_length)] = std::move(lines[k]);
        ++_length;
        attach(_length - 1);
    }
}

std::vector<std::unique_ptr<BufferLine>> LineRing::takeAll()
{
    std::vector<std::unique_ptr<BufferLine>> lines;
    lines.reserve(std::size_t(_length));
    for (int k = 0; k < _length; ++k) {
        auto& s = _slots[slot(k)];
        detach(*s);
        lines.push_back(std::move(s));
    }
    _absoluteStart += _length;
    _length = 0;
    _start = 0;
    return lines;
}

void LineRing::clear()
{
    for (int k = 0; k < _length; ++k) {
        auto& s = _slots[slot(k)];
        if (s) {
            detach(*s);
            s.reset();
        }
    }
    _absoluteStart += _length;
    _length = 0;
    _start = 0;
}

void LineRing::scrollRegion(int top, int bottom, int n, int lineLength)
{
    top = std::max(0, top);
    bottom = std::min(bottom, _length - 1);
    const int size = bottom - top + 1;
    if (size <= 0 || n == 0)
        return;
    n = std::clamp(n, -size, size);
    auto drop = [this](int i) {
        auto& s = _slots[slot(i)];
        detach(*s);
        s.reset();
    };
    auto blank = [this, lineLength](int i) {
        _slots[slot(i)] = std::make_unique<BufferLine>(lineLength);
        attach(i);
    };
    if (n > 0) {
        for (int k = top; k < top + n; ++k)
            drop(k);
        for (int k = top; k + n <= bottom; ++k) {
            _slots[slot(k)] = std::move(_slots[slot(k + n)]);
            attach(k);
        }
        for (int k = bottom - n + 1; k <= bottom; ++k)
            blank(k);
    } else {
        const int m = -n;
        for (int k = bottom - m + 1; k <= bottom; ++k)
            drop(k);
        for (int k = bottom; k - m >= top; --k) {
            _slots[slot(k)] = std::move(_slots[slot(k - m)]);
            attach(k);
        }
        for (int k = top; k < top + m; ++k)
            blank(k);
    }
}

} // namespace tolvik::term
