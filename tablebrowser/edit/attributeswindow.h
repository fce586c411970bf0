#pragma once
// The attribute list's editor (PROATTRIBUTECLASS::EDIT): the "Attributes" window over a copy of
// the list, and its "Edit" dialog of one value.

#include "controls/controls.h"
#include "tablebrowser/core/browsequeues.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class AttributesWindow : public QDialog {
    Q_OBJECT
public:
    AttributesWindow(const QString &title, AttributeQ &work, QWidget *parent = nullptr);
    vsk::ControlList &controls() { return m_controls; }
    QTableWidget *list = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // The selected row's value in the "Edit" dialog; the row stays selected (the first when
    // none was).
    void editSelected();
    void showRows();

private:
    AttributeQ &m_work;
    vsk::ControlList m_controls;
};

class AttributeEditDialog : public QDialog {
    Q_OBJECT
public:
    AttributeEditDialog(const QString &name, const QString &value, QWidget *parent = nullptr);
    vsk::ControlList &controls() { return m_controls; }
    QLabel *prompt = nullptr;
    QLineEdit *value = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;

private:
    vsk::ControlList m_controls;
};
