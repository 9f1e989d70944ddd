#pragma once

#include <QtGlobal>

#include <vector>

namespace tolvik {

// Row heights in list order with prefix sums (a Fenwick tree), so the top of a
// row and the row under a y position are O(log n) for any number of rows.
// Appending, dropping the last row and changing one height are O(log n);
// moving a row costs the rows it passes; inserting or removing in the middle
// rebuilds in O(n).
class KeyedListHeights
{
public:
    // Replaces every height.
    void assign(std::vector<int> heights);
    void append(int height);
    void insert(int index, const std::vector<int>& heights);
    // Removes the rows at the given indices (any order, no repeats).
    void removeIndices(std::vector<int> indices);
    void move(int from, int to);
    void set(int index, int height);
    void clear();

    int size() const { return static_cast<int>(_values.size()); }
    bool isEmpty() const { return _values.empty(); }
    int at(int index) const { return _values[static_cast<size_t>(index)]; }
    // Sum of the heights of rows [0, index).
    qint64 top(int index) const;
    qint64 total() const { return top(size()); }
    // The row that contains y: 0 above the first row, the last row below the end,
    // -1 when there are no rows. Zero-height rows never contain a position.
    int indexAt(qint64 y) const;

private:
    void rebuild();
    void addToTree(int index, qint64 delta);

    std::vector<int> _values;
    std::vector<qint64> _tree; // 1-based; _tree[0] unused
};

} // namespace tolvik
