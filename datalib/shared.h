#pragma once
// Small shared procedures of the data library.

#include <QString>
#include <cstdint>

class ThreadContext;

// The structure version of a data set's tables.
QString FCVERSION();

// The current language's help file and the rights service's message file, by name: the
// language data names each language's files.
QString languageHelpFile();
QString languageMessageFile();

// Points the language-dependent files of the program folder (periods table, help file, the
// rights service's message file) and the register at GLO_PROGRAMDIR.
void SETCONTROLFILES();

// Asks for a delete confirmation in the current language; 1 on Yes (No is the default).
uint8_t FCDELETE();

// Empties the report work table on the caller's context (which has KDW50 open) in one
// transaction. False, with the table as it was, when anything fails; the caller stops then.
bool FCCLEARWORK(ThreadContext &ctx);

// Reports that sending e-mail is not available and answers cancelled.
void SENDEMAIL(ThreadContext &ctx);
