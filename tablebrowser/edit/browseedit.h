#pragma once
// Inserting, changing and deleting in a table browse: through the record form built at run time
// or in place in the list, by the browser's settings; the disabled columns applied to both.

#include "tablebrowser/runtime/prorecordeditclass.h"

#include <functional>

class QWidget;
class TableBrowse;

class BrowseEdit {
public:
    BrowseEdit(TableBrowse &state, QWidget *window);

    // The record form described from the dictionary, the edit mode and the columns edited in
    // place set from the settings, the disabled columns applied.
    void init();
    // Hidden and disabled columns to the record form and to the list's editing.
    void applyDisableColumns();
    // The edit mode or the edit-in-place settings changed.
    void applySettings();
    bool formMode() const { return m_formMode; }

    // The window's RUN for the record form: 1 completed, 2 cancelled.
    int run(int request);
    bool insert();
    bool change();
    // Asks and deletes the highlighted record; the list is read again around it.
    bool remove();

    PRORECORDEDITCLASS &form() { return m_form; }
    // Told, once the list has been read again, of each record written (its position) or
    // deleted (0), whichever way it was done.
    std::function<void(qint64 position)> written;

private:
    int setting(const char *name) const;
    void tellWritten(qint64 position);

    TableBrowse &m_state;
    QWidget *m_window;
    PRORECORDEDITCLASS m_form;
    bool m_formMode = true;
};
