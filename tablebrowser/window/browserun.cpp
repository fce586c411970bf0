// The browse object's own loop: it opens the window over a fresh state. It lives beside the
// window so that the browse objects below never include the windows above them.
#include "tablebrowser/runtime/probrowseclass.h"

#include "datalib/proqclass.h"
#include "messages/messages.h"
#include "tablebrowser/state/tablebrowse.h"
#include "tablebrowser/window/browsewindow.h"

void PROBROWSECLASS::browseHeld(const QString &filter, int key, int locatorField, int /*keyField*/,
                                const std::vector<vsk::BrowseCell> &fixedKey)
{
    DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("Begin"));
    if (!BROWSERELATIONMANAGER) {
        vsk::message(QStringLiteral("ProBrowseClass not initialized"), QStringLiteral("Cannot Browse"), vsk::Icon::Exclamation);
        return;
    }
    if (SESSION && SESSION->aborted)
        return;
    if (DEBUGON && FIELDDEFQ) {
        PROQCLASS util;
        util.VIEW(*FIELDDEFQ, QStringLiteral("Browse - SELF.FieldDefQ"));
        util.VIEW(*FIELDDEFQ, QStringLiteral("Browse - FieldDefQ"));
    }
    if (CSVSEPARATOR.trimmed().isEmpty())
        vsk::message(QStringLiteral("Blank SELF.CSVSeparator"), QStringLiteral("SELF -> Local"), vsk::Icon::Exclamation);
    ++m_open;
    {
        TableBrowse state(*this, filter, key, locatorField, fixedKey);
        DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("Before ThisWindow.Run"));
        runBrowseWindow(state);
    }
    --m_open;
    if (DEBUGON)
        vsk::message(QStringLiteral("After ThisWindow.Run"));
}
