#pragma once

#include <atomic>
#include <concepts>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvik {

// An optional value in one pointer, shared by copies: OptionalText's scheme for
// any value. For the large and mostly absent fields of records held by the
// thousand (a message's list of options, its agent content): as std::optional
// each costs its full size in every copy even when absent; here an absent one
// costs 8 bytes and a present one is shared until a copy writes to it (a
// reference taken for writing holds only until the next copy). Reads, assigns
// and compares like std::optional<T> and converts to one.
template<typename T>
class OptionalBox
{
public:
    using value_type = T;

    OptionalBox() noexcept = default;
    OptionalBox(std::nullopt_t) noexcept {}
    OptionalBox(const OptionalBox& other) noexcept : _box(other._box) { retain(); }
    OptionalBox(OptionalBox&& other) noexcept : _box(std::exchange(other._box, nullptr)) {}
    OptionalBox(const std::optional<T>& value) : _box(value ? boxed(*value) : nullptr) {}
    OptionalBox(std::optional<T>&& value) : _box(value ? boxed(std::move(*value)) : nullptr) {}
    OptionalBox(const T& value) : _box(boxed(value)) {}
    OptionalBox(T&& value) : _box(boxed(std::move(value))) {}
    ~OptionalBox() { release(); }

    OptionalBox& operator=(const OptionalBox& other) noexcept
    {
        OptionalBox copy(other);
        swap(copy);
        return *this;
    }
    OptionalBox& operator=(OptionalBox&& other) noexcept
    {
        OptionalBox moved(std::move(other));
        swap(moved);
        return *this;
    }
    OptionalBox& operator=(std::nullopt_t) noexcept
    {
        reset();
        return *this;
    }

    void swap(OptionalBox& other) noexcept { std::swap(_box, other._box); }
    // Whether both are the one shared value (or both absent).
    bool isSharedWith(const OptionalBox& other) const noexcept { return _box == other._box; }

    bool has_value() const noexcept { return _box != nullptr; }
    explicit operator bool() const noexcept { return _box != nullptr; }

    const T& operator*() const noexcept { return _box->value; }
    T& operator*() { return detached().value; }
    const T* operator->() const noexcept { return &_box->value; }
    T* operator->() { return &detached().value; }

    const T& value() const
    {
        if (!_box)
            throw std::bad_optional_access();
        return _box->value;
    }
    T& value()
    {
        if (!_box)
            throw std::bad_optional_access();
        return detached().value;
    }
    template<typename U>
    T value_or(U&& fallback) const
    {
        return _box ? _box->value : T(std::forward<U>(fallback));
    }

    void reset() noexcept
    {
        release();
        _box = nullptr;
    }
    template<typename... Args>
    T& emplace(Args&&... args)
    {
        reset();
        _box = new Box(T(std::forward<Args>(args)...));
        return _box->value;
    }

    std::optional<T> toOptional() const { return _box ? std::optional<T>(_box->value) : std::nullopt; }
    operator std::optional<T>() const { return toOptional(); }

    friend bool operator==(const OptionalBox& a, const OptionalBox& b)
    {
        if (a._box == b._box)
            return true;
        return a._box && b._box && a._box->value == b._box->value;
    }
    friend bool operator==(const OptionalBox& a, std::nullopt_t) noexcept { return !a._box; }
    friend bool operator==(const OptionalBox& a, const std::optional<T>& b)
    {
        return a.has_value() == b.has_value() && (!b || a._box->value == *b);
    }
    // A present value equal to `value`.
    friend bool operator==(const OptionalBox& a, const T& value) { return a._box && a._box->value == value; }

private:
    struct Box
    {
        explicit Box(T v) : value(std::move(v)) {}
        std::atomic<int> refs{1};
        T value;
    };

    // A present but empty list is common (a row's "[]"): every one shares a box that is never freed.
    template<typename U>
    static Box* boxed(U&& value)
    {
        if constexpr (requires { std::empty(value); }) {
            if (std::empty(value)) {
                static Box* const empty = new Box(T{});
                empty->refs.fetch_add(1, std::memory_order_relaxed);
                return empty;
            }
        }
        return new Box(std::forward<U>(value));
    }

    void retain() const noexcept
    {
        if (_box)
            _box->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept
    {
        if (_box && _box->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete _box;
    }
    Box& detached()
    {
        if (_box->refs.load(std::memory_order_acquire) != 1) {
            Box* own = new Box(_box->value);
            release();
            _box = own;
        }
        return *_box;
    }

    Box* _box = nullptr;
};

} // namespace tolvik
