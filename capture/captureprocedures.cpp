/*
 * Registers four capture procedures under their names in the frame's table; each entry builds that
 * procedure's window from the given context, always passing false.
 */
#include "capture/captureprocedures.h"

#include "capture/editvesklesings.h"
#include "capture/jaarlesings.h"
#include "capture/masterlists.h"

void registerCaptureProcedures(std::map<QString, std::function<QWidget *(ThreadContext &)>> &procedures)
{
    procedures[QStringLiteral("PLEKKEPLASE")] = [](ThreadContext &ctx) { return PLEKKEPLASE(ctx, false); };
    procedures[QStringLiteral("EDITVESKLESINGS")] = [](ThreadContext &ctx) { return EDITVESKLESINGS(ctx, false); };
    procedures[QStringLiteral("JAARLESINGS")] = [](ThreadContext &ctx) { return JAARLESINGS(ctx, false); };
    procedures[QStringLiteral("VESKTIPES")] = [](ThreadContext &ctx) { return VESKTIPES(ctx, false); };
}
