#pragma once

#include <QString>

#include <atomic>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvik {

// An optional text in one pointer. Records such as a message or a room carry
// dozens of texts that are mostly absent; as std::optional<QString> each
// costs 32 bytes in every copy, here an absent one costs 8 and a present one
// is shared by the copies (a write to one copy detaches it; as with Qt's
// shared values, a reference taken for writing holds only until the next
// copy). Reads and compares like std::optional<QString> and converts to one.
class OptionalText
{
public:
    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(const OptionalText& other) noexcept : _box(other._box) { retain(); }
    OptionalText(OptionalText&& other) noexcept : _box(std::exchange(other._box, nullptr)) {}
    OptionalText(const std::optional<QString>& text) : _box(text ? new Box(*text) : nullptr) {}
    OptionalText(std::optional<QString>&& text) : _box(text ? new Box(std::move(*text)) : nullptr) {}
    // Anything a QString is made from, as std::optional<QString> takes it.
    template<typename U>
        requires(!std::same_as<std::remove_cvref_t<U>, OptionalText> &&
                 !std::same_as<std::remove_cvref_t<U>, std::optional<QString>> &&
                 !std::same_as<std::remove_cvref_t<U>, std::nullopt_t> && std::is_constructible_v<QString, U &&>)
    explicit(!std::is_convertible_v<U &&, QString>) OptionalText(U&& text) : _box(new Box(QString(std::forward<U>(text))))
    {
    }
    ~OptionalText() { release(); }

    OptionalText& operator=(const OptionalText& other) noexcept
    {
        OptionalText copy(other);
        swap(copy);
        return *this;
    }
    OptionalText& operator=(OptionalText&& other) noexcept
    {
        OptionalText moved(std::move(other));
        swap(moved);
        return *this;
    }
    OptionalText& operator=(std::nullopt_t) noexcept
    {
        reset();
        return *this;
    }

    void swap(OptionalText& other) noexcept { std::swap(_box, other._box); }
    // Whether both are the one shared text (or both absent).
    bool isSharedWith(const OptionalText& other) const noexcept { return _box == other._box; }

    bool has_value() const noexcept { return _box != nullptr; }
    explicit operator bool() const noexcept { return _box != nullptr; }

    const QString& operator*() const noexcept { return _box->text; }
    QString& operator*() { return detached().text; }
    const QString* operator->() const noexcept { return &_box->text; }
    QString* operator->() { return &detached().text; }

    const QString& value() const
    {
        if (!_box)
            throw std::bad_optional_access();
        return _box->text;
    }
    QString& value()
    {
        if (!_box)
            throw std::bad_optional_access();
        return detached().text;
    }
    template<typename U>
    QString value_or(U&& fallback) const
    {
        return _box ? _box->text : QString(std::forward<U>(fallback));
    }

    void reset() noexcept
    {
        release();
        _box = nullptr;
    }
    template<typename... Args>
    QString& emplace(Args&&... args)
    {
        reset();
        _box = new Box(QString(std::forward<Args>(args)...));
        return _box->text;
    }

    std::optional<QString> toOptional() const { return _box ? std::optional<QString>(_box->text) : std::nullopt; }
    operator std::optional<QString>() const { return toOptional(); }

    friend bool operator==(const OptionalText& a, const OptionalText& b) noexcept
    {
        if (a._box == b._box)
            return true;
        return a._box && b._box && a._box->text == b._box->text;
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) noexcept { return !a._box; }
    friend bool operator==(const OptionalText& a, const std::optional<QString>& b) noexcept
    {
        return a.has_value() == b.has_value() && (!b || a._box->text == *b);
    }
    // A present text equal to the value.
    friend bool operator==(const OptionalText& a, const QString& value) noexcept { return a._box && a._box->text == value; }
    friend bool operator==(const OptionalText& a, QLatin1String value) noexcept { return a._box && a._box->text == value; }
    friend bool operator==(const OptionalText& a, QStringView value) noexcept { return a._box && a._box->text == value; }

private:
    struct Box
    {
        explicit Box(QString value) : text(std::move(value)) {}
        std::atomic<int> refs{1};
        QString text;
    };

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
            Box* own = new Box(_box->text);
            release();
            _box = own;
        }
        return *_box;
    }

    Box* _box = nullptr;
};

} // namespace tolvik
