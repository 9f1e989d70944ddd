#pragma once

#include "widgets/ui/controls/pressable.h"

#include <QString>

#include <functional>

namespace tolvik {

// A labelled check row with a hint line under the label, for a choice added to
// an access change ("Also add as email recipient"). Tapping anywhere on the
// row asks for the opposite value; the owner sets the new value.
class AlsoEmailToggle : public Pressable
{
    Q_OBJECT

public:
    // `label` is taken over; see captionLabel() for a plain text one.
    AlsoEmailToggle(bool value, std::function<void(bool)> onChanged, const QString& hint, QWidget* label,
                    QWidget* parent = nullptr);

    // The label text in the caption style at ink 50.
    static QWidget* captionLabel(const QString& text);

    bool value() const { return _value; }
    void setValue(bool value);
    QString hint() const { return _hint; }
    // 16 on desktop widths, 20 otherwise.
    int checkBoxSize() const;

private:
    bool _value;
    std::function<void(bool)> _onChanged;
    QString _hint;
    QWidget* _box;
};

// The toggle fixed to "Share earlier messages" (an alpha feature).
class ShareHistoryToggle : public AlsoEmailToggle
{
    Q_OBJECT

public:
    static constexpr const char* kHint = "Off: they see messages from the moment they're added.";

    ShareHistoryToggle(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
};

} // namespace tolvik
