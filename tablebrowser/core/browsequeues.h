#pragma once
// The lists the table maintenance browser passes between its windows and tools: the run-time
// dictionary's tables, fields and keys, the browse's columns and remembered settings, the
// information list and the tag list. Declared as queues so that the queue viewer and the XML
// files can show and keep them.

#include "storage/queue.h"

#include <memory>
#include <vector>

using vsk::Str;

// One queue of the browser: its record type, whose fields TYPE_FIELDS lists, and the name of
// the queue.
#define BROWSE_QUEUE(TYPE, PREFIX, QUEUE) \
    VSK_QUEUE(TYPE, PREFIX, TYPE##_FIELDS) \
    using QUEUE = vsk::Queue<TYPE>;

#define FIELDDEFQTYPE_FIELDS(F)                            \
    F(FIELDNAME, Str<64>, "FieldName", "@s64", "")         \
    F(FIELDDESCRIPTION, Str<80>, "FieldDescription", "@s80", "") \
    F(FIELDTYPE, Str<15>, "FieldType", "@s15", "")         \
    F(FIELDPICTURE, Str<30>, "FieldPicture", "@s30", "")   \
    F(EXTERNALNAME, Str<64>, "ExternalName", "@s64", "")   \
    F(DIM1, int32_t, "Dim1", "@n6", "")                    \
    F(DIM2, int32_t, "Dim2", "@n6", "")                    \
    F(DIM3, int32_t, "Dim3", "@n6", "")                    \
    F(DIM4, int32_t, "Dim4", "@n6", "")
BROWSE_QUEUE(FIELDDEFQTYPE, "", FieldDefQ)

#define FILEDEFQTYPE_FIELDS(F)                                 \
    F(FILENAME, Str<64>, "FileName", "@s64", "")               \
    F(FILEDESCRIPTION, Str<80>, "FileDescription", "@s80", "") \
    F(FILEPREFIX, Str<15>, "FilePrefix", "@s15", "")           \
    F(FILEDRIVER, Str<30>, "FileDriver", "@s30", "")           \
    F(FIELDQ, vsk::QueueRef, "FieldQ", "@n6", "")
BROWSE_QUEUE(FILEDEFQTYPE, "", FileDefQ)

// One component of a key.
#define KEYCOMPONENTQTYPE_FIELDS(F)                  \
    F(FIELDLABEL, Str<64>, "FieldLabel", "@s64", "") \
    F(FIELDNAME, Str<64>, "FieldName", "@s64", "")   \
    F(ISSTRING, uint8_t, "IsString", "@n3", "")      \
    F(ASCENDING, uint8_t, "Ascending", "@n3", "")    \
    F(FIELDNO, int32_t, "FieldNo", "@n6", "")
BROWSE_QUEUE(KEYCOMPONENTQTYPE, "", KeyComponentQ)

// One key of a table; KEY is the key's number in its table (0 for the first).
#define KEYQTYPE_FIELDS(F)                                \
    F(KEY, int32_t, "Key", "@n6", "")                     \
    F(KEYLABEL, Str<64>, "KeyLabel", "@s64", "")          \
    F(KEYNAME, Str<64>, "KeyName", "@s64", "")            \
    F(DUP, uint8_t, "Dup", "@n3", "")                     \
    F(OPT, uint8_t, "Opt", "@n3", "")                     \
    F(NOCASE, uint8_t, "NoCase", "@n3", "")               \
    F(PRIMARY, uint8_t, "Primary", "@n3", "")             \
    F(KEYCOMPONENTQ, vsk::QueueRef, "KeyComponentQ", "@n6", "") \
    F(KEYCOMPONENTS, Str<512>, "KeyComponents", "@s255", "") \
    F(KEYORDER, Str<512>, "KeyOrder", "@s255", "")
BROWSE_QUEUE(KEYQTYPE, "FKEY", KeyQ)

// A record's fields as the record editor and the browse columns see them: one row per field,
// one per element of an array field.
#define RECORDFIELDQTYPE_FIELDS(F)                      \
    F(FIELDNO, int32_t, "FieldNo", "@n6", "")           \
    F(NOOFDIMS, int32_t, "NoOfDims", "@n6", "")         \
    F(DIMNO, int32_t, "DimNo", "@n6", "")               \
    F(ISGROUP, uint8_t, "IsGroup", "@n3", "")           \
    F(ISOVER, int32_t, "IsOver", "@n6", "")             \
    F(FIELDLABEL, Str<64>, "FieldLabel", "@s64", "")    \
    F(FIELDNAME, Str<64>, "FieldName", "@s64", "")      \
    F(FIELDTYPE, Str<15>, "FieldType", "@s15", "")      \
    F(FIELDPICTURE, Str<40>, "FieldPicture", "@s40", "") \
    F(ISSTRINGFIELD, uint8_t, "IsStringField", "@n3", "") \
    F(DIM1, int32_t, "Dim1", "@n6", "")                 \
    F(DIM2, int32_t, "Dim2", "@n6", "")                 \
    F(DIM3, int32_t, "Dim3", "@n6", "")                 \
    F(DIM4, int32_t, "Dim4", "@n6", "")                 \
    F(SAMEAS, int32_t, "SameAs", "@n6", "")             \
    F(FIELDSIZE, int32_t, "FieldSize", "@n6", "")       \
    F(DISABLED, uint8_t, "Disabled", "@n3", "")         \
    F(HIDDEN, uint8_t, "Hidden", "@n3", "")
BROWSE_QUEUE(RECORDFIELDQTYPE, "RF", RecordFieldQ)

#define FIELDREFQTYPE_FIELDS(F)                      \
    F(FIELDLABEL, Str<64>, "FieldLabel", "@s64", "") \
    F(SEQNO, int32_t, "SeqNo", "@n6", "")
BROWSE_QUEUE(FIELDREFQTYPE, "FR", FieldRefQ)

#define FIELDDEFREFQTYPE_FIELDS(F)                       \
    F(FIELDLABEL, Str<64>, "FieldLabel", "@s64", "")     \
    F(SEQNO, int32_t, "SeqNo", "@n6", "")                \
    F(FIELDPICTURE, Str<40>, "FieldPicture", "@s40", "") \
    F(COLUMNWIDTH, int32_t, "ColumnWidth", "@n6", "")
BROWSE_QUEUE(FIELDDEFREFQTYPE, "FDR", FieldDefRefQ)

// The browse's per-column state.
#define COLUMNNAMEQTYPE_FIELDS(F)                              \
    F(COLFIELDNO, int32_t, "ColFieldNo", "@n6", "")            \
    F(QUEUECOLNAME, Str<64>, "QueueColName", "@s64", "")       \
    F(RECORDCOLNAME, Str<64>, "RecordColName", "@s64", "")     \
    F(RECORDFIELDNAME, Str<64>, "RecordFieldName", "@s64", "") \
    F(EXPORTFIELDNAME, Str<64>, "ExportFieldName", "@s64", "") \
    F(FIELDPICTURE, Str<40>, "FieldPicture", "@s40", "")       \
    F(DEFAULTWIDTH, int32_t, "DefaultWidth", "@n6", "")        \
    F(UPDATECOL, uint8_t, "UpdateCol", "@n3", "")              \
    F(HIDECOL, uint8_t, "HideCol", "@n3", "")                  \
    F(FORMATCOL, uint8_t, "FormatCol", "@n3", "")              \
    F(FORMATFOREXPORT, uint8_t, "FormatForExport", "@n3", "")  \
    F(REPLACE, uint8_t, "Replace", "@n3", "")                  \
    F(FINDTYPE, uint8_t, "FindType", "@n3", "")                \
    F(FINDCASE, uint8_t, "FindCase", "@n3", "")                \
    F(FINDSTRING, Str<64>, "FindString", "@s64", "")           \
    F(REPLACESTRING, Str<64>, "ReplaceString", "@s64", "")
BROWSE_QUEUE(COLUMNNAMEQTYPE, "", ColumnNameQ)

// The remembered column settings, kept in the table's "_browse.xml".
#define SETTINGSQTYPE_FIELDS(F)                                  \
    F(COLNAME, Str<64>, "ColName", "@s64", "")                   \
    F(COLWIDTH, int32_t, "ColWidth", "@n-14", "")                \
    F(COLFORMAT, uint8_t, "ColFormat", "@n3", "")                \
    F(COLREPLACE, uint8_t, "ColReplace", "@n3", "")              \
    F(COLFINDTYPE, uint8_t, "ColFindType", "@n3", "")            \
    F(COLFINDCASE, uint8_t, "ColFindCase", "@n3", "")            \
    F(COLFINDSTRING, Str<64>, "ColFindString", "@s64", "")       \
    F(COLREPLACESTRING, Str<64>, "ColReplaceString", "@s64", "")
BROWSE_QUEUE(SETTINGSQTYPE, "", SettingsQ)

#define INFOQTYPE_FIELDS(F)                        \
    F(INFONAME, Str<40>, "InfoName", "@s40", "")   \
    F(INFOVALUE, Str<260>, "InfoValue", "@s255", "")
BROWSE_QUEUE(INFOQTYPE, "", InfoQ)

#define ATTRIBUTEQTYPE_FIELDS(F)                     \
    F(ATTRIBUTE, Str<30>, "Attribute", "@s30", "")   \
    F(VALUE, Str<255>, "Value", "@s255", "")
BROWSE_QUEUE(ATTRIBUTEQTYPE, "", AttributeQ)

// A list of texts (the parts of a split text, the components of a key).
#define TEXTQTYPE_FIELDS(F) F(TEXT, Str<1024>, "Text", "@s255", "")
BROWSE_QUEUE(TEXTQTYPE, "", TextQ)

#define DISABLECOLUMNQTYPE_FIELDS(F) F(DISABLEWILDCARD, Str<80>, "DisableWildcard", "@s80", "")
BROWSE_QUEUE(DISABLECOLUMNQTYPE, "DC", DisableColumnQ)
