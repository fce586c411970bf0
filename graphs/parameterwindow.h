#pragma once
// What every report parameter window of KDL03 shares: the place and measuring point fields with
// their lookups, the window's own copy of the report work table, the Print and Cancel buttons,
// and OK's course: the fields' limits applied again, the work table emptied, filled, the report
// printed when rows exist, and the work table emptied again.

#include "controls/controls.h"
#include "datalib/capturewindow.h"
#include "graphs/reportfills.h"
#include "storage/dictionary.h"

#include <QString>
#include <functional>
#include <map>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
namespace vsk {
class FILEMANAGER;
}

class ReportParameterWindow : public CaptureWindow {
    Q_OBJECT
public:
    ~ReportParameterWindow() override;

    vsk::ControlList &controls() { return m_controls; }
    QLineEdit *placeField() const { return m_place; }
    QLineEdit *pointField() const { return m_point; }
    QLineEdit *placeDescription() const { return m_placeName; }
    QLineEdit *pointDescription() const { return m_pointName; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The lookups the window runs (the places, the points of a place, the periods), each
    // answering GLOBALRESPONSE with the choice in the context's buffer. Replaceable for tests.
    std::function<int()> placeLookup;
    std::function<int(quint16 place)> pointLookup;

    // The place field gets the focus, or is accepted (the user left it after a change).
    void placeSelected();
    void placeAccepted();
    // The point field, both when it gets the focus and when it is accepted.
    void pointSelected();
    // The Print button.
    void print();

protected:
    ReportParameterWindow(ThreadContext &ctx, const QString &procedureName, const QString &title, QWidget *parent);

    // A number or text field of the window, `digits` characters at most.
    QLineEdit *numberField(int digits);
    QLineEdit *textField(int characters);
    QLineEdit *displayField(int width);
    // Adds a prompt and its field (and an optional hint) to the grid's next row and to the
    // control list, named after the field's use name.
    void addRow(const QString &useName, const QString &prompt, QLineEdit *field, QWidget *extra = nullptr,
                int extraType = vsk::CT_STRING, const QString &extraName = QString());
    // Adds the buttons, translates the window, restores its position: the last step of set-up.
    void finishSetUp();

    // Applies every field's limits once more (OK).
    virtual void applyLimits() {}
    // After the limits: false when the parameters cannot give a report (the window has said
    // why); the window then stays open as it is.
    virtual bool checkParameters() { return true; }
    // Fills the work table; false after a reported error.
    virtual bool fill() = 0;
    // Prints the report from the work table.
    virtual void report() = 0;

    // The window's fields reach the report on Enter and on leaving them, and a field's "gets
    // the focus" work runs once the focus has settled.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A record looked for by the number in `field` (already in the table's buffer): found, or
    // chosen through `lookup` (the field then takes `chosen`), or the lookup was cancelled.
    enum class Found { ByNumber, Chosen, Cancelled };
    Found lookUp(QLineEdit *field, vsk::FILEMANAGER &file, vsk::KeyId key, const std::function<int()> &lookup,
                 const std::function<quint16()> &chosen);
    Found lookUpPlace();
    virtual void fieldSelected(QLineEdit *field);
    void closeTables() override;
    void showDescriptions();

    quint16 place() const;
    quint16 point() const;

    vsk::ControlList m_controls;
    QGridLayout *m_grid = nullptr;
    QLineEdit *m_place = nullptr;
    QLineEdit *m_placeName = nullptr;
    QLineEdit *m_point = nullptr;
    QLineEdit *m_pointName = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_lookingUp = false;
    // The OK button's designed text.
    QString m_okText = QStringLiteral("Print");

private:
    QString m_procedureName;
    int m_row = 0;
};

// PRNDAYMONTHREPORT's window "Day / Month Report".
class DayMonthReportWindow : public ReportParameterWindow {
    Q_OBJECT
public:
    explicit DayMonthReportWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    QLineEdit *monthsField() const { return m_months; }
    QLineEdit *monthField() const { return m_month; }
    QLineEdit *yearField() const { return m_year; }
    // What OK hands the report.
    std::function<void(qint32 start, qint32 end, quint32 months, quint16 point)> printReport;

protected:
    void applyLimits() override;
    bool fill() override;
    void report() override;
    void fieldSelected(QLineEdit *field) override;

private:
    void limitMonths();
    QLineEdit *m_months = nullptr;
    QLineEdit *m_month = nullptr;
    QLineEdit *m_year = nullptr;
    qint32 m_start = 0;
    qint32 m_end = 0;
};

// The windows asking a month, a first year and a number of years: the month/year report and the
// months/year and year graphs. OK fills the work table with the seasons from that month on.
class MonthYearsWindow : public ReportParameterWindow {
    Q_OBJECT
public:
    QLineEdit *monthField() const { return m_month; }
    QLineEdit *yearField() const { return m_year; }
    QLineEdit *yearsField() const { return m_years; }

protected:
    struct Fields {
        QString monthPrompt;         // "Start Month .:" or "From Month .:"
        QString maximumHint;         // e.g. "(Maximum 5 years)"
        quint16 (*limitYears)(quint16) = nullptr; // cuts the years on leaving the field and on OK
        bool currentMonth = false;   // the month field starts at this month
    };
    MonthYearsWindow(ThreadContext &ctx, const QString &procedureName, const QString &title, const Fields &fields,
                     QWidget *parent);
    void applyLimits() override;
    bool fill() override;
    quint16 years() const;

