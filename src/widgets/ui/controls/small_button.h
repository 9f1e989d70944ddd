#pragma once

#include "core/theme/brightness.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/pressable.h"

#include <QColor>
#include <QString>

namespace tolvik {

enum class SmallButtonTone { ghost, primary, outline };

// A 32-point text button of toolbars, banners and sheets.
class SmallButton : public Pressable
{
    Q_OBJECT

public:
    explicit SmallButton(const QString& label, SmallButtonTone tone = SmallButtonTone::ghost, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setIcon(char32_t glyph);
    // Shown instead of the icon in a 16 x 16 box; the button takes it over.
    void setAvatar(QWidget* avatar);
    void setTone(SmallButtonTone tone);
    // Loading shows a spinner but keeps the button pressable.
    void setLoading(bool loading);
    bool loading() const { return _loading; }
    const QString& label() const { return _label; }

    // The fill: the primary colour (at 90 % while highlighted) for the primary
    // tone; ink 8 while highlighted, else none, for the others.
    static QColor fill(Brightness brightness, bool primary, bool highlighted);
    QColor foreground() const;
    double horizontalPadding() const { return hasLeading() ? 10 : 12; }
    bool hasLeading() const { return _loading || _icon != 0 || _avatar; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return isInteractive() ? 1.0 : 0.5; }
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont labelFont() const;
    void placeAvatar();

    QString _label;
    char32_t _icon = 0;
    QWidget* _avatar = nullptr;
    SmallButtonTone _tone;
    bool _loading = false;
    SpinnerRotation _spinner;
};

// A borderless square icon button.
class GhostIconButton : public Pressable
{
public:
    GhostIconButton(char32_t icon, const QString& semanticLabel, QWidget* parent = nullptr);
    void setIcon(char32_t icon);
    void setLoading(bool loading);
    QColor currentFill() const;

protected:
    QSize contentSize() const override { return {32, 32}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return isInteractive() ? 1.0 : 0.5; }

private:
    char32_t _icon;
    bool _loading = false;
    SpinnerRotation _spinner;
};

} // namespace tolvik
