/*
 * Asks for an access code before the table browser opens, and runs the table list from inside its
 * OK handling. When editing in the entry ends, the typed digits are checked against the codes from
 * the settings or the shipped list. A wrong code is reported and ends the window; a right one sets
 * m_accepted, so OK then calls BrowseAnyTable and waits there. leave(), closeEvent and the
 * destructor all reach finish(), which saves the window's place and restores the error class's
 * procedure name only once. m_leaving keeps the entry, OK and Cancel from acting once the window
 * is on its way out.
 */
#include "tablebrowser/window/checkpassword.h"

#include "classlib/errorclass.h"
#include "datalib/anyfont.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "ini/iniclass.h"
#include "messages/messages.h"
#include "tablebrowser/window/browseanytable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const char *const kSection = "KDL01_BrowseAnyTable";
const char *const kCodesKey = "AccessCodes";
const char *const kShippedCodes = "390617,580309";

} // namespace

// A settings value, when there are settings, replaces the shipped text. Parts that are not whole
// numbers are skipped, so "12, x,34" gives 12 and 34. An empty or all-bad value gives no codes,
// and then no entry is accepted.
QList<qint64> accessCodes()
{
    QString text = QString::fromLatin1(kShippedCodes);
    if (vsk::INICLASS *settings = kdl01CurrentSettings())
        text = settings->FETCH(QString::fromLatin1(kSection), QString::fromLatin1(kCodesKey), text);
    QList<qint64> codes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 code = part.trimmed().toLongLong(&ok);
        if (ok)
            codes << code;
    }
    return codes;
}

// Empty or non-digit text fails toLongLong and is refused; "0012" passes when 12 is a code.
bool isAccessCode(const QString &typed, const QList<qint64> &codes)
{
    bool ok = false;
    const qint64 value = typed.trimmed().toLongLong(&ok);
    return ok && codes.contains(value);
}

