#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AccessLevelMenu;
class AppButton;
class ClampedText;
class PrincipalGlyph;

struct AccessAddedBannerConfig
{
    QString name;
    std::optional<AccessRow> row; // that principal's row once the grants hold it
    QList<AccessLevelOption> options;
    std::function<void(AccessLevel)> onLevel;
    bool busy = false;
    std::function<void()> onUndo; // none: no "Undo"
};

// "<name> added", the new principal's level and an undo, on one tinted row.
class AccessAddedBanner : public QWidget
{
    Q_OBJECT

public:
    explicit AccessAddedBanner(AccessAddedBannerConfig config, QWidget* parent = nullptr);

    AccessLevelMenu* levelMenu() const { return _level; }
    AppButton* undoButton() const { return _undo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccessLevelMenu* _level = nullptr;
    AppButton* _undo = nullptr;
};

struct AccessCandidateTileConfig
{
    std::optional<QString> actionLabel; // "Add" when absent
    AccessCandidate candidate;
    std::optional<QString> hint;
    bool taken = false;
    bool busy = false;
    std::function<void()> onTap;
    std::optional<QString> error;
    QString takenLabel = QStringLiteral("Added");
};

// One principal who may be given access: glyph, name, detail, and what a tap
// would do (or that it is done, or running).
class AccessCandidateTile : public AppInteraction
{
    Q_OBJECT

public:
    explicit AccessCandidateTile(AccessCandidateTileConfig config, QWidget* parent = nullptr);

    bool isTappable() const { return !_config.taken && !_config.busy; }
    // What assistive technology reads.
    QString semanticLabel() const;
    // The trailing word shown, empty with a spinner or nothing.
    QString trailingText() const;
    int leftInset() const;
    PrincipalGlyph* glyph() const { return _glyph; }
    ClampedText* errorLabel() const { return _error; }

protected:
    QSize contentSize() const override;
    QSize minimumSizeHint() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return Qt::ArrowCursor; }

private:
    void tap();

    AccessCandidateTileConfig _config;
    PrincipalGlyph* _glyph = nullptr;
    ClampedText* _trailing = nullptr;
    ClampedText* _error = nullptr;
};

} // namespace tolvik
