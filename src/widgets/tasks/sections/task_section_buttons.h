#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QString>

#include <memory>

namespace tolvik {

class SpinnerRotation;

// A task section's labelled button that can be busy: while it is, a spinner turns and it takes no
// press.
class TaskSectionBusyButton : public AppInteraction
{
public:
    ~TaskSectionBusyButton() override;

    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    bool spinnerShown() const { return _busy; }

protected:
    TaskSectionBusyButton(const QString& label, QWidget* parent);
    // What a screen reader says, and whether an idle button takes a press.
    virtual QString spokenName() const { return _label; }
    virtual bool tappableWhenIdle() const { return true; }
    // After any change of what is shown.
    void refresh();
    double spinnerDegrees() const;

private:
    QString _label;
    bool _busy = false;
    std::unique_ptr<SpinnerRotation> _spin;
};

// The quiet "+ label" pill of a task section: announced as `semanticLabel`
// (or the label); while busy a small spinner stands in for its text and it
// takes no press. It keeps its own size on narrow windows.
class TaskSectionAddPill : public TaskSectionBusyButton
{
    Q_OBJECT

public:
    explicit TaskSectionAddPill(const QString& label, QWidget* parent = nullptr);

    // Empty: the label is spoken.
    void setSemanticLabel(const QString& semanticLabel);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    // A busy pill shows its spinner at full strength.
    double paintOpacity() const override { return 1.0; }
    QString spokenName() const override { return _semanticLabel.isEmpty() ? label() : _semanticLabel; }

private:
    QString _semanticLabel;
};

// A task section's secondary action: its icon (when given) then its label; a
// pill form at least 28 high, else compact with the medium radius. While busy
// it is drawn at half opacity, a spinner in place of its icon, and takes no press.
class TaskSectionSoftButton : public TaskSectionBusyButton
{
    Q_OBJECT

public:
    explicit TaskSectionSoftButton(const QString& label, QWidget* parent = nullptr);

    // 0: no icon.
    void setIcon(char32_t glyph);
    void setPill(bool pill);
    bool isPill() const { return _pill; }
    // Without a tap the button only shows.
    void setTappable(bool tappable);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return isBusy() ? 0.5 : 1.0; }
    bool tappableWhenIdle() const override { return _tappable; }

private:
    char32_t _icon = 0;
    bool _pill = false;
    bool _tappable = true;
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
