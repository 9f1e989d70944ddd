#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvik::term {

class BufferLine;

// The fixed-capacity ring of a buffer's lines, read and written by index (0 is the oldest line
// kept). A full ring drops its oldest line on push; a line that leaves the ring is destroyed, which
// detaches its anchors. Lines that move inside the ring keep their identity and anchors.
class LineRing
{
public:
    explicit LineRing(int capacity);
    ~LineRing();
    LineRing(const LineRing&) = delete;
    LineRing& operator=(const LineRing&) = delete;

    int length() const { return _length; }
    int maxLength() const { return _capacity; }
    // How many lines have been dropped from the front since creation.
    std::int64_t absoluteStart() const { return _absoluteStart; }

    // 0 <= i < length().
    BufferLine& operator[](int i) const { return *_slots[slot(i)]; }
    BufferLine* at(int i) const;
    // Puts the line at i; the line there before leaves the ring.
    void set(int i, std::unique_ptr<BufferLine> line);
    void push(std::unique_ptr<BufferLine> line);
    // 0 <= i <= length(); the lines from i move one index up.
    void insert(int i, std::unique_ptr<BufferLine> line);
    // Removes the line at i; the lines after it move one index down.
    std::unique_ptr<BufferLine> take(int i);
    void trimStart(int n);
    void replaceWith(std::vector<std::unique_ptr<BufferLine>> lines);
    // Empties the ring without destroying its lines, oldest first; their anchors stay on them.
    std::vector<std::unique_ptr<BufferLine>> takeAll();
    void clear();
    // Scrolls the lines [top, bottom] by n: n > 0 moves them up (the top n leave the ring),
    // n < 0 down (the bottom -n leave); the freed indices get blank lines. Moved lines stay whole.
    void scrollRegion(int top, int bottom, int n, int lineLength);

private:
    int slot(int i) const { return (_start + i) % _capacity; }
    void attach(int i);
    static void detach(BufferLine& line);

    int _capacity;
    std::vector<std::unique_ptr<BufferLine>> _slots;
    int _length = 0;
    int _start = 0;
    std::int64_t _absoluteStart = 0;
};

} // namespace tolvik::term
