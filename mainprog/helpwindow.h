#pragma once
// The texts of Vesk's help window in the language of the moment.

#include "classlib/helpwindow.h"

vsk::HelpTexts helpTexts();
