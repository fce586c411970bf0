#pragma once
// File / Print Setup, shared by every program: the system's printer dialog in its set-up form.
// It chooses the printer and its settings (paper, orientation, copies, or a PDF file) and
// confirms with "OK"; it prints nothing. The choice stays in the printer, so printing on it
// afterwards (the report preview's print, a graph's print) uses it.

#include <QPrintDialog>

class QPrinter;
class QWidget;

namespace vsk {

class PrintSetupDialog : public QPrintDialog {
public:
    explicit PrintSetupDialog(QPrinter &printer, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void relabel();
};

// Shows the set-up dialog for `printer`; true when the user confirmed a choice.
bool printSetup(QPrinter &printer, QWidget *parent);
// The same for the program's printer (processPrinter()).
bool printSetup(QWidget *parent);

} // namespace vsk
