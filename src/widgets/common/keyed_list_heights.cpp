#include "widgets/common/keyed_list_heights.h"

#include <algorithm>

namespace tolvik {

namespace {

inline size_t keyedHeightsLowBit(size_t i)
{
    return i & (~i + 1);
}

} // namespace

void KeyedListHeights::assign(std::vector<int> heights)
{
    _values = std::move(heights);
    rebuild();
}

void KeyedListHeights::append(int height)
{
    // The new node covers (n - lowbit(n), n]: its own value plus the rows before it in that span.
    const size_t n = _values.size() + 1;
    const qint64 span = top(static_cast<int>(n - 1)) - top(static_cast<int>(n - keyedHeightsLowBit(n)));
    _values.push_back(height);
    if (_tree.empty())
        _tree.push_back(0);
    _tree.push_back(span + height);
}

void KeyedListHeights::insert(int index, const std::vector<int>& heights)
{
    if (heights.empty())
        return;
    index = std::clamp(index, 0, size());
    if (index == size()) {
        for (int h : heights)
            append(h);
        return;
    }
    _values.insert(_values.begin() + index, heights.begin(), heights.end());
    rebuild();
}

void KeyedListHeights::removeIndices(std::vector<int> indices)
{
    if (indices.empty())
        return;
    std::sort(indices.begin(), indices.end());
    std::vector<int> kept;
    kept.reserve(_values.size() - std::min(_values.size(), indices.size()));
    size_t next = 0;
    for (size_t i = 0; i < _values.size(); ++i) {
        if (next < indices.size() && static_cast<size_t>(indices[next]) == i) {
            ++next;
            continue;
        }
        kept.push_back(_values[i]);
    }
    _values = std::move(kept);
    rebuild();
}

void KeyedListHeights::move(int from, int to)
{
    if (from < 0 || from >= size())
        return;
    to = std::clamp(to, 0, size() - 1);
    if (from == to)
        return;
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    const auto first = _values.begin() + lo;
    const auto last = _values.begin() + hi + 1;
    // Only the rows between the two places shift; a move over much of the list builds again.
    if (hi - lo >= size() / 4) {
        if (from < to)
            std::rotate(first, first + 1, last);
        else
            std::rotate(first, last - 1, last);
        rebuild();
        return;
    }
    const std::vector<int> before(first, last);
    if (from < to)
        std::rotate(first, first + 1, last);
    else
        std::rotate(first, last - 1, last);
    for (int i = lo; i <= hi; ++i) {
        const qint64 delta = qint64(_values[static_cast<size_t>(i)]) - before[static_cast<size_t>(i - lo)];
        if (delta != 0)
            addToTree(i, delta);
    }
}

void KeyedListHeights::set(int index, int height)
{
    if (index < 0 || index >= size())
        return;
    const qint64 delta = qint64(height) - _values[static_cast<size_t>(index)];
    _values[static_cast<size_t>(index)] = height;
    if (delta != 0)
        addToTree(index, delta);
}

void KeyedListHeights::addToTree(int index, qint64 delta)
{
    for (size_t i = static_cast<size_t>(index) + 1; i < _tree.size(); i += keyedHeightsLowBit(i))
        _tree[i] += delta;
}

void KeyedListHeights::clear()
{
    _values.clear();
    _tree.clear();
}

qint64 KeyedListHeights::top(int index) const
{
    qint64 sum = 0;
    for (size_t i = static_cast<size_t>(std::clamp(index, 0, size())); i > 0; i -= keyedHeightsLowBit(i))
        sum += _tree[i];
    return sum;
}

int KeyedListHeights::indexAt(qint64 y) const
{
    const size_t n = _values.size();
    if (n == 0)
        return -1;
    if (y < 0)
        return 0;
    size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    // Largest pos whose prefix sum is <= y: rows [0, pos) end at or above y.
    size_t pos = 0;
    qint64 rest = y;
    for (; step > 0; step /= 2) {
        if (pos + step <= n && _tree[pos + step] <= rest) {
            pos += step;
            rest -= _tree[pos];
        }
    }
    return static_cast<int>(std::min(pos, n - 1));
}

void KeyedListHeights::rebuild()
{
    const size_t n = _values.size();
    _tree.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        _tree[i] += _values[i - 1];
        const size_t parent = i + keyedHeightsLowBit(i);
        if (parent <= n)
            _tree[parent] += _tree[i];
    }
}

} // namespace tolvik
