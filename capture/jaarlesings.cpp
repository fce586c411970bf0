/*
 * Runs the year enquiry window, with place, point and year fields above a 31-row table that holds
 * a reading column and a type column for each month, month headings above and month totals below.
 * The readings come from a YearEnquiry: fillYear refills it from the fields, and showYear copies
 * it into the table. The lookups and the description reads share the context's R03 and R04
 * buffers. The m_lookingUp flag stops the focus changes around a lookup window from starting a
 * second lookup.
 */
#include "capture/jaarlesings.h"

#include "capture/kdl02.h"
#include "capture/masterlists.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "storage/dates.h"

#include <QEvent>
#include <QFocusEvent>
#include <QScrollBar>
#include <QTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Month headings, January first; heading m sits over table columns 2m+1 and 2m+2.
const char *const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// An entry that takes only whole numbers from 0 to top, with a fixed pixel width; the validator is
// parented to the field, so it goes when the field goes.
QLineEdit *numberField(QWidget *parent, int top, int width)
{
    auto *f = new QLineEdit(parent);
    f->setValidator(new QIntValidator(0, top, f));
    f->setFixedWidth(width);
    return f;
}

} // namespace

JaarLesingsWindow::JaarLesingsWindow(ThreadContext &ctx, QWidget *parent)
    : CaptureWindow(ctx, QStringLiteral("JaarLesings"), kdl02Windows(), parent)
{
    setWindowTitle(QStringLiteral("Reading Enquiry"));
    // Request and response are cleared on entry; accept and reject set the response again as the
    // window leaves.
    ctx.GLOBALREQUEST = 0;
    ctx.GLOBALRESPONSE = 0;
    m_enquiry = std::make_unique<YearEnquiry>(ctx);
    // Without the enquiry's tables the window gets no widgets: tablesFailed is called and the rest
    // of the constructor is skipped.
    if (!m_enquiry->opened()) {
        tablesFailed();
        return;
    }

    auto *placePrompt = new QLabel(QStringLiteral("Place / Farm .:"), this);
    m_place = numberField(this, 65535, 70);
    m_placeName = new QLineEdit(this);
    m_placeName->setReadOnly(true);
    m_placeName->setFocusPolicy(Qt::NoFocus);
    auto *pointPrompt = new QLabel(QStringLiteral("Reading Point .:"), this);
    m_point = numberField(this, 65535, 70);
    m_pointName = new QLineEdit(this);
    m_pointName->setReadOnly(true);
    m_pointName->setFocusPolicy(Qt::NoFocus);
    auto *yearPrompt = new QLabel(QStringLiteral("Year .:"), this);
    m_year = numberField(this, 9999, 60);
    // The year starts at today's year, so the list can be filled before any place is chosen.
    m_year->setText(QString::number(vsk::dateOf(vsk::today()).year()));
    // eventFilter uses this filter for the year refill and the focus-in lookups.
    for (QLineEdit *f : {m_place, m_point, m_year})
        f->installEventFilter(this);

    // Row d-1 is day d; column 0 holds the day, and month m has its reading in column 2m-1 and its
    // type in column 2m. For example, March has its reading in column 5 and its type in column 6.
    m_list = new QTableWidget(31, 1 + 24, this);
    QStringList headers{QStringLiteral("D")};
    for (int m = 0; m < 12; ++m)
        headers << QStringLiteral("Mm") << QStringLiteral("T");
    m_list->setHorizontalHeaderLabels(headers);
    m_list->verticalHeader()->hide();
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list is read, not edited: Tab leaves it for the buttons, the arrows move in it.
    m_list->setTabKeyNavigation(false);
    m_list->setColumnWidth(0, 28);
    for (int c = 1; c <= 24; ++c)
        m_list->setColumnWidth(c, c % 2 ? 58 : 26);

    // The month headings and totals sit over and under their month's two columns: they are
    // placed by the columns (alignMonths), not by a layout of their own.
    auto *monthRow = new QWidget(this);
    auto *totalRow = new QWidget(this);
    for (int m = 0; m < 12; ++m) {
        m_headings[size_t(m)] = new QLabel(QString::fromLatin1(kMonths[m]), monthRow);
        m_headings[size_t(m)]->setAlignment(Qt::AlignCenter);
        m_totals[size_t(m)] = new QLineEdit(totalRow);
        m_totals[size_t(m)]->setReadOnly(true);
        m_totals[size_t(m)]->setFocusPolicy(Qt::NoFocus);
        m_totals[size_t(m)]->setAlignment(Qt::AlignRight);
    }
    // The two rows have no layout for their children, so they are given their children's height by
    // hand.
    monthRow->setFixedHeight(m_headings[0]->sizeHint().height());
    totalRow->setFixedHeight(m_totals[0]->sizeHint().height());
    m_monthRow = monthRow;
    m_totalRow = totalRow;
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // No button is autoDefault, so Enter in a field does not press OK or Cancel.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto *top = new QGridLayout;
    top->addWidget(placePrompt, 0, 0);
    top->addWidget(m_place, 0, 1);
    top->addWidget(m_placeName, 0, 2);
    top->addWidget(pointPrompt, 1, 0);
    top->addWidget(m_point, 1, 1);
    top->addWidget(m_pointName, 1, 2);
    top->addWidget(yearPrompt, 2, 0);
    top->addWidget(m_year, 2, 1);
    top->setColumnStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(monthRow);
    layout->addWidget(m_list, 1);
    layout->addWidget(totalRow);
    layout->addLayout(buttons);
    resize(openingSize());

    m_controls.setWindow(this);
    m_controls.add(placePrompt, QStringLiteral("?LOC:PLEK:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_place, QStringLiteral("?LOC:PLEK"), vsk::CT_ENTRY);
    m_controls.add(m_placeName, QStringLiteral("?R03:PLEKBESKRYWING"), vsk::CT_ENTRY);
    m_controls.add(pointPrompt, QStringLiteral("?LOC:MEETPUNT:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_point, QStringLiteral("?LOC:MEETPUNT"), vsk::CT_ENTRY);
    m_controls.add(m_pointName, QStringLiteral("?R04:MEETPUNTBESKRYWING"), vsk::CT_ENTRY);
    m_controls.add(yearPrompt, QStringLiteral("?LOC:JAAR:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_year, QStringLiteral("?LOC:JAAR"), vsk::CT_ENTRY);
    for (int m = 0; m < 12; ++m)
        m_controls.add(m_headings[size_t(m)], QStringLiteral("?String%1").arg(m + 1), vsk::CT_STRING);
    m_controls.add(m_list, QStringLiteral("?List"), vsk::CT_LIST);
    for (int m = 0; m < 12; ++m)
        m_controls.add(m_totals[size_t(m)], QStringLiteral("?LOC:MAANDTOTAAL_%1").arg(m + 1), vsk::CT_ENTRY);
    m_controls.add(m_ok, QStringLiteral("?OkButton"), vsk::CT_BUTTON);
    m_controls.add(m_cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);
    // The window is translated through the names registered just above, so a control left out of
    // that list keeps its built-in text.
    translateWindow(m_controls, QStringLiteral("KDL02"), QStringLiteral("JaarLesings"), QStringLiteral("QuickWindow"));
    ThisMakeover.SETWINDOW(this);

    connect(m_place, &QLineEdit::editingFinished, this, &JaarLesingsWindow::acceptPlace);
    connect(m_point, &QLineEdit::editingFinished, this, &JaarLesingsWindow::acceptPoint);
    connect(m_year, &QLineEdit::editingFinished, this, &JaarLesingsWindow::acceptYear);
    connect(m_ok, &QPushButton::clicked, this, &JaarLesingsWindow::accept);
    connect(m_cancel, &QPushButton::clicked, this, &JaarLesingsWindow::reject);
    // A resized column or a sideways scroll moves the month headings and totals with their
    // columns.
    connect(m_list->horizontalHeader(), &QHeaderView::sectionResized, this, &JaarLesingsWindow::alignMonths);
    connect(m_list->horizontalScrollBar(), &QScrollBar::valueChanged, this, &JaarLesingsWindow::alignMonths);
    // The first fill uses place 0 and point 0 for the year shown; if that read fails, the window
    // closes through tablesFailed.
    if (!m_enquiry->fill(0, 0, m_year->text().toInt())) {
        tablesFailed();
        return;
    }
    showYear();
    m_place->setFocus();
    // The enquiry starts by asking for a place.
    QTimer::singleShot(0, this, [this] {
        if (m_place->hasFocus())
            lookUpPlace();
    });
}

void JaarLesingsWindow::alignMonths()
{
    // Window x of the list's viewport; columnViewportPosition goes negative as the list scrolls
    // left, and subtracting each row's x turns that into the row's own coordinates.
    const int left = m_list->x() + m_list->viewport()->x();
    for (int m = 0; m < 12; ++m) {
        const int x = left + m_list->columnViewportPosition(2 * m + 1);
        // A month spans its reading and type columns; at the opening widths that is 58 + 26 = 84
        // px.
        const int width = m_list->columnWidth(2 * m + 1) + m_list->columnWidth(2 * m + 2);
        m_headings[size_t(m)]->setGeometry(x - m_monthRow->x(), 0, width, m_monthRow->height());
        m_totals[size_t(m)]->setGeometry(x - m_totalRow->x(), 0, width, m_totalRow->height());
    }
}

void JaarLesingsWindow::resizeEvent(QResizeEvent *event)
{
    // The list's geometry changes on resize and is final only once shown, so both events re-place
    // the headings.
    CaptureWindow::resizeEvent(event);
    alignMonths();
}

void JaarLesingsWindow::showEvent(QShowEvent *event)
{
    CaptureWindow::showEvent(event);
    alignMonths();
}

JaarLesingsWindow::~JaarLesingsWindow()
{
    // The fields lose the focus as the window goes: nothing is taken from them then.
    for (QLineEdit *field : {m_place, m_point, m_year})
        if (field)
            disconnect(field, nullptr, this, nullptr);
    // The disconnect must come before finish, so the focus loss as the window closes fires no
    // editingFinished handler.
    finish();
}

bool JaarLesingsWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The year field fills the list as soon as it is entered.
    if (watched == m_year && event->type() == QEvent::FocusIn && !m_year->text().trimmed().isEmpty())
        acceptYear();
    // The place field asks for a place as the user enters it, when it holds none that exists
    // (after the event, so that the lookup does not run inside the focus change).
    if (watched == m_place && event->type() == QEvent::FocusIn && !m_lookingUp) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Only focus the person moves (Tab, Backtab, mouse, shortcut) starts a lookup; focus given
        // back by other reasons, such as a closing lookup window, does not.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason
            || reason == Qt::ShortcutFocusReason)
            QTimer::singleShot(0, this, [this] {
                // The focus is checked again at run time, because it may have moved on by then.
                if (m_place->hasFocus())
                    lookUpPlace();
            });
    }
    // The point field likewise asks for a point as it is entered, while it holds none.
    if (watched == m_point && event->type() == QEvent::FocusIn && !m_lookingUp) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason
            || reason == Qt::ShortcutFocusReason)
            QTimer::singleShot(0, this, [this] {
                if (m_point->hasFocus())
                    enterPoint();
            });
    }
    // The event is never consumed; it always goes on to the base filter.
    return QDialog::eventFilter(watched, event);
}

void JaarLesingsWindow::enterPoint()
{
    if (m_lookingUp)
        return;
    // Only point 0 (which includes an empty field) opens the lookup; a nonzero point that does not
    // exist is kept and simply shows no description.
    if (quint16(m_point->text().toUInt()) == 0) {
        m_lookingUp = true;
        // The point list is filtered to the place typed here.
        pickPoint(m_ctx, quint16(m_place->text().toUInt()));
        m_lookingUp = false;
        // The point as the lookup leaves the buffer, chosen or not.
        m_point->setText(QString::number(m_ctx.R04.MEETPUNTNO));
    }
    showDescriptions();
}

void JaarLesingsWindow::lookUpPlace()
{
    // Entered again while a lookup runs, the call is ignored.
    if (m_lookingUp)
        return;
    m_ctx.R03 = {};
    m_ctx.R03.PLEKNO = quint16(m_place->text().toUInt());
    // When no place with this number exists (including 0 when no place is numbered 0), the person
    // chooses one; a cancelled lookup leaves the field as typed.
    if (!m_ctx.KDL03.get(R03_PLEKNOKEY)) {
        m_lookingUp = true;
        const std::optional<quint16> chosen = pickPlace(m_ctx);
        m_lookingUp = false;
        if (chosen)
            m_place->setText(QString::number(*chosen));
    }
    showDescriptions();
}

void JaarLesingsWindow::acceptPlace()
{
    if (m_lookingUp)
        return;
    m_ctx.R03 = {};
    m_ctx.R03.PLEKNO = quint16(m_place->text().toUInt());
    // Unlike lookUpPlace, an empty or zero place is accepted without asking. A missing nonzero
    // place opens the lookup, and cancelling it puts the keys back in the place field.
    if (m_ctx.R03.PLEKNO != 0 && !m_ctx.KDL03.get(R03_PLEKNOKEY)) {
        m_lookingUp = true;
        const std::optional<quint16> chosen = pickPlace(m_ctx);
        m_lookingUp = false;
        if (chosen)
            m_place->setText(QString::number(*chosen));
        else
            m_place->setFocus();
    }
    showDescriptions();
}

void JaarLesingsWindow::acceptPoint()
{
    if (m_lookingUp)
        return;
    const quint16 place = quint16(m_place->text().toUInt());
    const quint16 point = quint16(m_point->text().toUInt());
    if (point == 0) {
        m_lookingUp = true;
        // Same rule as enterPoint, but run when editing finishes, not when the field is entered.
        pickPoint(m_ctx, place);
        m_lookingUp = false;
        m_point->setText(QString::number(m_ctx.R04.MEETPUNTNO));
    }
    showDescriptions();
}

void JaarLesingsWindow::acceptYear()
{
    // A year whose readings could not be read ends the window as a cancel.
    if (!fillYear()) {
        // As the error said: back to the previous window.
        m_ctx.GLOBALRESPONSE = vsk::RequestCancelled;
        leave(QDialog::Rejected);
    }
}

bool JaarLesingsWindow::fillYear()
{
    const int year = m_year->text().toInt();
    bool read = true;
    // Outside 1801..9999 the list is emptied and the result is still true: "1800", or an empty
    // field (toInt gives 0), clears the list without closing the window.
    if (year < 1801 || year > 9999) {
        // Not a year of the calendar: nothing is shown under it.
        m_enquiry->clear();
    } else {
        // A year that could not be read is left empty, no part of it shown as the whole.
        read = m_enquiry->fill(quint16(m_place->text().toUInt()), quint16(m_point->text().toUInt()), year);
    }
    showYear();
    return read;
}

void JaarLesingsWindow::showDescriptions()
{
    m_ctx.R03 = {};
    m_ctx.R03.PLEKNO = quint16(m_place->text().toUInt());
    // A missing place clears the buffer, so its description shows empty.
    if (!m_ctx.KDL03.get(R03_PLEKNOKEY))
        m_ctx.R03 = {};
    m_placeName->setText(m_ctx.R03.PLEKBESKRYWING.str());
    // A point of another place shows no description.
    m_ctx.R04 = {};
    m_ctx.R04.MEETPUNTNO = quint16(m_point->text().toUInt());
    m_ctx.R04.PLEKNO = quint16(m_place->text().toUInt());
    // The key is point plus place, so a point that belongs to another place is not found and shows
    // no description.
    if (!m_ctx.KDL04.get(R04_MEETPUNTPLEKKEY))
        m_ctx.R04 = {};
    m_pointName->setText(m_ctx.R04.MEETPUNTBESKRYWING.str());
}

void JaarLesingsWindow::showYear()
{
    // Every call rebuilds all 31 x 25 items; setItem takes the new items and deletes the ones they
    // replace.
    for (int d = 1; d <= 31; ++d) {
        m_list->setItem(d - 1, 0, new QTableWidgetItem(QString::number(d)));
        for (int m = 1; m <= 12; ++m) {
            const YearEnquiry::Cell c = m_enquiry->cell(d, m);
            // A zero reading and type 0 show as blank cells, while a month total always shows with
            // two decimals, zero included.
            auto *reading = new QTableWidgetItem(c.reading.isZero() ? QString() : c.reading.toString(2));
            reading->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_list->setItem(d - 1, 2 * m - 1, reading);
            m_list->setItem(d - 1, 2 * m, new QTableWidgetItem(c.type ? QString::number(c.type) : QString()));
        }
    }
    for (int m = 1; m <= 12; ++m)
        m_totals[size_t(m - 1)]->setText(m_enquiry->total(m).toString(2));
}

bool JaarLesingsWindow::followDataSet()
{
    // The old enquiry is dropped before the new one opens on the data set that is now active.
    m_enquiry.reset();
    m_enquiry = std::make_unique<YearEnquiry>(m_ctx);
    if (!m_enquiry->opened())
        return false;
    // Descriptions and readings are reread from the fields as they stand, so the same place, point
    // and year show from the new set.
    showDescriptions();
    return fillYear();
}

void JaarLesingsWindow::accept()
{
    // The response is set before leave, so the caller reads it once the window returns.
    m_ctx.GLOBALRESPONSE = vsk::RequestCompleted;
    leave(QDialog::Accepted);
}

void JaarLesingsWindow::reject()
{
    m_ctx.GLOBALRESPONSE = vsk::RequestCancelled;
    leave(QDialog::Rejected);
}

QWidget *JAARLESINGS(ThreadContext &ctx, bool modal)
{
    // Modal or not is decided by runProcedureWindow; the window is made new here each time.
    return runProcedureWindow(new JaarLesingsWindow(ctx), modal);
}