    QLineEdit *m_month = nullptr;
    QLineEdit *m_year = nullptr;
    QLineEdit *m_years = nullptr;

private:
    quint16 (*m_limitYears)(quint16) = nullptr;
};

// PRNMONTHYEARREPORT's window "Month / Year Report".
class MonthYearReportWindow : public MonthYearsWindow {
    Q_OBJECT
public:
    explicit MonthYearReportWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    std::function<void(const QString &firstYear, quint16 years, quint16 point, const QString &startMonth)> printReport;

protected:
    void report() override;
};

// PRNFIVEDAYREPORT's window " 5 Day Report".
class FiveDayReportWindow : public ReportParameterWindow {
    Q_OBJECT
public:
    explicit FiveDayReportWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    ~FiveDayReportWindow() override;
    QLineEdit *fromPeriodField() const { return m_from; }
    QLineEdit *toPeriodField() const { return m_to; }
    QLineEdit *fromDescription() const { return m_fromName; }
    QLineEdit *toDescription() const { return m_toName; }
    QLineEdit *yearField() const { return m_year; }
    QLineEdit *yearsField() const { return m_years; }
    std::function<int()> periodLookup;
    std::function<void(const QString &firstYear, quint16 years, quint16 point, quint16 first, quint16 last)>
        printReport;

    // A period field gets the focus, or is accepted.
    void periodSelected(QLineEdit *field, QLineEdit *description);
    void periodAccepted(QLineEdit *field, QLineEdit *description);

protected:
    // The five-day graph's window has the same fields under its own name, with its own most years.
    FiveDayReportWindow(ThreadContext &ctx, const QString &procedureName, const QString &title,
                        const QString &yearsHint, const QString &okText, QWidget *parent);
    // The number of years cut to the window's most.
    virtual quint16 limitYears(quint16 years) const { return reportlimits::fiveDayYears(years); }
    void applyLimits() override;
    bool fill() override;
    void report() override;
    void fieldSelected(QLineEdit *field) override;
    void closeTables() override;

private:
    Found lookUpPeriod(QLineEdit *field, QLineEdit *description);
    QLineEdit *m_from = nullptr;
    QLineEdit *m_fromName = nullptr;
    QLineEdit *m_to = nullptr;
    QLineEdit *m_toName = nullptr;
    QLineEdit *m_year = nullptr;
    QLineEdit *m_years = nullptr;
};

// The procedures: modal on the caller's context returns nullptr; for the frame, the window.
QWidget *PRNDAYMONTHREPORT(ThreadContext &ctx, bool modal = true);
QWidget *PRNMONTHYEARREPORT(ThreadContext &ctx, bool modal = true);
QWidget *PRNFIVEDAYREPORT(ThreadContext &ctx, bool modal = true);

// Adds "PRNDAYMONTHREPORT", "PRNMONTHYEARREPORT" and "PRNFIVEDAYREPORT" to the frame's table.
void registerReportProcedures(std::map<QString, std::function<QWidget *(ThreadContext &)>> &procedures);
