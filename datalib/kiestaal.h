#pragma once
// The language picker: the languages of the language file in a list; as a row is highlighted
// the window takes that language's captions; choosing makes the language current.

#include "controls/controls.h"
#include "datalib/taaltables.h"

#include <QDialog>
#include <vector>

class QPushButton;
class QTabWidget;
class QTreeWidget;

class KiesTaalDialog : public QDialog {
    Q_OBJECT
public:
    explicit KiesTaalDialog(QWidget *parent = nullptr);

    vsk::ControlList &controls() { return m_controls; }
    QTreeWidget *list() const { return m_list; }
    QTabWidget *sheet() const { return m_sheet; }
    QPushButton *kiesButton() const { return m_kies; }
    QPushButton *klaarButton() const { return m_klaar; }
    QPushButton *helpButton() const { return m_help; }

    // Highlights a row (from 0) and shows that language's captions.
    void highlight(int row);
    // Makes the highlighted language current and closes the window.
    void choose();

private:
    void showCaptions(int row);

    std::vector<Pro100Record> m_languages;
    vsk::ControlList m_controls;
    QTreeWidget *m_list = nullptr;
    QTabWidget *m_sheet = nullptr;
    QPushButton *m_kies = nullptr;
    QPushButton *m_klaar = nullptr;
    QPushButton *m_help = nullptr;
};
