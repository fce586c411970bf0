/*
 * Declares the language file's fields, record structs, key numbers and definition functions. Each
 * field list is an X-macro: applied with VSK_MEMBER it gives the record struct here, and applied
 * with VSK_FIELDDEF in taaltables.cpp it gives the table definition, so a field added to a list
 * appears in both. The key-number enums follow the order of the key lists in taaltables.cpp.
 */
#pragma once
// The tables of the translator's language file: languages (pro100), structures (pro101), their
// definitions per language (pro102), words (pro103, pro104) and control types (pro110). One file
// holds all six, each under its label. The older layouts of pro101 and pro102 are declared too:
// a file that still holds them is converted once.

#include "storage/dictionary.h"

#include <cstdint>

// F(name, type, label, picture, description)
#define PRO100_FIELDS(F)                                             \
    F(TAALNO, int16_t, "TaalNo", "@n6", "Language number")           \
    F(TAALBESKRYF, vsk::Str<25>, "TaalBeskryf", "@s25", "Language")  \
    F(KIESTAALBYSKRIF, vsk::Str<40>, "KiesTaalByskrif", "@s40", "Title of the language picker") \
    F(TAALBYSKRIF, vsk::Str<20>, "TaalByskrif", "@s20", "Caption: language") \
    F(KIESBYSKRIF, vsk::Str<20>, "KiesByskrif", "@s20", "Caption: choose")   \
    F(KLAARBYSKRIF, vsk::Str<20>, "KlaarByskrif", "@s20", "Caption: close")  \
    F(HELPBYSKRIF, vsk::Str<20>, "HelpByskrif", "@s20", "Caption: help")

// The widths add up to the 134-byte record of PRO101_DEF: 4 + 16 + 80 + 32 + 1 + 1.
#define PRO101_FIELDS(F)                                                      \
    F(STRUKTUURNO, int32_t, "StruktuurNo", "@n-14", "Structure number")       \
    F(APPNAAM, vsk::Str<16>, "AppNaam", "@s16", "Application")                \
    F(PROCNAAM, vsk::Str<80>, "ProcNaam", "@s80", "Procedure")                \
    F(STRUKTUURNAAM, vsk::Str<32>, "StruktuurNaam", "@s32", "Window, report or text") \
    F(TIPE, uint8_t, "Tipe", "@n3", "Control type of the structure")          \
    F(GEWYSIG, uint8_t, "Gewysig", "@n3", "Designed texts changed")

// Same fields as PRO101_FIELDS with narrower texts (8, 30 and 20 characters, 64 bytes in all);
// PRO101OLD_DEF reuses pro101's keys, so these fields keep the same names.
#define PRO101OLD_FIELDS(F)                                                   \
    F(STRUKTUURNO, int32_t, "StruktuurNo", "@n-14", "Structure number")       \
    F(APPNAAM, vsk::Str<8>, "AppNaam", "@s8", "Application")                  \
    F(PROCNAAM, vsk::Str<30>, "ProcNaam", "@s30", "Procedure")                \
    F(STRUKTUURNAAM, vsk::Str<20>, "StruktuurNaam", "@s20", "Window, report or text") \
    F(TIPE, uint8_t, "Tipe", "@n3", "Control type of the structure")          \
    F(GEWYSIG, uint8_t, "Gewysig", "@n3", "Designed texts changed")

// The definition is a block of bytes (see taaldefinition.h), held one byte a character.
#define PRO102_FIELDS(F)                                                \
    F(STRUKTUURNO, int32_t, "StruktuurNo", "@n-14", "Structure number") \
    F(TAALNO, int16_t, "TaalNo", "@n6", "Language number")              \
    F(DEFINISIE, vsk::Str<16384>, "Definisie", "@s255", "Definition")

// The older definition field holds 8192 bytes, half the 16384 of PRO102_FIELDS and of
// kDefinitionSize.
#define PRO102OLD_FIELDS(F)                                             \
    F(STRUKTUURNO, int32_t, "StruktuurNo", "@n-14", "Structure number") \
    F(TAALNO, int16_t, "TaalNo", "@n6", "Language number")              \
    F(DEFINISIE, vsk::Str<8192>, "Definisie", "@s255", "Definition")

// Words by number; WOORDKEY keeps each word unique regardless of case.
#define PRO103_FIELDS(F)                                \
    F(WOORDNO, int32_t, "WoordNo", "@n-14", "Word number") \
    F(WOORD, vsk::Str<25>, "Woord", "@s25", "Word")

// A word's text in one language: the primary key on word and language number allows one row for
// each language of a word.
#define PRO104_FIELDS(F)                                   \
    F(WOORDNO, int32_t, "WoordNo", "@n-14", "Word number") \
    F(TAALNO, int16_t, "TaalNo", "@n6", "Language number") \
    F(WOORD, vsk::Str<25>, "Woord", "@s25", "Word")

// One row per control type, with one flag byte each for whether its text, help and tooltip are
// translated.
#define PRO110_FIELDS(F)                                                         \
    F(CONTROLEQNO, int32_t, "ControleQNo", "@n-14", "Control type")              \
    F(CONTROLNAAM, vsk::Str<15>, "ControlNaam", "@s15", "Name")                  \
    F(TEXTTOELAATBAAR, uint8_t, "TextToelaatbaar", "@n3", "Text is translated")  \
    F(HLPTOELAATBAAR, uint8_t, "HlpToelaatbaar", "@n3", "Help is translated")    \
    F(TIPTOELAATBAAR, uint8_t, "TipToelaatbaar", "@n3", "Tooltip is translated")

// Each struct is generated from its field list; the Old structs differ from the current ones only
// in the widths of their text fields.
struct Pro100Record { PRO100_FIELDS(VSK_MEMBER) };
struct Pro101Record { PRO101_FIELDS(VSK_MEMBER) };
struct Pro101OldRecord { PRO101OLD_FIELDS(VSK_MEMBER) };
struct Pro102Record { PRO102_FIELDS(VSK_MEMBER) };
struct Pro102OldRecord { PRO102OLD_FIELDS(VSK_MEMBER) };
struct Pro103Record { PRO103_FIELDS(VSK_MEMBER) };
struct Pro104Record { PRO104_FIELDS(VSK_MEMBER) };
struct Pro110Record { PRO110_FIELDS(VSK_MEMBER) };

// Key numbers.
enum Pro100Keys { F100_TAALNOKEY, F100_TAALBESKRYFKEY };
// Key numbers count from 0 in the order of PRO101_KEYS, which both pro101 layouts share.
enum Pro101Keys { F101_STRUKTUURNOKEY, F101_STRUKTUURIDKEY };
enum Pro102Keys { F102_STRUKTUURNOKEY, F102_TAALNOKEY };
enum Pro103Keys { F103_WOORDNOKEY, F103_WOORDKEY };
enum Pro104Keys { F104_WOORDNOKEY, F104_TAALNOKEY };
enum Pro110Keys { F110_CONTROLEQNOKEY, F110_CONTROLNAAMKEY };

// Each returns the same definition on every call, built on the first; the OLD definitions carry
// the same label as the current ones, so both describe the table stored under pro101 or pro102.
const vsk::TableDef &PRO100_DEF();
const vsk::TableDef &PRO101_DEF();
const vsk::TableDef &PRO101OLD_DEF();
const vsk::TableDef &PRO102_DEF();
const vsk::TableDef &PRO102OLD_DEF();
const vsk::TableDef &PRO103_DEF();
const vsk::TableDef &PRO104_DEF();
const vsk::TableDef &PRO110_DEF();
