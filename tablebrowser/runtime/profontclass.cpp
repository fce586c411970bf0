/*
 * Rescales a window and its named controls when its font changes. INIT records the window's font,
 * size and character-based unit size, and each child whose object name starts with '?' as a row of
 * FONTCONTROLQ (parallel to m_controls, numbered from 1), with line heights and header column
 * widths of lists. It then picks a font, given or from a settings list, and calls SET, which
 * applies it and scales every recorded position, size, line height and column width by the
 * new-to-old unit ratio. Scaling always starts from the values INIT recorded, so repeated SET
 * calls do not pile up rounding. SELECT lets the user choose the font.
 */
#include "tablebrowser/runtime/profontclass.h"
#include "tablebrowser/runtime/browseroutines.h"

#include "controls/controls.h"
#include "datalib/proqclass.h"
#include "datalib/protaalclass.h"
#include "messages/messages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QWidget>

namespace {

bool isList(const QWidget *w)
{
    return qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QComboBox *>(w);
}

// Combo boxes are tested before isList, which also matches them, so they get CT_COMBO and other
// item views CT_LIST.
int controlType(const QWidget *w)
{
    if (qobject_cast<const QComboBox *>(w))
        return vsk::CT_COMBO;
    if (isList(w))
        return vsk::CT_LIST;
    if (qobject_cast<const QAbstractButton *>(w))
        return vsk::CT_BUTTON;
    if (qobject_cast<const QLineEdit *>(w))
        return vsk::CT_ENTRY;
    if (qobject_cast<const QLabel *>(w))
        return vsk::CT_PROMPT;
    return vsk::CT_CUSTOM;
}

// Only table views have a column header; other lists get no column widths recorded or scaled.
QHeaderView *columnHeader(QWidget *w)
{
    auto *table = qobject_cast<QTableView *>(w);
    return table ? table->horizontalHeader() : nullptr;
}

int lineHeightOf(QWidget *w)
{
    if (auto *table = qobject_cast<QTableView *>(w))
        return table->verticalHeader()->defaultSectionSize();
    if (auto *view = qobject_cast<QAbstractItemView *>(w))
        return view->sizeHintForRow(0) > 0 ? view->sizeHintForRow(0) : 0;
    return 0;
}

int32_t scaled(int32_t value, int32_t to, int32_t from)
{
    // A unit of 0 or less leaves the value unchanged. Example: 200 with new unit 700 and old unit
    // 600 gives 233.33, rounded to 233.
    return from > 0 ? int32_t(qRound(double(value) * to / from)) : value;
}

constexpr NamedTexts browserText{"KDL01", "Browse"};

} // namespace

PROFONTCLASS::PROFONTCLASS() = default;

PROFONTCLASS::~PROFONTCLASS()
{
    // Only when INIT opened the settings list, that is when no font was passed in, is the current
    // font written back.
    if (ATTRIBUTEINITIALIZED && !FONTNAME.trimmed().isEmpty() && FONTSIZE > 0) {
        m_attributes.SET(QStringLiteral("FontName"), FONTNAME);
        m_attributes.SET(QStringLiteral("FontSize"), QString::number(FONTSIZE));
        m_attributes.SAVE();
        m_attributes.KILL();
    }
}

void PROFONTCLASS::GETSTANDARDDIMENSIONS(int32_t &width, int32_t &height)
{
    // A dialog unit is a quarter of the average character's width and an eighth of its height.
    const QFontMetrics m(THEWINDOW ? THEWINDOW->font() : QFont());
    // The units are kept times 100 so that the fractions survive integer division: an average
    // width of 7 and a height of 16 give 175 and 200.
    width = int32_t(m.averageCharWidth() * 100 / 4);
    height = int32_t(m.height() * 100 / 8);
}

QWidget *PROFONTCLASS::control(int32_t control) const
{
    // Control numbers are 1-based positions in m_controls; out of range, or a widget already
    // destroyed, gives nullptr.
    return control >= 1 && size_t(control) <= m_controls.size() ? m_controls[size_t(control - 1)]->widget.data() : nullptr;
}

