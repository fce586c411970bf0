#include "report/printsetup.h"

#include "report/printerpagewriter.h"

#include <QDialogButtonBox>
#include <QPrinter>
#include <QPushButton>

namespace vsk {

PrintSetupDialog::PrintSetupDialog(QPrinter &printer, QWidget *parent) : QPrintDialog(&printer, parent)
{
    setObjectName(QStringLiteral("printSetupDialog"));
    setWindowTitle(QStringLiteral("Print Setup"));
    // Which pages to print is asked when printing; here only the printer and its settings.
    setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    relabel();
}

void PrintSetupDialog::showEvent(QShowEvent *event)
{
    QPrintDialog::showEvent(event);
    relabel();
}

// The printer dialog names its confirm button after printing; setting up prints nothing.
void PrintSetupDialog::relabel()
{
    for (QDialogButtonBox *box : findChildren<QDialogButtonBox *>()) {
        if (QPushButton *ok = box->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    }
}

bool printSetup(QPrinter &printer, QWidget *parent)
{
    PrintSetupDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool printSetup(QWidget *parent)
{
    return printSetup(processPrinter(), parent);
}

} // namespace vsk
