/*
 * Builds the entries of the rights dialogs. One is a password entry capped at kMaxPasswordLength,
 * with echo, context menu and input-method memory turned off. The other is a watcher on a
 * user-name entry that undoes any user edit that makes the name too long.
 */
#include "rights/nameentry.h"

#include "messages/messages.h"
#include "rights/rightsstore.h"

#include <QLineEdit>

#include <memory>

namespace vsk::rights {

QLineEdit *passwordEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(kMaxPasswordLength);
    // Nothing typed here may land on the clipboard or in an input method's memory.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return edit;
}

void refuseLongNames(QLineEdit *edit, const RightsTexts &texts)
{
    // A length limit on the entry would drop the rest without a word.
    edit->setMaxLength(32767);
    // accepted holds the last text within the limit and is shared by both lambdas. A preset name
    // over the limit is cut down to it here.
    auto accepted = std::make_shared<QString>(edit->text().left(kMaxUserNameLength));
    if (edit->text().size() > kMaxUserNameLength)
        edit->setText(*accepted);
    // textChanged also fires for changes made by the program, so accepted follows every text that
    // fits.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [accepted](const QString &text) {
        if (text.size() <= kMaxUserNameLength)
            *accepted = text;
    });
    // Over-long text is never stored in accepted, so here it still holds the text from before the
    // edit.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, accepted, &texts](const QString &text) {
        if (text.size() <= kMaxUserNameLength)
            return;
        // The cursor moves back by the number of characters the edit added, capped at the restored
        // length. Example: pasting 5 characters into a 30-character name, with the cursor ending
        // at 20, gives 20 - (35 - 30) = 15.
        const int cursor = std::min(edit->cursorPosition() - int(text.size() - accepted->size()), int(accepted->size()));
        edit->setText(*accepted);
        edit->setCursorPosition(std::max(0, cursor));
        vsk::message(texts.text(QStringLiteral("NameTooLong")).arg(kMaxUserNameLength),
                     texts.text(QStringLiteral("Caption")), Icon::Exclamation);
    });
}

} // namespace vsk::rights
