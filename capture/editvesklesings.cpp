#include "capture/editvesklesings.h"

#include "capture/kdl02.h"
#include "capture/masterlists.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "messages/messages.h"
#include "storage/dates.h"
#include "storage/errors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QRegularExpressionValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

const QColor kDateColour(255, 0, 0);
const QColor kGrey(128, 128, 128);
// A cell's colours when highlighted, beside its own foreground and background.
constexpr int kSelectedForeground = Qt::UserRole + 1;
constexpr int kSelectedBackground = Qt::UserRole + 2;

// The day and date cells are red, and black when highlighted (not the list's white); the
// current row's date is white on grey either way.
class DayCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant foreground = index.data(kSelectedForeground);
        option->palette.setColor(QPalette::HighlightedText, foreground.isValid() ? foreground.value<QColor>() : QColor(Qt::black));
        if (const QVariant background = index.data(kSelectedBackground); background.isValid())
            option->palette.setColor(QPalette::Highlight, background.value<QColor>());
    }
};

QLineEdit *readOnlyField(QWidget *parent, int width)
{
    auto *f = new QLineEdit(parent);
    f->setReadOnly(true);
    f->setFocusPolicy(Qt::NoFocus);
    f->setFixedWidth(width);
    return f;
}

std::optional<GridKey> gridKeyOf(const QKeyEvent *e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Tab: return GridKey::Tab;
    case Qt::Key_Backtab: return GridKey::BackTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return GridKey::Enter;
    case Qt::Key_Escape: return GridKey::Escape;
    case Qt::Key_Up: return GridKey::Up;
    case Qt::Key_Down: return GridKey::Down;
    case Qt::Key_PageUp: return ctrl ? GridKey::CtrlPageUp : GridKey::PageUp;
    case Qt::Key_PageDown: return ctrl ? GridKey::CtrlPageDown : GridKey::PageDown;
    case Qt::Key_Home: return ctrl ? GridKey::CtrlHome : GridKey::Home;
    case Qt::Key_End: return ctrl ? GridKey::CtrlEnd : GridKey::End;
    case Qt::Key_Insert: if (ctrl) return GridKey::CtrlInsert; break;
    case Qt::Key_Delete: if (ctrl) return GridKey::CtrlDelete; break;
    case Qt::Key_Left: if (ctrl) return GridKey::CtrlLeft; break;
    case Qt::Key_Right: if (ctrl) return GridKey::CtrlRight; break;
    default: break;
    }
    return std::nullopt;
}

} // namespace

