/*
 * A function-local static map, created on first call and shared by every caller.
 */
#include "mainprog/procedures.h"

std::map<QString, ProcedureStart> &frameProcedures()
{
    static std::map<QString, ProcedureStart> procedures;
    return procedures;
}
