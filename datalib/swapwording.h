#pragma once
// The programs' words for an unfinished swap of a data folder (a restore or a rotation of the
// backups), which the table layer reports as a status: in the language in force, from the
// language data where a program has it.

#include "messages/messages.h"

#include <vector>

// The texts, for the translator.
const std::vector<vsk::LibraryText> &swapWordingTexts();
// Gives the table layer these words.
void installSwapWording();
