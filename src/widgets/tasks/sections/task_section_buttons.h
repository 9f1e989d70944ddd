#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QString>

#include <memory>

namespace tolvik {

class SpinnerRotation;

// The quiet "+ label" pill of a task section: announced as `semanticLabel`
// (or the label); while busy a small spinner stands in for its text and it
// takes no press. It keeps its own size on narrow windows.
class TaskSectionAddPill : public AppInteraction
{
    Q_OBJECT

public:
    explicit TaskSectionAddPill(const QString& label, QWidget* parent = nullptr);
    ~TaskSectionAddPill() override;

    void setLabel(const QString& label);
    QString label() const { return _label; }
    // Empty: the label is spoken.
    void setSemanticLabel(const QString& semanticLabel);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    bool spinnerShown() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    // A busy pill shows its spinner at full strength.
    double paintOpacity() const override { return 1.0; }

private:
    void refresh();

    QString _label;
    QString _semanticLabel;
    bool _busy = false;
    std::unique_ptr<SpinnerRotation> _spin;
};

// A task section's secondary action: its icon (when given) then its label; a
// pill form at least 28 high, else compact with the medium radius. While busy
// it is drawn at half opacity, a spinner in place of its icon, and takes no press.
class TaskSectionSoftButton : public AppInteraction
{
    Q_OBJECT

public:
    explicit TaskSectionSoftButton(const QString& label, QWidget* parent = nullptr);
    ~TaskSectionSoftButton() override;

    void setLabel(const QString& label);
    QString label() const { return _label; }
    // 0: no icon.
    void setIcon(char32_t glyph);
    void setPill(bool pill);
    bool isPill() const { return _pill; }
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    // Without a tap the button only shows.
    void setTappable(bool tappable);
    bool spinnerShown() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return _busy ? 0.5 : 1.0; }

private:
    void refresh();

    QString _label;
    char32_t _icon = 0;
    bool _pill = false;
    bool _busy = false;
    bool _tappable = true;
    std::unique_ptr<SpinnerRotation> _spin;
};

// The "Add section" trigger at the foot of the task page.
class TaskAddSectionButton : public AppInteraction
{
    Q_OBJECT

public:
    static constexpr char32_t kGlyph = 0xE13D;
    explicit TaskAddSectionButton(QWidget* parent = nullptr);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
};

} // namespace tolvik