EditVeskLesingsWindow::EditVeskLesingsWindow(ThreadContext &ctx, QWidget *parent)
    : CaptureWindow(ctx, QStringLiteral("EditVeskLesings"), kdl02Windows(), parent)
{
    setWindowTitle(QStringLiteral("Rainfall readings"));
    ctx.GLOBALREQUEST = 0;
    ctx.GLOBALRESPONSE = 0;
    m_grid = std::make_unique<MonthGrid>(ctx);
    if (!m_grid->opened()) {
        tablesFailed();
        return;
    }

    // Place 1 and point 1 (of whatever place) to start with.
    ctx.R03 = {};
    ctx.R03.PLEKNO = 1;
    if (!ctx.KDL03.get(R03_PLEKNOKEY)) {
        if (ctx.connection().errorCode() != vsk::ERR_RECORD_NOT_FOUND) {
            ctx.ACCESS_KDL03.throwFileError(vsk::Msg_AbortReading);
            tablesFailed();
            return;
        }
        ctx.R03 = {};
        // A new data set: the grid says what to add before readings can be typed. With places
        // but no place 1 it opens on no place, and the place is chosen with its button.
        // It is said once the grid is on the screen, so that the keys come back to it.
        m_sayNoPlaces = ctx.KDL03.records() == 0 && ctx.connection().errorCode() == 0;
    }
    const QDate today = vsk::dateOf(vsk::today());
    // A month that cannot be read is never shown to be typed into: the window does not open.
    if (!showMonth(ctx.R03.PLEKNO, 1, today.year(), today.month())) {
        tablesFailed();
        return;
    }

    auto *placePrompt = new QLabel(QStringLiteral("Place .:"), this);
    auto *placeButton = m_placeLookup = new QPushButton(this);
    placeButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_placeName = readOnlyField(this, 220);
    auto *pointPrompt = new QLabel(QStringLiteral("Reading Point .:"), this);
    auto *pointButton = m_pointLookup = new QPushButton(this);
    pointButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_pointName = readOnlyField(this, 220);
    auto *yearPrompt = new QLabel(QStringLiteral("Year .:"), this);
    auto *yearLeft = new QPushButton(QStringLiteral("<"), this);
    // The year and month are typed as well as stepped.
    m_year = new QLineEdit(this);
    m_year->setFixedWidth(60);
    m_year->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), m_year));
    auto *yearRight = new QPushButton(QStringLiteral(">"), this);
    auto *monthPrompt = new QLabel(QStringLiteral("Month .:"), this);
    auto *monthLeft = new QPushButton(QStringLiteral("<"), this);
    m_month = new QLineEdit(this);
    m_month->setFixedWidth(40);
    m_month->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), m_month));
    auto *monthRight = new QPushButton(QStringLiteral(">"), this);
    for (QPushButton *b : {placeButton, pointButton, yearLeft, yearRight, monthLeft, monthRight}) {
        b->setAutoDefault(false);
        b->setFixedWidth(32);
    }

    m_list = new QTableWidget(0, 4, this);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Day"), QStringLiteral("Date"), QStringLiteral("Type No"),
                                       QStringLiteral("Reading")});
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    // The floating fields take Tab and the arrows. Tab kept by the list would move its own
    // highlight a cell on each time a field hides, away from the cell being edited.
    m_list->setTabKeyNavigation(false);
    auto *dayCells = new DayCellDelegate(m_list);
    m_list->setItemDelegateForColumn(0, dayCells);
    m_list->setItemDelegateForColumn(1, dayCells);
    // All four columns in view: the day and date narrow, the reading takes what is left.
    m_list->setColumnWidth(0, 90);
    m_list->setColumnWidth(1, 90);
    m_list->setColumnWidth(2, 60);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setMinimumWidth(90 + 90 + 60 + 90 + m_list->verticalScrollBar()->sizeHint().width());
    m_typeField = new QLineEdit(m_list->viewport());
    m_readingField = new QLineEdit(m_list->viewport());
    m_typeLookup = new QToolButton(m_list->viewport());
    m_typeLookup->setText(QStringLiteral(".."));
    for (QLineEdit *f : {m_typeField, m_readingField}) {
        QFont bold = f->font();
        bold.setBold(true);
        f->setFont(bold);
        // The cell is the field's frame: it fits a row as high as its text.
        f->setFrame(false);
        f->hide();
        f->installEventFilter(this);
    }
    m_typeLookup->hide();
    m_total = readOnlyField(this, 100);
    m_total->setAlignment(Qt::AlignRight);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    auto *hintEnd = new QLabel(QStringLiteral("[Insert at end = Tab through last line]"), this);
    auto *hintKeys = new QLabel(QStringLiteral("[Insert = Ctrl+Ins and Delete = Ctrl+Del]"), this);

    auto *top = new QGridLayout;
    top->addWidget(placePrompt, 0, 0);
    top->addWidget(placeButton, 0, 1);
    top->addWidget(m_placeName, 0, 2, 1, 3);
    top->addWidget(pointPrompt, 1, 0);
    top->addWidget(pointButton, 1, 1);
    top->addWidget(m_pointName, 1, 2, 1, 3);
    // The year and the month share a line, so that the month below keeps the room.
    auto *when = new QHBoxLayout;
    when->addWidget(m_year);
    when->addWidget(yearRight);
    when->addSpacing(24);
    when->addWidget(monthPrompt);
    when->addWidget(monthLeft);
    when->addWidget(m_month);
    when->addWidget(monthRight);
    when->addStretch();
    top->addWidget(yearPrompt, 2, 0);
    top->addWidget(yearLeft, 2, 1);
    top->addLayout(when, 2, 2, 1, 3);
    top->setColumnStretch(4, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(hintEnd);
    bottom->addStretch();
    bottom->addWidget(m_total);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(hintKeys);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    layout->addLayout(buttons);
    m_list->verticalHeader()->setDefaultSectionSize(rowHeight());
    m_list->verticalHeader()->setMinimumSectionSize(rowHeight());
    // The frame's title, menu, tool and status bars and the child window's own title take
    // their share of the screen.
    QSize size = openingSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size.setHeight(std::min(size.height(), screen->availableGeometry().height() - 180));
    resize(size);

    m_controls.setWindow(this);
    m_controls.add(placePrompt, QStringLiteral("?LOC:PLEK:Prompt"), vsk::CT_PROMPT);
    m_controls.add(placeButton, QStringLiteral("?LookupPlek"), vsk::CT_BUTTON);
    m_controls.add(m_placeName, QStringLiteral("?R03:PLEKBESKRYWING"), vsk::CT_ENTRY);
    m_controls.add(pointPrompt, QStringLiteral("?LOC:MEETPUNT:Prompt"), vsk::CT_PROMPT);
    m_controls.add(pointButton, QStringLiteral("?LookupMeetpunt"), vsk::CT_BUTTON);
    m_controls.add(m_pointName, QStringLiteral("?R04:MEETPUNTBESKRYWING"), vsk::CT_ENTRY);
    m_controls.add(yearPrompt, QStringLiteral("?LOC:YEAR:Prompt"), vsk::CT_PROMPT);
    m_controls.add(yearLeft, QStringLiteral("?YearLeft"), vsk::CT_BUTTON);
    m_controls.add(m_year, QStringLiteral("?LOC:YEAR"), vsk::CT_ENTRY);
    m_controls.add(yearRight, QStringLiteral("?YearRight"), vsk::CT_BUTTON);
    m_controls.add(monthPrompt, QStringLiteral("?LOC:MONTH:Prompt"), vsk::CT_PROMPT);
    m_controls.add(monthLeft, QStringLiteral("?MonthLeft"), vsk::CT_BUTTON);
    m_controls.add(m_month, QStringLiteral("?LOC:MONTH"), vsk::CT_ENTRY);
    m_controls.add(monthRight, QStringLiteral("?MonthRight"), vsk::CT_BUTTON);
    m_controls.add(m_list, QStringLiteral("?List"), vsk::CT_LIST);
    m_controls.add(m_typeField, QStringLiteral("?DQ:TIPENO"), vsk::CT_ENTRY);
    m_controls.add(m_readingField, QStringLiteral("?DQ:LESING"), vsk::CT_ENTRY);
    m_controls.add(m_typeLookup, QStringLiteral("?LookupTipe"), vsk::CT_BUTTON);
    m_controls.add(m_total, QStringLiteral("?TOTALELESING"), vsk::CT_ENTRY);
    m_controls.add(m_ok, QStringLiteral("?OkButton"), vsk::CT_BUTTON);
    m_controls.add(m_cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);
    m_controls.add(hintEnd, QStringLiteral("?String1"), vsk::CT_STRING);
    m_controls.add(hintKeys, QStringLiteral("?String2"), vsk::CT_STRING);
    translateWindow(m_controls, QStringLiteral("KDL02"), QStringLiteral("EditVeskLesings"), QStringLiteral("QuickWindow"));
    ThisMakeover.SETWINDOW(this);

    connect(placeButton, &QPushButton::clicked, this, &EditVeskLesingsWindow::lookUpPlace);
    connect(pointButton, &QPushButton::clicked, this, &EditVeskLesingsWindow::lookUpPoint);
    connect(yearLeft, &QPushButton::clicked, this, [this] { moveYear(-1); });
    connect(yearRight, &QPushButton::clicked, this, [this] { moveYear(1); });
    connect(monthLeft, &QPushButton::clicked, this, [this] { moveMonth(-1); });
    connect(monthRight, &QPushButton::clicked, this, [this] { moveMonth(1); });
    connect(m_year, &QLineEdit::editingFinished, this, &EditVeskLesingsWindow::takeYearText);
    connect(m_month, &QLineEdit::editingFinished, this, &EditVeskLesingsWindow::takeMonthText);
    connect(m_typeLookup, &QToolButton::clicked, this, &EditVeskLesingsWindow::lookUpType);
    connect(m_ok, &QPushButton::clicked, this, &EditVeskLesingsWindow::accept);
    connect(m_cancel, &QPushButton::clicked, this, &EditVeskLesingsWindow::reject);
    connect(m_list, &QTableWidget::cellClicked, this, &EditVeskLesingsWindow::onCellChosen);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &EditVeskLesingsWindow::positionEditor);
    showGrid();
}

