#pragma once
// "Browse Any Dictionary Table": every table the run-time dictionary knows, with the browse
// object of each; the chosen table's browse opens from here. Its logic (the list, its numbers,
// the type-ahead search, the remembered table) lives in TableListState, apart from the window.

#include "controls/controls.h"
#include "tablebrowser/runtime/probrowseclass.h"
#include "tablebrowser/runtime/prodictionaryclass.h"
#include "tablebrowser/runtime/proonetimepasswordclass.h"
#include "tablebrowser/runtime/proresizeclass.h"
#include "tablebrowser/runtime/browseroutines.h"

#include <QPointer>
#include <QWidget>

class PROATTRIBUTECLASS;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class ThreadContext;


// Describes every table and field of the data dictionary, then sorts the table list by label.
void DescribeDictionary(PRODICTIONARYCLASS &dictionary);

#define FILEQTYPE_FIELDS(F)                                    \
    F(NO, int32_t, "No", "@s4", "")                            \
    F(FILENAME, Str<64>, "FileName", "@s64", "")               \
    F(FILEPREFIX, Str<15>, "FilePrefix", "@s15", "")           \
    F(FILEDRIVER, Str<30>, "FileDriver", "@s30", "")           \
    F(COLUMNS, int32_t, "Columns", "@n8", "")                  \
    F(FILEDESCRIPTION, Str<80>, "FileDescription", "@s80", "")
VSK_QUEUE(FILEQTYPE, "", FILEQTYPE_FIELDS)
using FileQ = vsk::Queue<FILEQTYPE>;

class TableListState {
public:
    explicit TableListState(ThreadContext &ctx);
    ~TableListState();

    // Builds the dictionary, the list, the browse objects and their relations; reads the
    // previously browsed table. Call once.
    void init();
    // Writes the previously browsed table when there is one; frees what init built.
    void kill();

    FileQ &files() { return m_files; }
    QStringList names() const;
    // The row (from 0) to select when the window opens.
    int rememberedRow() const { return m_remembered; }
    // The browse object of a row's table (exact label); nullptr when none.
    PROBROWSECLASS *browser(int row);
    // Browse: the row's table becomes the previous table and its browse runs.
    void browse(int row);
    QString previousTable() const { return m_previous; }
    TypeAhead &search() { return m_search; }
    BrowseSession &session() { return m_session; }
    BrowserListQ &browserList() { return m_browserList; }
    PROATTRIBUTECLASS &attributes() { return *m_attributes; }
    PRODICTIONARYCLASS &dictionary() { return m_dictionary; }
    PROONETIMEPASSWORDCLASS &oneTime() { return m_oneTime; }

private:
    ThreadContext &m_ctx;
    PRODICTIONARYCLASS m_dictionary;
    FileDefQ m_fileDefs;
    FileQ m_files;
    BrowserListQ m_browserList;
    std::vector<std::unique_ptr<PROBROWSECLASS>> m_browsers;
    std::unique_ptr<PROATTRIBUTECLASS> m_attributes;
    PROONETIMEPASSWORDCLASS m_oneTime;
    BrowseSession m_session;
    TypeAhead m_search;
    QString m_previous;
    int m_remembered = 0;
    bool m_killed = true;
};

class BrowseAnyTableWindow : public QWidget {
    Q_OBJECT
public:
    BrowseAnyTableWindow(TableListState &state, QWidget *parent = nullptr);
    ~BrowseAnyTableWindow() override;

    vsk::ControlList &controls() { return m_controls; }
    QTableView *list() const { return m_list; }
    QPushButton *browseButton() const { return m_browse; }
    QPushButton *closeButton() const { return m_close; }
    QLabel *searchPrompt() const { return m_prompt; }
    QLineEdit *searchText() const { return m_searchText; }
    int selectedRow() const;
    void selectRow(int row);
    // A key typed into the list; true when the search took it.
    bool takeKey(int key, Qt::KeyboardModifiers modifiers, const QString &text);
    void takeBrowse();

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSearch();

    TableListState &m_state;
    vsk::ControlList m_controls;
    QTableView *m_list;
    QStandardItemModel *m_model;
    QLineEdit *m_searchText;
    QPushButton *m_browse;
    QLabel *m_prompt;
    QPushButton *m_close;
    PRORESIZECLASS m_resizer;
    bool m_closed = false;
};

// The table list of `ctx`, shown beside `beside` (a child of the same frame area when it is
// one) until it closes. Returns at once when there is nothing to browse.
void BrowseAnyTable(ThreadContext &ctx, QWidget *beside, QPointer<QWidget> *shown = nullptr);
