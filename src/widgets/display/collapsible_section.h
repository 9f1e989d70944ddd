#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class GlyphLabel;
class Pressable;

// A titled section whose body the user opens and closes; opening is immediate.
class CollapsibleSection : public QWidget
{
    Q_OBJECT

public:
    // `alphaTag` (optional) sits after the title; the section takes over it and `body`.
    CollapsibleSection(const QString& title, std::optional<int> count, bool initiallyOpen, QWidget* body,
                       QWidget* alphaTag = nullptr, QWidget* parent = nullptr);

    bool isOpen() const { return _open; }
    void setOpen(bool open);
    void toggle() { setOpen(!_open); }

    Pressable* header() const { return _header; }
    QWidget* body() const { return _body; }
    // "(n)" when a count was given, else empty.
    QString countText() const;
    char32_t chevronGlyph() const;
    QColor chevronColor() const;

Q_SIGNALS:
    void openChanged(bool open);

private:
    bool _open;
    std::optional<int> _count;
    Pressable* _header = nullptr;
    GlyphLabel* _chevron = nullptr;
    QWidget* _body;
};

} // namespace tolvik
