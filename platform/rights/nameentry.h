#pragma once
// The entries of the rights windows: a user-name entry that refuses a name longer than a user
// name holds, with a message, rather than cutting what was typed or pasted; a password entry.

#include "rights/rightstexts.h"

class QLineEdit;
class QWidget;

namespace vsk::rights {

// Watches `edit`: an edit that would make its text longer than kMaxUserNameLength is undone and
// the message "NameTooLong" shown. `texts` must outlive the entry.
void refuseLongNames(QLineEdit *edit, const RightsTexts &texts);

// A password entry named `name`: shows no characters, offers no copy, and keeps nothing typed
// from an input method's memory.
QLineEdit *passwordEdit(const char *name, QWidget *parent);

} // namespace vsk::rights
