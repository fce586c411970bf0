#pragma once
// The window "DOSOmskakeling": the user chooses the older DOS program's data file and starts
// its import into the active data set (DosImport). It stays open after an import.

#include "controls/controls.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class ThreadContext;

class DOSOmskakeling : public QWidget {
    Q_OBJECT
public:
    explicit DOSOmskakeling(ThreadContext &ctx, QWidget *parent = nullptr);
    vsk::ControlList &controls() { return m_controls; }

    // The lookup button: the file dialog; a cancelled dialog clears the name.
    void lookupFile();
    // The start button: the import of the chosen file.
    void start();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ThreadContext &m_ctx;
    vsk::ControlList m_controls;
    QLineEdit *m_fileName = nullptr;
    QString m_previousProcedure;
};

// Registers "DOSOmskakeling" with the frame's procedures.
void registerImportProcedures();