int EditVeskLesingsWindow::rowHeight()
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).height() + 4;
}

QSize EditVeskLesingsWindow::openingSize()
{
    const int line = QFontMetrics(QApplication::font()).height();
    // The list's header and 31 rows; above it the place, the point, and the year with the
    // month, each a line with its buttons; below it the total, the hints and the buttons; the
    // margins and spacing between.
    const int list = (line + 12) + 31 * rowHeight() + 4;
    const int around = 3 * std::max(line + 14, 32) + 2 * (line + 14) + 6 * 6 + 2 * 11;
    return {540, list + around};
}

EditVeskLesingsWindow::~EditVeskLesingsWindow()
{
    // The fields lose the focus as the window goes: nothing is taken from them then.
    if (m_year)
        disconnect(m_year, nullptr, this, nullptr);
    if (m_month)
        disconnect(m_month, nullptr, this, nullptr);
    finish();
}

QLineEdit *EditVeskLesingsWindow::editor() const
{
    return m_grid->column() == 0 ? m_typeField : m_readingField;
}

void EditVeskLesingsWindow::showGrid()
{
    ++m_showing;
    m_placeName->setText(m_ctx.R03.PLEKBESKRYWING.str());
    m_pointName->setText(m_ctx.R04.MEETPUNTBESKRYWING.str());
    m_year->setText(QString::number(m_grid->year()));
    m_month->setText(QString::number(m_grid->month()));
    m_list->setRowCount(m_grid->rows());
    for (int r = 1; r <= m_grid->rows(); ++r) {
        const GridRow &row = m_grid->row(r);
        const bool current = r == m_grid->current();
        const QString cells[] = {row.day, row.date ? QLocale().toString(vsk::dateOf(row.date), QLocale::ShortFormat) : QString(),
                                 QString::number(row.type), vsk::Decimal(row.reading, 2).toString(2)};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c < 2)
                item->setForeground(current && c == 1 ? Qt::white : kDateColour);
            if (current && c == 1) {
                item->setBackground(kGrey);
                item->setData(kSelectedForeground, QColor(Qt::white));
                item->setData(kSelectedBackground, kGrey);
            }
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_list->setItem(r - 1, c, item);
        }
    }
    m_total->setText(m_grid->total().toString(2));
    if (m_grid->rows() > 0)
        m_list->setCurrentCell(m_grid->current() - 1, m_grid->column() + 2);
    --m_showing;
    placeEditor();
}

