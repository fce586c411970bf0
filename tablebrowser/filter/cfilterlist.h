#pragma once
// The query filter list of the table browse: rows of conditions (column, operator, value,
// connector) turned into one filter expression, conditions dropped from the browse's list, and
// named queries kept in the browse's settings file. The logic lives here; the browse window
// shows the rows in its panel and the two query windows below ask for a name or a query.
//
// A value typed into a row never changes what the expression means: texts are quoted with their
// apostrophes doubled, a number column takes numbers only, and each condition stands in its own
// parentheses.

#include "controls/controls.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QLineEdit;
class QTreeWidget;
class QPushButton;
namespace vsk {
class INICLASS;
}

// One condition (FILTERQ).
struct FilterRow {
    QString column;
    QString op;
    QString value;
    QString connector;
    friend bool operator==(const FilterRow &, const FilterRow &) = default;
};

// One column offered (COLFILTERQ).
struct FilterColumn {
    QString name;
    QString expression;
    int type = 0; // 4 date, 5 time, 18 text, others numbers
    QString picture;
    bool caseSensitive = false;
};

struct FilterOperator {
    int type = 0; // the column type it serves; 0 for the general ones
    QString name;
    QString pattern;
};

// The filter base: rows, columns, templates and the expression they make.
class CFilterBase {
public:
    CFilterBase();
    virtual ~CFilterBase() = default;

    static constexpr int kDate = 4;
    static constexpr int kTime = 5;
    static constexpr int kText = 18;
    // The longest expression kept; a longer one is refused, not cut.
    static constexpr int kFilterLength = 1024;

    // Builds SQLFILTERSTR from the rows; false (and an empty text) when the rows give none.
    // `error`, when asked, says why (empty for no rows).
    virtual bool GENERATEFILTER(QString *error = nullptr);
    // One row's condition; empty with `error` set when the row gives none.
    virtual QString PARSEANDREPLACE(const FilterRow &row, const FilterColumn &column, const QString &pattern,
                                    QString *error = nullptr) const;
    virtual void RESET();
    virtual void SETCASESENSITIVE(bool on);

    std::vector<FilterRow> FILTERQ;
    std::vector<FilterColumn> COLFILTERQ;
    std::vector<FilterOperator> COLOPEQ;
    std::vector<FilterOperator> COLOPEEXQ;
    bool SAVED = false;
    bool ISNEW = true;
    QString SQLFILTERSTR;

    const FilterColumn *column(const QString &name) const;
    const FilterOperator *op(const QString &name) const;
};

class CFilterList : public CFilterBase {
public:
    CFilterList();

    // ---- IFilter
    void ADDCOL(const QString &name, const QString &expression, int type, const QString &picture, bool caseSensitive);
    // The expression, or an empty text when the rows give none (`error` says why).
    QString GETFILTER(QString *error = nullptr);
    // Saves under the current name, asking for one when there is none; false when not saved.
    bool SAVE();
    // Saves under a new name; the previous name comes back when none is given.
    bool SAVEAS();
    // Lets the user pick a saved query and loads it; false when none was loaded.
    bool LOAD();

    void RESET() override;
    void INITINI(vsk::INICLASS *settings) { INIMGR = settings; }

    // ---- Rows, as the panel edits them (each change clears SAVED)
    // Insert key or a double click on an empty list: the last "DONE" becomes "AND", and an
    // empty row with "DONE" is added; its index.
    int startRow();
    // Esc on a row that was started and left empty: it goes, and the last connector ends the list.
    void cancelRow(int row);
    // A row's cell edited (0 column, 1 operator, 2 value, 3 connector). A last row whose
    // connector no longer ends the list starts another row (true); an earlier row whose
    // connector now ends it drops the rows after it.
    bool setCell(int row, int cell, const QString &value);
    void deleteRow(int row);
    // A condition dragged from the browse's list: header ";" the cell's stored value.
    bool ONDROP(const QString &text);

    // Connectors of the drop list, in order.
    static const QStringList &connectors();
    // The names of the saved queries, in the order they were added.
    QStringList queryNames() const;
    // Why a query name cannot be used; empty when it can.
    QString nameError(const QString &name) const;
    // Writes the rows under `name`; false when the file could not be written (reported).
    bool writeQuery(const QString &name);
    // Reads the rows of `name`.
    bool readQuery(const QString &name);
    // Blanks the query's entry and rows; false when the file could not be written (reported).
    bool deleteQuery(const QString &name);

    QString APPNAME;
    QString PROCNAME;
    QString CURRENTQUERY;
    QString DEFAULTOPEONDROP;
    QString ASCINDICATOR = QStringLiteral("[+]");
    QString DESCINDICATOR = QStringLiteral("[-]");
    vsk::INICLASS *INIMGR = nullptr;
    QWidget *W = nullptr; // parent of the query windows

    // Stand-ins for the two query windows, so a test can answer them.
    std::function<QString(CFilterList &)> askQueryName;
    std::function<QString(CFilterList &)> chooseQuery;

    QString ASKQUERYNAME();

private:
    QString listSection() const;
    QString querySection(const QString &name) const;
    void endWithDone();
    bool reportWrite(bool ok);
};

// "Query Name": a new name for the query; empty when cancelled.
class QueryNameWindow : public QDialog {
    Q_OBJECT
public:
    QueryNameWindow(CFilterList &list, QWidget *parent = nullptr);
    QString name() const { return m_name; }
    vsk::ControlList &controls() { return m_controls; }
    QLineEdit *entry() const { return m_entry; }
    void takeOk();

private:
    CFilterList &m_list;
    QLineEdit *m_entry = nullptr;
    QString m_name;
    vsk::ControlList m_controls;
};

// "Query List": the saved queries to select or delete; the name chosen, empty when none.
class QueryListWindow : public QDialog {
    Q_OBJECT
public:
    QueryListWindow(CFilterList &list, QWidget *parent = nullptr);
    QString chosen() const { return m_chosen; }
    vsk::ControlList &controls() { return m_controls; }
    QTreeWidget *tree() const { return m_tree; }
    void takeSelect();
    void takeDelete();

private:
    CFilterList &m_list;
    QTreeWidget *m_tree = nullptr;
    QPushButton *m_delete = nullptr;
    QString m_chosen;
    vsk::ControlList m_controls;
};
