#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;

namespace tolvik {

class AppButton;
class AppIconButton;
class AppInput;
class PanelRoute;

// Edits one member's skills: the chosen ones (each removable), the suggested
// ones not chosen yet, a custom skill field, "Cancel" and "Save". Keeps at
// most 20; hands the list to `onSave`, which answers whether it was saved.
class EditSkillsSheet : public QWidget
{
    Q_OBJECT

public:
    using SaveSkills = std::function<QCoro::Task<bool>(QStringList)>;
    static constexpr int kMaxSkills = 20;

    EditSkillsSheet(QString memberName, QStringList initialSkills, SaveSkills onSave, PanelRoute* route = nullptr,
                    QWidget* parent = nullptr);

    // Opens the sheet over the window of `context`.
    static PanelRoute* open(QWidget* context, const QString& memberName, const QStringList& initialSkills,
                            SaveSkills onSave);

    static const QStringList& suggestedSkills();
    static QString titleFor(const QString& memberName);

    const QStringList& selected() const { return _selected; }
    bool isSaving() const { return _saving; }
    QString titleText() const;
    // The suggestions on offer (not chosen yet), in their order.
    QStringList offeredSuggestions() const;
    bool showsAddLabel() const;
    bool showsNoSkills() const;
    AppInput* customField() const { return _custom; }
    AppButton* saveButton() const { return _save; }
    AppButton* cancelButton() const { return _cancel; }

    // Trimmed and lower-cased; nothing when empty or chosen; refused at 20.
    void addSkill(const QString& text);
    void removeSkill(const QString& skill);
    void addCustom();
    [[nodiscard]] QCoro::Task<void> save();

private:
    void rebuild();
    void showSnack(const QString& text);

    QString _memberName;
    QStringList _selected;
    SaveSkills _onSave;
    QPointer<PanelRoute> _route;
    bool _saving = false;
    QLabel* _title;
    QWidget* _chosen;
    QGridLayout* _chosenGrid;
    QLabel* _noSkills;
    QLabel* _addLabel;
    QWidget* _suggestions;
    QGridLayout* _suggestionGrid;
    AppInput* _custom;
    AppIconButton* _plus;
    AppButton* _cancel;
    AppButton* _save;
};

} // namespace tolvik