void PROFONTCLASS::INIT(QWidget *window, const QString &settingsName, const QString &fontName, int32_t fontSize)
{
    // `window` must not be null; it is dereferenced here.
    THEWINDOW = window;
    DEFAULTFONTNAME = FONTNAME = window->font().family();
    DEFAULTFONTSIZE = FONTSIZE = window->font().pointSize();
    GETSTANDARDDIMENSIONS(POLDWIDTH, POLDHEIGHT);
    PWINDOWWIDTH = window->width();
    PWINDOWHEIGHT = window->height();
    if (DEBUGON)
        VIEWPROPERTIES();
    FONTCONTROLQ.free();
    m_controls.clear();
    // The controls are the widgets named by their use names.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Top-level windows among the children are skipped even when their names start with '?'.
        if (!w->objectName().startsWith(QLatin1Char('?')) || w->isWindow())
            continue;
        auto state = std::make_unique<ControlState>();
        state->widget = w;
        FONTCONTROLQTYPE r;
        r.FEQ = int32_t(m_controls.size() + 1);
        r.CONTROLTYPE = controlType(w);
        r.OLDFONTNAME = w->font().family();
        r.OLDFONTSIZE = w->font().pointSize();
        r.OLDXPOS = w->x();
        r.OLDYPOS = w->y();
        r.OLDWIDTH = w->width();
        r.OLDHEIGHT = w->height();
        if (isList(w)) {
            r.OLDLINEHEIGHT = lineHeightOf(w);
            // The columns up to the first without a header text.
            if (QHeaderView *header = columnHeader(w)) {
                // Recording stops at the first column whose header text is empty, so only the
                // columns before it are rescaled.
                for (int c = 0; c < header->count(); ++c) {
                    if (header->model()->headerData(c, Qt::Horizontal).toString().isEmpty())
                        break;
                    state->columns.rec.COLUMNNO = c + 1;
                    state->columns.rec.OLDWIDTH = header->sectionSize(c);
                    state->columns.rec.NEWWIDTH = header->sectionSize(c);
                    state->columns.add();
                }
            }
        }
        // The state is stored before SAVELISTSTYLES, which finds the widget again through
        // control(r.FEQ).
        m_controls.push_back(std::move(state));
        FONTCONTROLQ.add(r);
        if (isList(w))
            SAVELISTSTYLES(r.FEQ, m_controls.back()->styles);
    }
    if (DEBUGON) {
        PROQCLASS util;
        util.VIEW(FONTCONTROLQ, QStringLiteral("Init: FontControlQ - %1 [%2]").arg(DEFAULTFONTNAME.trimmed()).arg(DEFAULTFONTSIZE));
    }
    QString name = fontName;
    int32_t size = fontSize;
    // A font is used as passed only when both name and size are given; otherwise it is read from
    // the settings list "font", or "font_" plus settingsName, in the current folder, to which the
    // window's current font is added first. When the result equals the window's current font, SET
    // does nothing.
    if (fontName.trimmed().isEmpty() || fontSize == 0) {
        const QString list = settingsName.trimmed().isEmpty() ? QStringLiteral("font") : QStringLiteral("font_") + settingsName.trimmed();
        m_attributes.INIT(list, QDir::currentPath());
        ATTRIBUTEINITIALIZED = 1;
        m_attributes.LOAD();
        m_attributes.ADD(QStringLiteral("FontName"), FONTNAME);
        m_attributes.ADD(QStringLiteral("FontSize"), QString::number(FONTSIZE));
        m_attributes.SAVE();
        name = m_attributes.VALUE(QStringLiteral("FontName"));
        size = m_attributes.VALUE(QStringLiteral("FontSize")).toInt();
    }
    SET(name, size);
}

void PROFONTCLASS::SAVELISTSTYLES(int32_t control, ListStyleQ &styles)
{
    // At most one style row is kept: the header font of a table view, when its family is not
    // blank. SET changes a header's point size only when that row exists.
    styles.free();
    // A list's one further font is its column headers'.
    QWidget *w = this->control(control);
    QHeaderView *header = w ? columnHeader(w) : nullptr;
    if (!header || header->font().family().trimmed().isEmpty())
        return;
    styles.rec.OLDFONTNAME = header->font().family();
    styles.rec.OLDFONTSIZE = header->font().pointSize();
    styles.add();
}

