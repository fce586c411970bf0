#pragma once
// The report target selector: where a report's pages go (the preview, a Word document, an Excel
// workbook or a PDF file), asked before the report is made.

#include "controls/controls.h"

#include <QDialog>

class QRadioButton;
enum class ReportTarget;

class ReportTargetWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportTargetWindow(QWidget *parent = nullptr);
    vsk::ControlList &controls() { return m_controls; }
    ReportTarget target() const;
    void setTarget(ReportTarget target);

private:
    vsk::ControlList m_controls;
    QRadioButton *m_preview = nullptr;
    QRadioButton *m_word = nullptr;
    QRadioButton *m_excel = nullptr;
    QRadioButton *m_pdf = nullptr;
};

// Shows the selector; false when cancelled, else the choice in `target`.
bool chooseReportTarget(ReportTarget &target, QWidget *parent);
