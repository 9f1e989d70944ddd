#pragma once

#include "core/documents/document_kinds.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

namespace tolvik {

// The lock mark of a page not everyone in the workspace can read: a 12-point lock in ink 30 whose
// tooltip and spoken label say who can. Zero size for the workspace, public or no level.
class AccessLock : public QWidget
{
public:
    static constexpr int kSize = 12;

    explicit AccessLock(QWidget* parent = nullptr);

    void setAccess(std::optional<DocumentAccessLevel> level, QStringList groups);
    bool isDrawn() const { return description(_level, _groups).has_value(); }

    // What the lock says, or none when no lock is drawn.
    static std::optional<QString> description(std::optional<DocumentAccessLevel> level, const QStringList& groups);
    // Paints the lock centred in `box` (rows that paint their own marks use this).
    static void paintLock(QPainter& painter, const QRectF& box);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<DocumentAccessLevel> _level;
    QStringList _groups;
};

} // namespace tolvik