void EditVeskLesingsWindow::placeEditor()
{
    m_typeField->hide();
    m_readingField->hide();
    m_typeLookup->hide();
    if (m_grid->rows() == 0)
        return;
    const int row = m_grid->current() - 1;
    const int column = m_grid->column() + 2;
    QLineEdit *field = editor();
    const GridRow &r = m_grid->row(m_grid->current());
    field->setText(column == 2 ? QString::number(r.type) : vsk::Decimal(r.reading, 2).toString(2));
    m_list->scrollTo(m_list->model()->index(row, column));
    field->show();
    if (column == 2)
        m_typeLookup->show();
    positionEditor();
    // A year or month typed leaves the cursor where the user put it next.
    if (!m_keepFocus)
        field->setFocus();
    field->selectAll();
    m_entryText = field->text();
}

void EditVeskLesingsWindow::positionEditor()
{
    if (m_grid->rows() == 0)
        return;
    const int row = m_grid->current() - 1;
    const int column = m_grid->column() + 2;
    editor()->setGeometry(m_list->visualRect(m_list->model()->index(row, column)));
    // The lookup button sits at the left of the reading cell beside the type.
    const QRect next = m_list->visualRect(m_list->model()->index(row, 3));
    m_typeLookup->setGeometry(next.x(), next.y(), 24, next.height());
}

void EditVeskLesingsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    positionEditor();
    if (std::exchange(m_sayNoPlaces, false))
        QTimer::singleShot(0, this, &EditVeskLesingsWindow::sayNoPlaces);
}

