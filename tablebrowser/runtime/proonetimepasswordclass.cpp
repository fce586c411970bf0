/*
 * Implements the challenge-and-answer gate and the dialog that serves both of its sides.
 * loadOneTimeSecrets fills the gate's two mixing texts from settings, making and storing random
 * ones when they are absent. CALC turns a challenge and a duration into an answer by keying an
 * HMAC-SHA-256 with those texts. ASK opens the dialog in Ask mode: it draws a random challenge in
 * the gate's range, compares the typed answer and, on success, writes the granted minutes and
 * expiry back into the gate. GIVE opens it in Give mode, which recomputes the answer on every edit
 * of the number or the duration.
 */
#include "tablebrowser/runtime/proonetimepasswordclass.h"

#include "datalib/protaalclass.h"
#include "ini/iniclass.h"
#include "messages/messages.h"
#include "storage/values.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QVBoxLayout>
#include <sodium.h>

namespace {

// Settings section and keys under which loadOneTimeSecrets keeps the mixing texts; both sides of a
// gate must read the same pair.
const char *const kSection = "KDL01_BrowseAnyTable";
const char *const kPreKey = "OneTimePreString";
const char *const kPostKey = "OneTimePostString";
// Length of each mixing text, both when one is generated and when one is read: loadOneTimeSecrets
// cuts a longer stored value to it.
constexpr int kMixingLength = 40;

// Translated message texts of this dialog, looked up under these two names, with the fallbacks
// given at each call.
constexpr NamedTexts text{"KDL01", "OneTimePassword"};

// Draws kMixingLength characters uniformly from the 62 letters and digits with libsodium's
// randombytes_uniform, which has no modulo bias.
QString randomMixingText()
{
    // sizeof(alphabet) - 1 leaves out the terminating zero, so the draw's bound is 62 and the zero
    // is never picked.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < kMixingLength; ++i)
        s += QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return s;
}

} // namespace

// Every expiry check and grant goes through this, so a test clock set in the gate controls both.
qint64 PROONETIMEPASSWORDCLASS::now() const
{
    return clock ? clock() : QDateTime::currentSecsSinceEpoch();
}

// Returns 0 when libsodium cannot start; otherwise the answer follows only from the two mixing
// texts, the challenge and the minutes, so both sides must hold the same texts.
int32_t PROONETIMEPASSWORDCLASS::CALC(int32_t challenge, int32_t minutes) const
{
    if (sodium_init() < 0)
        return 0;
    // Example: mixing texts "A" and "B" with challenge 42 and 5 minutes give the message A42B5.
    QString t = vsk::clipped(PRESTRING) + QString::number(challenge) + vsk::clipped(POSTSTRING) + QString::number(minutes);
    // Only the first 128 characters are hashed, so both sides must apply the same cut.
    t = vsk::clipped(t.left(128));
    // Keyed by the mixing texts: a CRC of them could be worked out from one answer seen.
    const QByteArray key = vsk::clipped(PRESTRING).toUtf8() + '\0' + vsk::clipped(POSTSTRING).toUtf8();
    const QByteArray message = t.toUtf8();
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char *>(message.constData()),
                                  quint64(message.size()));
    crypto_auth_hmacsha256_final(&state, mac);
    // The first four bytes of the MAC, most significant first, reduced modulo 2147483647 and
    // raised by one: 0 gives 1, 2147483646 gives the maximum 2147483647, and 4294967295 gives 2.
    const quint32 v = (quint32(mac[0]) << 24) | (quint32(mac[1]) << 16) | (quint32(mac[2]) << 8) | quint32(mac[3]);
    // Never 0 (a blank password field) and never negative (it is typed as digits).
    return int32_t(v % 2147483647u) + 1;
}

// Opens the dialog modally; on a right answer the dialog itself stores the granted pass in this
// gate, so a later ASK within the granted minutes returns 1 without asking again.
uint8_t PROONETIMEPASSWORDCLASS::ASK(const QString &forWhat, QWidget *parent)
{
    // NOOFMINUTES 0 means that no timed pass stands, so a once-only grant never lets a later ASK
    // skip the dialog.
    if (NOOFMINUTES != 0 && now() < EXPIRETIME)
        return 1;
    OneTimePasswordWindow window(*this, OneTimePasswordWindow::Mode::Ask, forWhat, parent);
    window.exec();
    return window.granted() ? 1 : 0;
}

