#pragma once
// A challenge-and-answer gate: ASK shows a random number and accepts the answer computed from
// it, GIVE computes the answer for a number typed in. The answer is a keyed hash (HMAC-SHA-256)
// of the challenge and the minutes under the two mixing texts, which both sides must hold; the
// creator takes them from a setting, never from the code. A few wrong answers end an ASK.

#include "controls/controls.h"
#include "tablebrowser/runtime/profontclass.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace vsk {
class INICLASS;
}

class PROONETIMEPASSWORDCLASS {
public:
    PROONETIMEPASSWORDCLASS() = default;
    virtual ~PROONETIMEPASSWORDCLASS() = default;

    uint8_t DEBUGON = 0;
    int32_t RANDOMMIN = 0;
    int32_t RANDOMMAX = 0;
    int32_t NOOFMINUTES = 0; // minutes of the timed pass last granted; 0 when none stands
    qint64 EXPIRETIME = 0;   // when that pass ends, in seconds since 1970
    QString PRESTRING;       // first mixing text (40 characters)
    QString POSTSTRING;      // second mixing text
    int32_t BACKDOORPASSWORD = 0;
    uint8_t ONCEONLY = 0;
    // Wrong answers after which an ASK refuses and closes its dialog.
    int MAXTRIES = 3;
    // The time now in seconds since 1970 (tests move it).
    std::function<qint64()> clock;

    // 1 when access is granted: a timed pass still stands, or the right answer was typed.
    virtual uint8_t ASK(const QString &forWhat, QWidget *parent = nullptr);
    // The dialog that shows the answer for a number typed in.
    virtual void GIVE(QWidget *parent = nullptr);
    // The answer for a challenge and a duration (0 for once only): 1 to 2147483647.
    virtual int32_t CALC(int32_t challenge, int32_t minutes) const;

    qint64 now() const;
};

// The mixing texts kept in the data library's settings (section "KDL01_BrowseAnyTable", keys
// "OneTimePreString" and "OneTimePostString"). Missing ones are made once, at random, and
// stored, so that every later ASK and GIVE on this installation agree.
void loadOneTimeSecrets(PROONETIMEPASSWORDCLASS &gate, vsk::INICLASS &settings);

// "Onetime Password": the dialog of ASK (Check and Cancel) and of GIVE (Close).
class OneTimePasswordWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Ask, Give };
    OneTimePasswordWindow(PROONETIMEPASSWORDCLASS &gate, Mode mode, const QString &forWhat, QWidget *parent = nullptr);
    ~OneTimePasswordWindow() override;

    vsk::ControlList &controls() { return m_controls; }
    QLabel *warningPrompt() const { return m_warning; }
    QLineEdit *numberField() const { return m_number; }
    QRadioButton *onceOnly() const { return m_once; }
    QRadioButton *forMinutes() const { return m_minutesChoice; }
    QLineEdit *minutesField() const { return m_minutes; }
    QLineEdit *passwordField() const { return m_password; }
    QPushButton *checkButton() const { return m_check; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *closeButton() const { return m_close; }
    int32_t challenge() const { return m_challenge; }
    int32_t expected() const { return m_expected; }
    bool granted() const { return m_granted; }
    int wrongTries() const { return m_tries; }

    void takeCheck();

private:
    int32_t minutes() const;
    void recalculate();
    void durationChanged();

    PROONETIMEPASSWORDCLASS &m_gate;
    Mode m_mode;
    vsk::ControlList m_controls;
    PROFONTCLASS m_font;
    QLabel *m_warning;
    QLabel *m_numberPrompt;
    QLineEdit *m_number;
    QLabel *m_durationPrompt;
    QButtonGroup *m_duration;
    QRadioButton *m_once;
    QRadioButton *m_minutesChoice;
    QLabel *m_minutesPrompt;
    QLineEdit *m_minutes;
    QLabel *m_passwordPrompt;
    QLineEdit *m_password;
    QPushButton *m_check;
    QPushButton *m_cancel;
    QPushButton *m_close;
    int32_t m_challenge = 0;
    int32_t m_expected = 0;
    int m_tries = 0;
    bool m_granted = false;
};
