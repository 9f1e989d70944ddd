#pragma once

#include "models/work/work_ref.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class Pressable;
class TitleLinePill;

// A chip for a reference to a piece of work (task, document, message, room,
// person, outside contact, link); it opens the referenced item when it can.
class RefChip : public QWidget
{
public:
    // onOpen, when given, replaces the default opening.
    explicit RefChip(WorkRef workRef, std::function<void(const WorkRef&)> onOpen = {}, QWidget* parent = nullptr);

    // The secondary text of a task reference: assignee and short due day joined by " · ".
    static std::optional<QString> detail(const WorkRef& ref);
    static QString tooltipFor(const WorkRef& ref);
    static char32_t glyphFor(WorkRefKind kind);

    const WorkRef& workRef() const { return _ref; }
    bool opens() const;
    bool isHighlighted() const;
    // Null for a chip that does not open.
    Pressable* pressable() const { return _pressable; }
    TitleLinePill* pill() const { return _pill; }

private:
    void open();

    WorkRef _ref;
    std::function<void(const WorkRef&)> _onOpen;
    Pressable* _pressable = nullptr;
    TitleLinePill* _pill = nullptr;
};

} // namespace tolvik
