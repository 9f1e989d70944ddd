#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace tolvik {

struct TextStyle;

// What a tinted tag may carry besides its colour and label.
struct TagPillOptions
{
    bool bordered = false;
    bool compact = false;
    std::optional<int> fontWeight;
    char32_t icon = 0;
    std::optional<double> letterSpacing;
    std::vector<QWidget*> trailing; // the tag takes ownership
};

// The small rounded tag of the kit: a fill, an optional border, an optional
// 12-point icon, the label on one line and trailing controls. Its size does
// not follow the user's text scale.
class TagPill : public QWidget
{
public:
    TagPill(const QString& label, const QColor& foreground, const QColor& fill,
            std::optional<QColor> borderColor = std::nullopt, TagPillOptions options = {},
            QWidget* parent = nullptr);

    // Foreground the colour, fill the colour at 15 %, border (when bordered) at 30 %.
    static TagPill* tinted(const QColor& color, const QString& label, TagPillOptions options = {},
                           QWidget* parent = nullptr);
    // The tags' label style: the regular role at 10 points, weight 700 unless given, in the colour.
    static TextStyle labelStyle(const QColor& color, std::optional<int> weight = std::nullopt);

    QString label() const { return _label; }
    QColor foreground() const { return _foreground; }
    QColor fill() const { return _fill; }
    std::optional<QColor> borderColor() const { return _border; }
    bool compact() const { return _compact; }
    char32_t icon() const { return _icon; }
    QLabel* labelWidget() const { return _labelWidget; }
    const std::vector<QWidget*>& trailing() const { return _trailing; }
    // The style the label is drawn in.
    TextStyle effectiveLabelStyle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
    QColor _foreground;
    QColor _fill;
    std::optional<QColor> _border;
    bool _compact;
    char32_t _icon;
    std::optional<int> _fontWeight;
    std::optional<double> _letterSpacing;
    QLabel* _labelWidget;
    std::vector<QWidget*> _trailing;
};

enum class SettingScope { workspace, personal, server };

// Says whether a setting applies to the workspace, to the user only or to this server.
class ScopeTag : public QWidget
{
public:
    explicit ScopeTag(SettingScope scope, const QString& workspaceName = {}, bool adminsOnly = false,
                      QWidget* parent = nullptr);
    TagPill* pill() const { return _pill; }

private:
    TagPill* _pill;
};

// Marks features of the alpha build channel.
class AlphaTag : public QWidget
{
    Q_OBJECT

public:
    explicit AlphaTag(bool compact = false, QWidget* parent = nullptr);
    TagPill* pill() const { return _pill; }

private:
    TagPill* _pill;
};

} // namespace tolvik
