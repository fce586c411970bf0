/*
 * A window where the user picks the DOS program's data file and starts its import. The constructor
 * builds the prompt, the path field, the lookup button and the Start and Cancel buttons. It
 * registers them in m_controls for translateWindow, saves the error class's previous procedure
 * name, and loads the window's settings. Each Start click runs a fresh DosImport on the typed
 * path. closeEvent saves the settings and restores the procedure name. registerImportProcedures
 * makes the frame create this window under "DOSOmskakeling".
 */
#include "mainprog/dosomskakeling.h"

#include "datalib/anyfont.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "ini/iniclass.h"
#include "mainprog/dosimport.h"
#include "mainprog/procedures.h"
#include "messages/messages.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>

namespace {
const QString kProcedure = QStringLiteral("DOSOmskakeling");
}

DOSOmskakeling::DOSOmskakeling(ThreadContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("QuickWindow"));
    setWindowTitle(QStringLiteral("Select Hyetrack data file"));

    auto *prompt = new QLabel(QStringLiteral("&Select which File .:"), this);
    auto *lookup = new QPushButton(QStringLiteral("..."), this);
    // No length limit: a cut path would import another file or none.
    m_fileName = new QLineEdit(this);
    prompt->setBuddy(m_fileName);
    auto *startButton = new QPushButton(QStringLiteral("St&art"), this);
    startButton->setToolTip(QStringLiteral("Start importing and updating thetransactions"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setToolTip(QStringLiteral("Cancel the import"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(prompt, 0, 0);
    grid->addWidget(m_fileName, 0, 1);
    grid->addWidget(lookup, 0, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(startButton);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 1, 0, 1, 3);
    m_fileName->setMinimumWidth(320);

    connect(lookup, &QPushButton::clicked, this, &DOSOmskakeling::lookupFile);
    connect(startButton, &QPushButton::clicked, this, &DOSOmskakeling::start);
    // When the window is hosted in an MDI sub-window, that frame is closed. Otherwise the widget
    // closes itself; either way closeEvent runs.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    });
    // Esc leaves the window as its Cancel button does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, cancel, &QPushButton::click);

    // Each control is registered under a use name, which translateWindow and the settings calls
    // use to find it.
    m_controls.setWindow(this);
    m_controls.add(prompt, QStringLiteral("?Prompt1"), vsk::CT_PROMPT);
    m_controls.add(lookup, QStringLiteral("?LookupFile"), vsk::CT_BUTTON);
    m_controls.add(m_fileName, QStringLiteral("?FileName"), vsk::CT_ENTRY);
    m_controls.add(startButton, QStringLiteral("?OkButton"), vsk::CT_BUTTON);
    m_controls.add(cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);

    // The procedure name returned here is restored in closeEvent, once the window is gone.
    if (vsk::ERRORCLASS *errors = kdl01CurrentErrors())
        m_previousProcedure = errors->SETPROCEDURENAME(kProcedure);
    translateWindow(m_controls, QStringLiteral("VESK"), kProcedure, QStringLiteral("QuickWindow"));
    applyAnyFont(this);
    // Settings are fetched here and saved back with UPDATE in closeEvent.
    if (vsk::INICLASS *settings = kdl01CurrentSettings())
        settings->FETCH(kProcedure, this);
    ThisMakeover.SETWINDOW(this);
    // A path can be typed as soon as the window is up.
    m_fileName->setFocus();
}

void DOSOmskakeling::lookupFile()
{
    vsk::FileRequest request;
    request.kind = vsk::FileRequest::Open;
    request.caption = QStringLiteral("Select file");
    request.filter = QStringLiteral("All Files (*.dta *.DTA *.Dta)");
    // The folder of the last choice; else the home folder (there is no "c:\vesk" here).
    const QFileInfo last(m_fileName->text().trimmed());
    // The last folder is offered only when the field is non-empty and its folder still exists. For
    // example, "D:\old\rain.dta" in an existing D:\old opens there.
    request.folder = !m_fileName->text().trimmed().isEmpty() && last.absoluteDir().exists()
                         ? last.absolutePath()
                         : QDir::homePath();
    const QString chosen = vsk::messages().chooseFile(request);
    // The path is shown with native separators; start converts it back before the import.
    m_fileName->setText(QDir::toNativeSeparators(chosen));
}

void DOSOmskakeling::start()
{
    // A new DosImport runs on each click and its outcome is not kept. The window stays open, so
    // the user can retry after a refusal.
    DosImport(m_ctx).run(QDir::fromNativeSeparators(m_fileName->text()));
}

void DOSOmskakeling::closeEvent(QCloseEvent *event)
{
    if (vsk::INICLASS *settings = kdl01CurrentSettings())
        settings->UPDATE(kProcedure, this);
    if (vsk::ERRORCLASS *errors = kdl01CurrentErrors())
        errors->SETPROCEDURENAME(m_previousProcedure);
    event->accept();
}

void registerImportProcedures()
{
    // The frame calls this factory with the thread's context each time it opens the procedure.
    frameProcedures()[kProcedure] = [](ThreadContext &ctx) -> QWidget * { return new DOSOmskakeling(ctx); };
}
