#pragma once
// The windows of the dictionary's text editor: the editor itself, "Save" (a name for the text)
// and "Select" (the named history). Each builds its controls and translates them; the editor's
// procedure gives them their behaviour.

#include "controls/controls.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class EditTextWindow : public QDialog {
    Q_OBJECT
public:
    EditTextWindow(const QString &title, const QString &text, const QStringList &tokens, QWidget *parent = nullptr);
    vsk::ControlList &controls() { return m_controls; }
    QPlainTextEdit *edit = nullptr;
    QListWidget *tokens = nullptr;
    QPushButton *open = nullptr;
    QPushButton *save = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;

private:
    vsk::ControlList m_controls;
};

class TextSaveWindow : public QDialog {
    Q_OBJECT
public:
    TextSaveWindow(const QString &title, const QString &current, QWidget *parent = nullptr);
    vsk::ControlList &controls() { return m_controls; }
    QLineEdit *name = nullptr;
    QPushButton *save = nullptr;
    QPushButton *cancel = nullptr;

private:
    vsk::ControlList m_controls;
};

class TextSelectWindow : public QDialog {
    Q_OBJECT
public:
    TextSelectWindow(const QString &title, const QStringList &names, QWidget *parent = nullptr);
    vsk::ControlList &controls() { return m_controls; }
    QListWidget *list = nullptr;
    QPushButton *remove = nullptr;
    QPushButton *select = nullptr;
    QPushButton *cancel = nullptr;

private:
    vsk::ControlList m_controls;
};
