#pragma once
// The queue viewer: any queue in a list window, one column per field, each column laid out from
// what its values are (numbers, day numbers, texts). The column rules are a plain function;
// the window binds them to a list with a picture editor, a record view, an export and a nested
// viewer for fields that refer to other queues.

#include "controls/controls.h"
#include "storage/queue.h"

#include <QDialog>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QueueViewerModel;

// One column of the viewer: what its values are and how it is shown.
struct QueueColumn {
    QString PFIELDNAME;    // the title
    bool NUMERIC = true;   // every value numeric so far
    int DECIMALS = 0;      // most digits seen after a decimal point
    QString PICTURE;       // display picture
    int MAXLEN = 0;        // longest value or title
    int MAXFIELDLEN = 0;   // longest value
    bool SAMELEN = true;   // every value of one length
    bool DATEFIELD = true; // every value a number in the date range
    int DIMNO = 1;         // the field's dimensions
    Qt::Alignment alignment = Qt::AlignLeft;
    int width = 0;         // in dialog units (a quarter of an average character)
};

// The viewer's rules for one column: the title from the field name (lower case, first letter
// upper), every value inspected without trailing blanks, then alignment, picture and width.
QueueColumn classifyColumn(const QString &fieldName, const QStringList &values, int dims = 1);
// A field name as a title: "R06:VESKDATUM" gives "R06:veskdatum".
QString columnTitle(const QString &fieldName);
// Day numbers from 1 January 1950 to 31 December 2049, the range in which numbers count as dates.
bool inViewerDateRange(qint64 dayNumber);
// The alignment a picture gives a column: @s left, @n right, @d and @t centred; none for others.
std::optional<Qt::Alignment> pictureAlignment(const QString &picture);

// The name/value rows of a record for the record view: groups skipped, arrays one row per
// element (name_1 ...), names lower case with the first letter upper (without the prefix when
// asked), a whole number in the date range followed by its date.
std::vector<std::pair<QString, QString>> recordViewRows(const vsk::RecordRef &record, bool stripPrefix);

class QueueViewer : public QDialog {
    Q_OBJECT
public:
    QueueViewer(vsk::QueueBase &q, const QString &title = QString(), QWidget *parent = nullptr);
    ~QueueViewer() override;

    // False when the queue cannot be shown (a field with dimensions); the message was shown.
    bool canShow() const { return m_canShow; }
    const std::vector<QueueColumn> &columns() const { return m_columns; }
    vsk::ControlList &controls() { return m_controls; }
    QTableView *list() const { return m_list; }
    QLineEdit *pictureEntry() const { return m_picField; }
    QLabel *pictureLabel() const { return m_picPrompt; }
    QString statusText(int zone) const;
    // The selected row (from 0); -1 when none.
    int selectedRow() const;
    // The text a cell shows, through its column's picture.
    QString cellText(int row, int column) const;

    // What the events do; the events call these.
    void openPictureEditor(int column);
    void acceptPicture();
    void closePictureEditor();
    void viewSelectedRecord();
    enum ExportFormat { Csv = 1, Xml = 2 };
    void exportQueue(ExportFormat format);
    void viewReference(int column, int row);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void classify();
    void layoutColumns();
    void fitToContents();
    void showRow();
    void rightClick(const QPoint &pos, bool onHeader);
    void chooseExport();

    static constexpr int kRowsShown = 25;

    vsk::QueueBase &m_q;
    QString m_title;
    bool m_canShow = true;
    bool m_sized = false;
    std::vector<int> m_fields; // the field of each column
    std::vector<QueueColumn> m_columns;
    int m_editColumn = -1;
    QString m_promptText;
    vsk::ControlList m_controls;
    QueueViewerModel *m_model = nullptr;
    QTableView *m_list = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_view = nullptr;
    QPushButton *m_export = nullptr;
    QLabel *m_picPrompt = nullptr;
    QLineEdit *m_picField = nullptr;
    QLabel *m_zone1 = nullptr;
    QLabel *m_zone2 = nullptr;
};