void EditVeskLesingsWindow::sayNoPlaces()
{
    // The keys are in the first cell before the message and after it: what is typed next lands
    // there.
    if (m_grid->rows() > 0)
        editor()->setFocus();
    constexpr NamedTexts text{"KDL02", "MonthGrid"};
    vsk::message(text("NoPlaces", "There are no places / farms yet.|Add a place under Maintenance, Places / Farms, "
                                  "and its reading points with its ReadingPoints button, then choose them here."),
                 text("NoPlacesCaption", "Rainfall readings"), vsk::Icon::Information);
    if (m_grid->rows() > 0)
        editor()->setFocus();
}

void EditVeskLesingsWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    positionEditor();
}

bool EditVeskLesingsWindow::takeEditor()
{
    if (m_grid->rows() == 0)
        return true;
    QLineEdit *field = editor();
    if (field->text() == m_entryText)
        return true;
    const bool ok = m_grid->column() == 0 ? m_grid->setTypeText(field->text()) : m_grid->setReadingText(field->text());
    if (!ok) {
        // The next keystroke replaces the value put back, never adds to it.
        field->setText(m_entryText);
        field->selectAll();
    }
    return ok;
}

void EditVeskLesingsWindow::takeKey(GridKey key)
{
    const bool accepted = key == GridKey::CtrlDelete || takeEditor();
    switch (m_grid->takeKey(key, std::max(1, m_list->viewport()->height() / std::max(1, m_list->rowHeight(0)))
                                     , accepted)) {
    case MonthGrid::Outcome::Stayed:
        editor()->setFocus();
        return;
    case MonthGrid::Outcome::ToCancel:
        showGrid();
        m_cancel->setFocus();
        return;
    case MonthGrid::Outcome::ToOk:
        showGrid();
        m_ok->setFocus();
        return;
    case MonthGrid::Outcome::Moved:
        showGrid();
        return;
    }
}

