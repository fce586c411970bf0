#pragma once
// The "Find and Replace" window of a table browse: the find settings of one column (the text
// to find, the replacement, the match type and case), held in the column's row.

#include "controls/controls.h"
#include "tablebrowser/runtime/profontclass.h"
#include "tablebrowser/core/browsequeues.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace vsk {
struct FieldDef;
}

class FindWindow : public QDialog {
    Q_OBJECT
public:
    // `orderText`: the browse's order as its information shows it, for the sort-order warning.
    FindWindow(COLUMNNAMEQTYPE &column, const vsk::FieldDef &field, const QString &fieldName, const QString &orderText,
               QWidget *parent = nullptr);

    vsk::ControlList &controls() { return m_controls; }
    QLineEdit *findEntry() const { return m_find; }
    QLineEdit *replaceEntry() const { return m_replace; }
    QCheckBox *replaceCheck() const { return m_replaceCheck; }
    QCheckBox *caseCheck() const { return m_case; }
    QButtonGroup *types() const { return m_types; }
    QPushButton *findButton() const { return m_findButton; }

    // The find button: the settings into the column's row; false (window open) when a text is
    // no value of the field.
    bool take();

    // A text typed through the column's picture as the field stores it; false when it is none.
    static bool storedText(const vsk::FieldDef &field, const QString &picture, const QString &typed, QString *stored);
    // A stored text shown through the picture.
    static QString shownText(const vsk::FieldDef &field, const QString &picture, const QString &stored);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showReplace(bool on);

    COLUMNNAMEQTYPE &m_column;
    const vsk::FieldDef &m_field;
    QString m_fieldName;
    QString m_orderText;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QCheckBox *m_replaceCheck = nullptr;
    QCheckBox *m_case = nullptr;
    QButtonGroup *m_types = nullptr;
    QPushButton *m_findButton = nullptr;
    vsk::ControlList m_controls;
    PROFONTCLASS m_font;
};
