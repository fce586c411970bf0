#pragma once
// The browser's global settings ("Global Settings") and its edit-in-place settings ("Edit-In-
// Place Settings"): the values and what saving them changes, apart from the two windows.

#include "controls/controls.h"
#include "tablebrowser/runtime/profontclass.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class PROATTRIBUTECLASS;

// Edit-in-place actions as the window shows them; packed as the settings keep them: save mode
// (0 default, 1 always, 2 never, 4 prompted) + 8 remain editing (+ 16 retain column, arrows).
struct EipSettings {
    int tabSave = 0;
    bool tabRetain = false;
    int enterSave = 0;
    bool enterRetain = false;
    int arrowSave = 0;
    bool arrowRetain = false;
    bool arrowRetainColumn = false;
    int focusLoss = 0;
    int insertAt = 0;     // 9 before, 0 after, 10 append
    int deleteAction = 1; // 1 always, 4 prompted, 2 never

    static EipSettings unpack(int tab, int enter, int arrow, int focusLoss, int insertAt, int deleteAction);
    int tabAction() const { return tabSave + (tabRetain ? 8 : 0); }
    int enterAction() const { return enterSave + (enterRetain ? 8 : 0); }
    int arrowAction() const { return arrowSave + (arrowRetain ? 8 : 0) + (arrowRetainColumn ? 16 : 0); }
};

class GlobalSettings {
public:
    // `separator`: the separator the browse window uses now (its own when the stored one is blank).
    GlobalSettings(PROATTRIBUTECLASS &attributes, int filterMethod, int editMode, const QString &separator);

    // What the window shows and changes.
    QString separator;
    QString wildcards;
    int filterMethod = 1; // 1 filter text, 2 query filter list
    int editMode = 1;     // 1 form, 0 edit in place
    EipSettings eip;

    // Why a separator cannot be used in a CSV file; empty when it can.
    static QString separatorError(const QString &text);

    struct Saved {
        QString separator; // the browse window's separator from now on
        bool wildcardsChanged = false;
        bool filterMethodChanged = false;
        bool editModeChanged = false;
    };
    // Stores what changed; false (with a message, nothing stored) when the separator is refused.
    bool save(Saved *saved);

private:
    PROATTRIBUTECLASS &m_attributes;
    QString m_startSeparator;
    QString m_startWildcards;
    QString m_windowSeparator;
    int m_startFilterMethod;
    int m_startEditMode;
};

class EipSettingsWindow : public QDialog {
    Q_OBJECT
public:
    // The font is the browse window's as designed (none: the window's own).
    EipSettingsWindow(EipSettings &settings, QWidget *parent = nullptr, const QString &fontName = QString(),
                      int fontSize = 0);
    vsk::ControlList &controls() { return m_controls; }
    const PROFONTCLASS &fontObject() const { return m_font; }
    // The choices into the settings (done on Close and on the close box).
    void take();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    EipSettings &m_settings;
    vsk::ControlList m_controls;
    QComboBox *m_tabSave, *m_enterSave, *m_arrowSave, *m_focusLoss, *m_insert, *m_delete;
    QCheckBox *m_tabRetain, *m_enterRetain, *m_arrowRetain, *m_arrowRetainColumn;
    PROFONTCLASS m_font;
};

class GlobalSettingsWindow : public QDialog {
    Q_OBJECT
public:
    // The font is the browse window's as designed (none: the window's own).
    GlobalSettingsWindow(GlobalSettings &settings, QWidget *parent = nullptr, const QString &fontName = QString(),
                         int fontSize = 0);
    vsk::ControlList &controls() { return m_controls; }
    const PROFONTCLASS &fontObject() const { return m_font; }
    QPushButton *configureButton() const { return m_configure; }
    QRadioButton *formChoice() const { return m_form; }
    QRadioButton *eipChoice() const { return m_eip; }
    QLineEdit *separatorEntry() const { return m_separator; }
    void takeSave();
    void configureEip();
    const GlobalSettings::Saved &saved() const { return m_saved; }

private:
    GlobalSettings &m_settings;
    GlobalSettings::Saved m_saved;
    vsk::ControlList m_controls;
    QLineEdit *m_separator, *m_wildcards;
    QRadioButton *m_qbe, *m_text, *m_form, *m_eip;
    QPushButton *m_configure, *m_save, *m_cancel;
    QString m_fontName;
    int m_fontSize = 0;
    PROFONTCLASS m_font;
};
