#pragma once

#include "core/theme/brightness.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// One theme pack's design at a glance: palette, ink ladder, shapes, glass and
// shadows, type roles, navigation words, and stock controls themed by the
// pack. For looking at a pack without switching the app to it.
class TokenSheet : public QWidget
{
public:
    // An unknown pack id shows the current pack. The brightness is the
    // theme's in use unless given.
    explicit TokenSheet(const QString& packId, QWidget* parent = nullptr);
    TokenSheet(const QString& packId, Brightness brightness, QWidget* parent = nullptr);
    ~TokenSheet() override;

    QString packId() const;
    Brightness brightness() const;

    // Where the palette swatch of a role is drawn (for tests and people).
    QRect swatchRect(const QString& role) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

} // namespace tolvik
