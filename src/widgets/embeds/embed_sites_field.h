#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class SettingsFieldNote;

// The sites allowed to load an embed, with a field to add one. Every accepted
// addition or removal is told as the whole new list; the list it shows only
// changes when the owner passes one.
class EmbedSitesField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxSites = 20;

    explicit EmbedSitesField(QStringList sites, QWidget* parent = nullptr);
    ~EmbedSitesField() override;

    void setSites(QStringList sites);
    const QStringList& sites() const { return _sites; }

    // The message under the add field for what is typed now; none when fine or empty.
    std::optional<QString> message() const { return _message; }
    bool canAdd() const { return _candidate.has_value() && !_message; }
    void add();
    void remove(const QString& site);

    AppInput* input() const { return _input; }
    AppButton* addButton() const { return _add; }
    // Shown instead of the add row once the list is full.
    SettingsFieldNote* limitNote() const { return _limit; }
    QList<AppButton*> removeButtons() const;

Q_SIGNALS:
    void changed(const QStringList& sites);

private:
    void evaluate();
    void rebuildRows();

    QStringList _sites;
    std::optional<QString> _candidate;
    std::optional<QString> _message;
    QVBoxLayout* _rows;
    QWidget* _addRow;
    AppInput* _input;
    AppButton* _add;
    SettingsFieldNote* _error;
    SettingsFieldNote* _limit;
};

} // namespace tolvik