CheckPasswordWindow::CheckPasswordWindow(ThreadContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("QuickWindow"));
    setWindowTitle(QStringLiteral("Password to protect Browse Any Table"));
    // The procedure name in force before is kept so that finish() can put it back when the window
    // ends.
    if (vsk::ERRORCLASS *errors = kdl01CurrentErrors())
        m_previousProcedure = errors->SETPROCEDURENAME(QStringLiteral("CheckPassword"));
    auto *prompt = new QLabel(QStringLiteral("Enter the &Password please .:"), this);
    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("?LOC:DATEPASS"));
    m_entry->setMaxLength(20);
    // The code is not shown and takes digits only.
    m_entry->setEchoMode(QLineEdit::Password);
    m_entry->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_entry));
    prompt->setBuddy(m_entry);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("?OkButton"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("?CancelButton"));
    // Enter in the entry accepts the entry only, never OK.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto *row = new QHBoxLayout;
    row->addWidget(prompt);
    row->addWidget(m_entry, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    // editingFinished also comes when the entry loses the focus, so clicking OK after typing
    // checks the code first.
    connect(m_entry, &QLineEdit::editingFinished, this, &CheckPasswordWindow::takeEntry);
    // A code accepted by Enter moves the keys on to OK, so the next Enter opens the list.
    connect(m_entry, &QLineEdit::returnPressed, this, [this] {
        takeEntry();
        if (m_accepted && !m_leaving)
            m_ok->setFocus(Qt::TabFocusReason);
    });
    connect(m_ok, &QPushButton::clicked, this, &CheckPasswordWindow::takeOk);
    connect(m_cancel, &QPushButton::clicked, this, &CheckPasswordWindow::leave);

    m_controls.setWindow(this);
    m_controls.add(prompt, QStringLiteral("?LOC:DATEPASS:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_entry, QStringLiteral("?LOC:DATEPASS"), vsk::CT_ENTRY);
    m_controls.add(m_ok, QStringLiteral("?OkButton"), vsk::CT_BUTTON);
    m_controls.add(m_cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("CheckPassword"), QStringLiteral("QuickWindow"));
    applyAnyFont(this);
    ThisMakeover.SETWINDOW(this);
    if (vsk::INICLASS *settings = kdl01CurrentSettings())
        settings->FETCH(QStringLiteral("CheckPassword"), this);
    // The whole title shows, in either language, beside the title bar's icon and buttons.
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    // The wider of the two measures is used because the title may be drawn in the title bar's font
    // or in the window's own font.
    const int titleWidth = std::max(QFontMetrics(titleFont).horizontalAdvance(windowTitle()),
                                    fontMetrics().horizontalAdvance(windowTitle()));
    setMinimumWidth(titleWidth + kTitleBarRoom);
    if (width() < minimumWidth())
        resize(minimumWidth(), height());
    m_entry->setFocus();
}

CheckPasswordWindow::~CheckPasswordWindow()
{
    // The entry loses the focus as the window goes: nothing of this window may answer that.
    disconnect(m_entry, nullptr, this, nullptr);
    finish();
}

void CheckPasswordWindow::finish()
{
    // Runs its work once, whichever of leave, closeEvent or the destructor comes first.
    if (m_finished)
        return;
    m_finished = true;
    if (vsk::INICLASS *settings = kdl01CurrentSettings())
        settings->UPDATE(QStringLiteral("CheckPassword"), this);
    if (vsk::ERRORCLASS *errors = kdl01CurrentErrors())
        errors->SETPROCEDURENAME(m_previousProcedure);
}

void CheckPasswordWindow::takeEntry()
{
    // Clearing the modified flag means that when both Enter's signals arrive, the same text is
    // checked only once.
    if (m_leaving || !m_entry->isModified())
        return;
    m_entry->setModified(false);
    if (isAccessCode(m_entry->text(), accessCodes())) {
        m_accepted = true;
        return;
    }
    // One attempt per opening.
    constexpr NamedTexts text{"KDL01", "CheckPassword"};
    vsk::message(text("Incorrect", "The password is incorrect ..."), text("Warning", "Warning!"), vsk::Icon::Exclamation);
    leave();
}

void CheckPasswordWindow::takeOk()
{
    if (m_leaving)
        return;
    if (m_accepted) {
        // BrowseAnyTable returns only when the table list ends. The window may be deleted
        // meanwhile, since it deletes itself on close, so the QPointer says whether anything of it
        // may still be touched.
        QPointer<CheckPasswordWindow> self(this);
        setEnabled(false);
        BrowseAnyTable(m_ctx, this, &m_tableList);
        if (!self)
            return;
        setEnabled(true);
    }
    // Leaving is the end either way: one run of the list per opening. OK without an accepted code
    // leaves just as Cancel does.
    leave();
}

void CheckPasswordWindow::leave()
{
    if (m_leaving)
        return;
    m_leaving = true;
    finish();
    // Inside an MDI frame the subwindow is closed, which reaches closeEvent; as a plain dialog,
    // done() gives Accepted or Rejected from m_accepted.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        done(m_accepted ? Accepted : Rejected);
}

void CheckPasswordWindow::reject()
{
    leave();
}

// Enter reaching the dialog's own handling takes OK's path.
void CheckPasswordWindow::accept()
{
    takeOk();
}

void CheckPasswordWindow::closeEvent(QCloseEvent *event)
{
    // Closing while the table list runs (the frame exits): the whole chain closes with it, or
    // stays when a row edited in place in one of its browses stays in editing.
    if (auto *list = qobject_cast<QWidget *>(m_tableList.data()); list && !list->close()) {
        event->ignore();
        return;
    }
    m_leaving = true;
    finish();
    // Not the dialog's own closing: that rejects, and leaving is done already.
    event->accept();
}

QWidget *CHECKPASSWORD(ThreadContext &ctx)
{
    // Because of WA_DeleteOnClose, closing the window also deletes it, which is why takeOk guards
    // itself with a QPointer.
    auto *window = new CheckPasswordWindow(ctx);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}