bool EditVeskLesingsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_typeField || watched == m_readingField) && event->type() == QEvent::KeyPress) {
        if (std::optional<GridKey> key = gridKeyOf(static_cast<QKeyEvent *>(event))) {
            takeKey(*key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void EditVeskLesingsWindow::onCellChosen(int row, int column)
{
    if (m_showing)
        return;
    takeEditor();
    m_grid->setCurrent(row + 1, column >= 2 ? column - 2 : -1);
    showGrid();
}

void EditVeskLesingsWindow::lookUpPlace()
{
    takeEditor();
    if (!saveBeforeLookup())
        return;
    const std::optional<quint16> place = pickPlace(m_ctx);
    if (!place)
        m_ctx.R03 = {};
    // A point of another place is not typed under this one: it is cleared, as a cancelled
    // point lookup clears it. A point of no place belongs to every place.
    quint16 point = m_grid->point();
    if (point != 0) {
        m_ctx.R04 = {};
        m_ctx.R04.MEETPUNTNO = point;
        if (!m_ctx.KDL04.get(R04_MEETPUNTNOKEY)) {
            if (m_ctx.connection().errorCode() != vsk::ERR_RECORD_NOT_FOUND) {
                m_ctx.ACCESS_KDL04.throwFileError(vsk::Msg_AbortReading);
                return leaveUnread();
            }
            m_ctx.R04 = {};
        }
        if (m_ctx.R04.PLEKNO != 0 && m_ctx.R04.PLEKNO != place.value_or(0)) {
            m_ctx.R04 = {};
            point = 0;
        }
    }
    showAfterLookup(place.value_or(0), point);
}

void EditVeskLesingsWindow::lookUpPoint()
{
    takeEditor();
    if (!saveBeforeLookup())
        return;
    const std::optional<quint16> point = pickPoint(m_ctx, m_grid->place());
    if (!point)
        m_ctx.R04 = {};
    showAfterLookup(m_grid->place(), point.value_or(0));
}

bool EditVeskLesingsWindow::saveBeforeLookup()
{
    // A month without its place or point cannot be saved: what was typed goes with the grid to
    // the place and point chosen.
    if (!m_grid->hasHome() && m_grid->hasChanges()) {
        m_carrying = true;
    } else if (!m_grid->save().ok) {
        m_grid->unreadable() ? leaveUnread() : showGrid();
        return false;
    }
    // The cell's field holds the keys while the lookup is up, so that they come back to it.
    if (m_grid->rows() > 0)
        editor()->setFocus();
    return true;
}

void EditVeskLesingsWindow::showAfterLookup(quint16 place, quint16 point)
{
    const bool carrying = std::exchange(m_carrying, false);
    const int row = m_grid->current();
    const int column = m_grid->column();
    if (!(carrying ? m_grid->carryTo(place, point) : m_grid->show(place, point, m_grid->year(), m_grid->month())))
        return leaveUnread();
    // Back in the cell the person left.
    if (!carrying && m_grid->rows() > 0)
        m_grid->setCurrent(std::min(row, m_grid->rows()), column);
    showGrid();
}

void EditVeskLesingsWindow::lookUpType()
{
    // The typed number is taken first, so a cancelled lookup keeps it.
    if (!takeEditor()) {
        editor()->setFocus();
        return;
    }
    if (const std::optional<quint16> type = pickRainType(m_ctx); type && m_grid->column() == 0)
        m_grid->setType(*type);
    showGrid();
}

void EditVeskLesingsWindow::moveYear(int step)
{
    moveBy([this, step] { step < 0 ? m_grid->yearLeft() : m_grid->yearRight(); }, false);
}

void EditVeskLesingsWindow::moveMonth(int step)
{
    moveBy([this, step] { step < 0 ? m_grid->monthLeft() : m_grid->monthRight(); }, false);
}

void EditVeskLesingsWindow::moveBy(const std::function<void()> &move, bool keepKeys)
{
    takeEditor();
    const bool toLookup = keysToMissingLookup();
    move();
    if (m_grid->unreadable())
        return leaveUnread();
    m_keepFocus = keepKeys || toLookup;
    showGrid();
    m_keepFocus = false;
}

bool EditVeskLesingsWindow::keysToMissingLookup()
{
    if (!m_grid->lacksHome())
        return false;
    (m_grid->place() == 0 ? m_placeLookup : m_pointLookup)->setFocus();
    return true;
}

void EditVeskLesingsWindow::takeYearText()
{
    bool number = false;
    const int year = m_year->text().trimmed().toInt(&number);
    if (!number || year < MonthGrid::kFirstYear || year > MonthGrid::kLastYear) {
        vsk::messages().beep();
        m_year->setText(QString::number(m_grid->year()));
        m_year->selectAll();
        return;
    }
    if (year == m_grid->year())
        return;
    moveBy([this, year] { m_grid->moveTo(m_grid->place(), m_grid->point(), year, m_grid->month()); }, true);
}

void EditVeskLesingsWindow::takeMonthText()
{
    bool number = false;
    const int month = m_month->text().trimmed().toInt(&number);
    if (!number || month < 1 || month > 12) {
        vsk::messages().beep();
        m_month->setText(QString::number(m_grid->month()));
        m_month->selectAll();
        return;
    }
    if (month == m_grid->month())
        return;
    moveBy([this, month] { m_grid->moveTo(m_grid->place(), m_grid->point(), m_grid->year(), month); }, true);
}

bool EditVeskLesingsWindow::showMonth(quint16 place, quint16 point, int year, int month)
{
    // The point read by its number, whatever place it belongs to; 0 when there is none.
    m_ctx.R04 = {};
    m_ctx.R04.MEETPUNTNO = point;
    if (point != 0 && !m_ctx.KDL04.get(R04_MEETPUNTNOKEY)) {
        // A point that cannot be read is not taken for none: its readings would be typed under 0.
        if (m_ctx.connection().errorCode() != vsk::ERR_RECORD_NOT_FOUND) {
            m_ctx.ACCESS_KDL04.throwFileError(vsk::Msg_AbortReading);
            return false;
        }
        m_ctx.R04 = {};
    }
    if (point == 0)
        m_ctx.R04 = {};
    return m_grid->show(place, m_ctx.R04.MEETPUNTNO, year, month);
}

void EditVeskLesingsWindow::leaveUnread()
{
    m_ending = true;
    // The error said so: back to the previous window, with nothing of the month written.
    m_ctx.GLOBALRESPONSE = vsk::RequestCancelled;
    leave(QDialog::Rejected);
}

bool EditVeskLesingsWindow::followDataSet()
{
    takeEditor();
    // What was typed is saved in the set it was typed in. A save that fails (it said why) keeps
    // the window on that set, so that nothing typed is lost.
    if (!m_grid->save().ok) {
        if (m_grid->unreadable())
            return false;
        showGrid();
        return true;
    }
    const quint16 place = m_grid->place();
    const quint16 point = m_grid->point();
    const int year = m_grid->year();
    const int month = m_grid->month();
    m_grid.reset();
    m_grid = std::make_unique<MonthGrid>(m_ctx);
    if (!m_grid->opened())
        return false;
    m_ctx.R03 = {};
    m_ctx.R03.PLEKNO = place;
    if (place != 0 && !m_ctx.KDL03.get(R03_PLEKNOKEY)) {
        if (m_ctx.connection().errorCode() != vsk::ERR_RECORD_NOT_FOUND) {
            m_ctx.ACCESS_KDL03.throwFileError(vsk::Msg_AbortReading);
            return false;
        }
        m_ctx.R03 = {};
    }
    if (place == 0)
        m_ctx.R03 = {};
    if (!showMonth(m_ctx.R03.PLEKNO, point, year, month))
        return false;
    showGrid();
    return true;
}

void EditVeskLesingsWindow::accept()
{
    // OK and every way out that saves: the entry, then every row's type checked, the month
    // saved, the window ended as completed. A refused entry was said so and put back: the
    // window stays, with the cursor on it.
    if (!takeEditor()) {
        editor()->setFocus();
        return;
    }
    const bool toLookup = keysToMissingLookup();
    if (!m_grid->ok()) {
        // The month shown again after a save refused could not be read.
        if (m_grid->unreadable())
            return leaveUnread();
        m_keepFocus = toLookup;
        showGrid();
        m_keepFocus = false;
        return;
    }
    m_ending = true;
    m_ctx.GLOBALRESPONSE = vsk::RequestCompleted;
    leave(QDialog::Accepted);
}

void EditVeskLesingsWindow::reject()
{
    m_ending = true;
    m_ctx.GLOBALRESPONSE = vsk::RequestCancelled;
    leave(QDialog::Rejected);
}

bool EditVeskLesingsWindow::hasUnsavedEdits() const
{
    if (!m_grid || m_grid->unreadable() || !m_list)
        return false;
    if (m_grid->rows() > 0 && editor()->text() != m_entryText)
        return true;
    return m_grid->hasChanges();
}

EditVeskLesingsWindow::Leaving EditVeskLesingsWindow::askToSave()
{
    if (!hasUnsavedEdits())
        return Leaving::Discard;
    constexpr NamedTexts text{"KDL02", "MonthGrid"};
    const int answer = vsk::message(text("SaveOnLeaving", "The readings you typed in this month are not saved yet.|"
                                                          "Do you want to save them?"),
                                    text("SaveOnLeavingCaption", "Save readings"), vsk::Icon::Question,
                                    vsk::BUTTON_YES | vsk::BUTTON_NO | vsk::BUTTON_CANCEL, vsk::BUTTON_YES);
    if (answer == vsk::BUTTON_YES)
        return Leaving::Save;
    if (answer == vsk::BUTTON_NO)
        return Leaving::Discard;
    editor()->setFocus();
    return Leaving::Stay;
}

void EditVeskLesingsWindow::closeEvent(QCloseEvent *event)
{
    if (!m_ending) {
        switch (askToSave()) {
        case Leaving::Stay:
            event->ignore();
            return;
        case Leaving::Save:
            // As OK: it ends the window, or stays on what stopped it.
            accept();
            if (!m_ending) {
                event->ignore();
                return;
            }
            break;
        case Leaving::Discard:
            break; // as Cancel
        }
    }
    CaptureWindow::closeEvent(event);
}

void EditVeskLesingsWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc outside the grid's cells leaves the window as the close box does, not as Cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        switch (askToSave()) {
        case Leaving::Stay: return;
        case Leaving::Save: return accept();
        case Leaving::Discard: return reject();
        }
    }
    CaptureWindow::keyPressEvent(event);
}

QWidget *EDITVESKLESINGS(ThreadContext &ctx, bool modal)
{
    return runProcedureWindow(new EditVeskLesingsWindow(ctx), modal);
}
