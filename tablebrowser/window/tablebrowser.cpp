/*
 * Registers CHECKPASSWORD by name with a function that builds it from the thread context.
 */
#include "tablebrowser/window/tablebrowser.h"

#include "tablebrowser/window/checkpassword.h"

void registerTableBrowserProcedures(std::map<QString, std::function<QWidget *(ThreadContext &)>> &procedures)
{
    procedures[QStringLiteral("CHECKPASSWORD")] = [](ThreadContext &ctx) { return CHECKPASSWORD(ctx); };
}