void PROFONTCLASS::SET(const QString &fontName, int32_t fontSize)
{
    if (!THEWINDOW || fontName.trimmed().isEmpty() || fontSize <= 0)
        return;
    // The family is compared case-insensitively, and FONTNAME is updated only at the end, so
    // asking again for the font in use changes and saves nothing.
    if (fontName.trimmed().compare(FONTNAME.trimmed(), Qt::CaseInsensitive) == 0 && fontSize == FONTSIZE)
        return;
    QFont f = THEWINDOW->font();
    f.setFamily(fontName.trimmed());
    f.setPointSize(fontSize);
    THEWINDOW->setFont(f);
    GETSTANDARDDIMENSIONS(PNEWWIDTH, PNEWHEIGHT);
    if (DEBUGON)
        VIEWPROPERTIES();
    // The window is resized from the size INIT recorded, not its current size.
    if (POLDWIDTH > 0 && POLDHEIGHT > 0)
        THEWINDOW->resize(scaled(PWINDOWWIDTH, PNEWWIDTH, POLDWIDTH), scaled(PWINDOWHEIGHT, PNEWHEIGHT, POLDHEIGHT));
    for (qsizetype i = 0; i < FONTCONTROLQ.count(); ++i) {
        FONTCONTROLQTYPE &r = FONTCONTROLQ[i];
        ControlState &state = *m_controls[size_t(i)];
        r.NEWXPOS = scaled(r.OLDXPOS, PNEWWIDTH, POLDWIDTH);
        r.NEWWIDTH = scaled(r.OLDWIDTH, PNEWWIDTH, POLDWIDTH);
        r.NEWYPOS = scaled(r.OLDYPOS, PNEWHEIGHT, POLDHEIGHT);
        r.NEWHEIGHT = scaled(r.OLDHEIGHT, PNEWHEIGHT, POLDHEIGHT);
        r.NEWLINEHEIGHT = r.OLDLINEHEIGHT > 0 ? scaled(r.OLDLINEHEIGHT, PNEWHEIGHT, POLDHEIGHT) : 0;
        QWidget *w = state.widget.data();
        // A destroyed control still gets its new values computed in its row but is otherwise
        // skipped.
        if (!w)
            continue;
        QFont cf = w->font();
        cf.setFamily(fontName.trimmed());
        cf.setPointSize(fontSize);
        w->setFont(cf);
        // A control in a layout is placed by it again as the window takes its new size.
        w->setGeometry(r.NEWXPOS, r.NEWYPOS, r.NEWWIDTH, r.NEWHEIGHT);
        if (!isList(w))
            continue;
        if (auto *table = qobject_cast<QTableView *>(w); table && r.NEWLINEHEIGHT > 0)
            table->verticalHeader()->setDefaultSectionSize(r.NEWLINEHEIGHT);
        if (QHeaderView *header = columnHeader(w)) {
            for (qsizetype c = 0; c < state.columns.count(); ++c) {
                LISTCOLUMNQTYPE &col = state.columns[c];
                col.NEWWIDTH = scaled(col.OLDWIDTH, PNEWWIDTH, POLDWIDTH);
                // A recorded column the header no longer has is not resized.
                if (col.COLUMNNO - 1 < header->count())
                    header->resizeSection(col.COLUMNNO - 1, col.NEWWIDTH);
            }
            if (state.styles.count() > 0) {
                QFont hf = header->font();
                hf.setPointSize(fontSize);
                header->setFont(hf);
            }
        }
    }
    FONTNAME = fontName.trimmed();
    FONTSIZE = fontSize;
    // The settings are saved only when INIT opened them.
    if (ATTRIBUTEINITIALIZED) {
        m_attributes.SET(QStringLiteral("FontName"), FONTNAME);
        m_attributes.SET(QStringLiteral("FontSize"), QString::number(FONTSIZE));
        m_attributes.SAVE();
    }
}

void PROFONTCLASS::VIEWPROPERTIES()
{
    vsk::message(QStringLiteral("Window Width: %1|Window Height: %2|Old Width: %3|Old Height: %4|New Width: %5|New Height: %6")
                     .arg(PWINDOWWIDTH)
                     .arg(PWINDOWHEIGHT)
                     .arg(POLDWIDTH)
                     .arg(POLDHEIGHT)
                     .arg(PNEWWIDTH)
                     .arg(PNEWHEIGHT));
    PROQCLASS util;
    util.VIEW(FONTCONTROLQ, QStringLiteral("FontControlQ"));
}

void PROFONTCLASS::SELECT()
{
    if (!THEWINDOW)
        return;
    // A maximized window is refused with a message; the user must restore its size and ask again.
    if (THEWINDOW->isMaximized()) {
        vsk::message(browserText("FontMaximized", "Cannot set if window maximized||Reset size and ask again"),
                     browserText("Denied", "Denied"),
                     vsk::Icon::Exclamation);
        return;
    }
    bool ok = false;
    // A size of -1 lets QFont use its default point size when no size is known yet.
    QFont start(FONTNAME, FONTSIZE > 0 ? FONTSIZE : -1);
    const QFont chosen = QFontDialog::getFont(&ok, start, THEWINDOW, QStringLiteral("Select new font"));
    // When the dialog is cancelled the font stays as it was.
    if (ok)
        SET(chosen.family(), chosen.pointSize());
}
