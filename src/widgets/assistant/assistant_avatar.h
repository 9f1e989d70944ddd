#pragma once

#include "core/theme/brightness.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AvatarPhoto;

// The round picture of an assistant or another agent: its photo when it has an
// address (the glyph disc while it loads or when it cannot), else the bot
// glyph on a disc. The general assistant (no seed) is violet; an agent with a
// seed takes that id's participant colour, the same on every screen.
class AssistantAvatar : public QWidget
{
public:
    AssistantAvatar(int diameter, std::optional<QString> seatId, std::optional<QString> avatarUrl,
                    QWidget* parent = nullptr);

    int diameter() const { return _diameter; }
    // The id whose participant colour the disc takes.
    const std::optional<QString>& seatId() const { return _seatId; }
    const std::optional<QString>& avatarUrl() const { return _avatarUrl; }
    // True when a photo address was given (the disc stays its fallback).
    bool showsPicture() const { return _photo != nullptr; }

    // The disc's fill and glyph colours for a seed at a brightness.
    static QColor discFill(const std::optional<QString>& seed, Brightness brightness);
    static QColor glyphColor(const std::optional<QString>& seed, Brightness brightness);

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _diameter;
    std::optional<QString> _seatId;
    std::optional<QString> _avatarUrl;
    AvatarPhoto* _photo = nullptr;
};

} // namespace tolvik