// Answer side: in Give mode no signal reaches takeCheck, so nothing in the gate is written.
void PROONETIMEPASSWORDCLASS::GIVE(QWidget *parent)
{
    OneTimePasswordWindow window(*this, OneTimePasswordWindow::Mode::Give, QString(), parent);
    window.exec();
}

// Leaves the gate untouched when libsodium cannot start, since the random texts depend on it.
void loadOneTimeSecrets(PROONETIMEPASSWORDCLASS &gate, vsk::INICLASS &settings)
{
    if (sodium_init() < 0)
        return;
    const QString section = QString::fromLatin1(kSection);
    // The same steps for both keys: a stored value is trimmed and used, while a missing or blank
    // one is replaced by a fresh random text that is written back, so every later load on this
    // installation reads that same text.
    for (const auto &[key, target] : {std::pair{kPreKey, &gate.PRESTRING}, std::pair{kPostKey, &gate.POSTSTRING}}) {
        QString value = settings.FETCH(section, QString::fromLatin1(key), QString()).trimmed();
        if (value.isEmpty()) {
            value = randomMixingText();
            settings.UPDATE(section, QString::fromLatin1(key), value);
        }
        *target = value.left(kMixingLength);
    }
}

// Builds every widget whatever the mode, then hides, fills and wires them by mode; the use names
// set on the widgets are the keys under which m_controls registers them for translation.
OneTimePasswordWindow::OneTimePasswordWindow(PROONETIMEPASSWORDCLASS &gate, Mode mode, const QString &forWhat,
                                             QWidget *parent)
    : QDialog(parent), m_gate(gate), m_mode(mode)
{
    setObjectName(QStringLiteral("Window"));
    setWindowTitle(QStringLiteral("Onetime Password"));
    m_warning = new QLabel(QStringLiteral("Onetime password for access to:"), this);
    m_warning->setObjectName(QStringLiteral("?WARNINGPROMPT"));
    m_numberPrompt = new QLabel(QStringLiteral("Number:"), this);
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("?ONETIMEVALUE"));
    m_number->setMaxLength(10);
    m_number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), m_number));
    m_durationPrompt = new QLabel(QStringLiteral("Duration:"), this);
    auto *option = new QGroupBox(this);
    option->setObjectName(QStringLiteral("?PASSWORDTYPE"));
    option->setFlat(true);
    m_once = new QRadioButton(QStringLiteral("Once only"), option);
    m_once->setObjectName(QStringLiteral("?PASSWORDTYPE:Radio1"));
    m_minutesChoice = new QRadioButton(QStringLiteral("For a number of minutes"), option);
    m_minutesChoice->setObjectName(QStringLiteral("?PASSWORDTYPE:Radio2"));
    auto *optionLayout = new QHBoxLayout(option);
    optionLayout->setContentsMargins(0, 0, 0, 0);
    optionLayout->addWidget(m_once);
    optionLayout->addWidget(m_minutesChoice);
    m_duration = new QButtonGroup(this);
    m_duration->addButton(m_once, 1);
    m_duration->addButton(m_minutesChoice, 2);
    m_minutesPrompt = new QLabel(QStringLiteral("Number of minutes:"), this);
    m_minutes = new QLineEdit(this);
    m_minutes->setObjectName(QStringLiteral("?NOOFMINUTES"));
    m_minutes->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_minutes));
    m_passwordPrompt = new QLabel(QStringLiteral("Password:"), this);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("?ONETIMECODE"));
    m_password->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,13}")), m_password));
    m_check = new QPushButton(QStringLiteral("Check"), this);
    m_check->setObjectName(QStringLiteral("?CHECKBUTTON"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("?CANCELBUTTON"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("?CLOSEBUTTON"));

    auto *form = new QFormLayout;
    form->addRow(m_warning);
    form->addRow(m_numberPrompt, m_number);
    form->addRow(m_durationPrompt, option);
    form->addRow(m_minutesPrompt, m_minutes);
    form->addRow(m_passwordPrompt, m_password);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_check);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    m_controls.setWindow(this);
    m_controls.add(m_warning, QStringLiteral("?WARNINGPROMPT"), vsk::CT_PROMPT);
    m_controls.add(m_numberPrompt, QStringLiteral("?ONETIMEVALUE:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_number, QStringLiteral("?ONETIMEVALUE"), vsk::CT_ENTRY);
    m_controls.add(m_durationPrompt, QStringLiteral("?PASSWORDTYPE:Prompt"), vsk::CT_PROMPT);
    m_controls.add(option, QStringLiteral("?PASSWORDTYPE"), vsk::CT_OPTION);
    m_controls.add(m_once, QStringLiteral("?PASSWORDTYPE:Radio1"), vsk::CT_RADIO);
    m_controls.add(m_minutesChoice, QStringLiteral("?PASSWORDTYPE:Radio2"), vsk::CT_RADIO);
    m_controls.add(m_minutesPrompt, QStringLiteral("?NOOFMINUTES:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_minutes, QStringLiteral("?NOOFMINUTES"), vsk::CT_ENTRY);
    m_controls.add(m_passwordPrompt, QStringLiteral("?ONETIMECODE:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_password, QStringLiteral("?ONETIMECODE"), vsk::CT_ENTRY);
    m_controls.add(m_check, QStringLiteral("?CHECKBUTTON"), vsk::CT_BUTTON);
    m_controls.add(m_cancel, QStringLiteral("?CANCELBUTTON"), vsk::CT_BUTTON);
    m_controls.add(m_close, QStringLiteral("?CLOSEBUTTON"), vsk::CT_BUTTON);
    // Translation runs before the subject is appended, so the translated prompt is still followed
    // by forWhat.
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("OneTimePassword"), QStringLiteral("Window"));
    if (!forWhat.trimmed().isEmpty())
        m_warning->setText(m_warning->text() + QLatin1Char(' ') + vsk::clipped(forWhat));

    // With a parent the dialog takes the parent's font family and size; without one it keeps its
    // own font.
    if (parent)
        m_font.INIT(this, QStringLiteral("OneTimePassword"), parent->font().family(), parent->font().pointSize());

    // Ask: the challenge is drawn and shown read-only, and only Check and Cancel are offered.
    if (m_mode == Mode::Ask) {
        m_close->hide();
        m_number->setReadOnly(true);
        if (m_gate.ONCEONLY) {
            // Only the once-only pass: the duration's rows go and the password moves up.
            m_durationPrompt->hide();
            option->hide();
            m_minutesPrompt->hide();
            m_minutes->hide();
        }
        // The range bounds may be given either way round; the span is computed in 64 bits, so a
        // wide range such as -2000000000 to 2000000000 does not overflow before the cast. Example:
        // 1000 and 9999 give 1000 plus a uniform draw below 9000.
        const int32_t low = std::min(m_gate.RANDOMMIN, m_gate.RANDOMMAX);
        const int32_t high = std::max(m_gate.RANDOMMIN, m_gate.RANDOMMAX);
        m_challenge = low + int32_t(randombytes_uniform(uint32_t(qint64(high) - low + 1)));
        m_number->setText(QString::number(m_challenge));
        connect(m_check, &QPushButton::clicked, this, &OneTimePasswordWindow::takeCheck);
        connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
        m_check->setDefault(true);
    } else {
        m_warning->hide();
        m_check->hide();
        m_cancel->hide();
        m_password->setReadOnly(true);
        connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
        connect(m_number, &QLineEdit::textChanged, this, &OneTimePasswordWindow::recalculate);
    }
    // An expired timed pass starts the dialog on its duration.
    if (m_gate.NOOFMINUTES != 0 && !(m_mode == Mode::Ask && m_gate.ONCEONLY)) {
        m_minutesChoice->setChecked(true);
        m_minutes->setText(QString::number(m_gate.NOOFMINUTES));
    } else {
        m_once->setChecked(true);
    }
    // The minutes field is usable only while the timed choice is checked; durationChanged keeps
    // this in step afterwards.
    m_minutesPrompt->setEnabled(m_minutesChoice->isChecked());
    m_minutes->setEnabled(m_minutesChoice->isChecked());
    connect(m_duration, &QButtonGroup::idClicked, this, &OneTimePasswordWindow::durationChanged);
    connect(m_minutes, &QLineEdit::textChanged, this, &OneTimePasswordWindow::recalculate);
    // Computes m_expected once at the start, so a Check made without any edit is compared against
    // the answer for the shown challenge and the preselected duration.
    recalculate();
    // Ctrl+F4 closes like Cancel, which refuses access in Ask mode.
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QDialog::reject);
    (m_mode == Mode::Ask ? m_password : m_number)->setFocus();
}

OneTimePasswordWindow::~OneTimePasswordWindow() = default;

// 0 stands for once only; with the timed choice checked, an empty field also gives 0, which
// takeCheck refuses. The validator allows at most three digits, so the maximum is 999.
int32_t OneTimePasswordWindow::minutes() const
{
    return m_minutesChoice->isChecked() ? m_minutes->text().toInt() : 0;
}

// Leaving the timed choice clears the minutes, so a later return starts empty; the answer is
// recomputed because the minutes are part of the hashed message.
void OneTimePasswordWindow::durationChanged()
{
    const bool timed = m_minutesChoice->isChecked();
    if (!timed)
        m_minutes->clear();
    m_minutesPrompt->setEnabled(timed);
    m_minutes->setEnabled(timed);
    if (timed)
        m_minutes->setFocus();
    recalculate();
}

// Example in Give mode: typing 3000000000 exceeds the int32 range and shows no answer, and an
// empty field shows none either. In Ask mode the answer follows the fixed challenge and the
// current minutes.
void OneTimePasswordWindow::recalculate()
{
    if (m_mode == Mode::Give) {
        bool ok = false;
        const qint64 number = m_number->text().toLongLong(&ok);
        m_expected = ok && number <= std::numeric_limits<int32_t>::max() ? m_gate.CALC(int32_t(number), minutes()) : 0;
        m_password->setText(m_expected ? QString::number(m_expected) : QString());
    } else {
        m_expected = m_gate.CALC(m_challenge, minutes());
    }
}

// A timed choice with no minutes sends the focus back to the minutes field without counting a try.
void OneTimePasswordWindow::takeCheck()
{
    const int32_t mins = minutes();
    if (m_minutesChoice->isChecked() && mins == 0) {
        m_minutes->setFocus();
        return;
    }
    bool ok = false;
    const qint64 typed = m_password->text().toLongLong(&ok);
    if (ok && (typed == m_expected || (m_gate.BACKDOORPASSWORD > 0 && typed == m_gate.BACKDOORPASSWORD))) {
        // A right answer records the grant in the gate: once only leaves NOOFMINUTES at 0 with no
        // expiry, while 30 minutes sets the expiry to now plus 1800 seconds, which ASK checks
        // before it opens a dialog.
        m_gate.NOOFMINUTES = mins;
        m_gate.EXPIRETIME = mins ? m_gate.now() + qint64(mins) * 60 : 0;
        m_granted = true;
        accept();
        return;
    }
    ++m_tries;
    // A MAXTRIES below 1 is taken as 1, so the first wrong answer ends the dialog; with the
    // default of 3, the third one does.
    if (m_tries >= std::max(1, m_gate.MAXTRIES)) {
        // Guessing is not left open: the dialog ends refused, and a new one asks a new number.
        vsk::message(text("TooManyTries", "Too many wrong passwords"), text("Denied", "Denied"), vsk::Icon::Exclamation);
        reject();
        return;
    }
    vsk::message(text("Incorrect", "Password incorrect"), text("TryAgain", "Try again"), vsk::Icon::Exclamation);
    // The wrong answer stays selected, so typing replaces it.
    m_password->selectAll();
    m_password->setFocus();
}
