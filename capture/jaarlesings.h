#pragma once
// The year enquiry window (JAARLESINGS): a place, a point and a year chosen, the year's
// readings shown a row per day with a reading and type column per month, and the month totals.

#include "capture/yearenquiry.h"
#include "controls/controls.h"

#include "datalib/capturewindow.h"
#include <QSize>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class JaarLesingsWindow : public CaptureWindow {
    Q_OBJECT
public:
    explicit JaarLesingsWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    ~JaarLesingsWindow() override;

    // Twelve months side by side: the largest window of the program as it first opens.
    static QSize openingSize() { return {1100, 700}; }

    vsk::ControlList &controls() { return m_controls; }
    QLineEdit *placeField() const { return m_place; }
    QLineEdit *pointField() const { return m_point; }
    QLineEdit *yearField() const { return m_year; }
    QTableWidget *list() const { return m_list; }
    QLineEdit *totalField(int month) const { return m_totals[size_t(month - 1)]; }
    QPushButton *okButton() const { return m_ok; }

    // The fields accepted: a place or point that does not exist is chosen through its lookup.
    void acceptPlace();
    void acceptPoint();
    void acceptYear();
    // Another data set was activated: the same place, point and year from the new set. False
    // (the window closes) when its tables cannot be opened there.
    Q_INVOKABLE bool followDataSet();
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void lookUpPlace();
    // The point field entered: point 0 asks for a point of the place.
    void enterPoint();
    void alignMonths();
    void showDescriptions();
    void showYear();
    // Fills the list for the year typed; false when the readings could not be read.
    bool fillYear();

    std::unique_ptr<YearEnquiry> m_enquiry;
    vsk::ControlList m_controls;
    QLineEdit *m_place = nullptr;
    QLineEdit *m_placeName = nullptr;
    QLineEdit *m_point = nullptr;
    QLineEdit *m_pointName = nullptr;
    QLineEdit *m_year = nullptr;
    QTableWidget *m_list = nullptr;
    std::array<QLineEdit *, 12> m_totals{};
    std::array<QLabel *, 12> m_headings{};
    QWidget *m_monthRow = nullptr;
    QWidget *m_totalRow = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_lookingUp = false;
};

QWidget *JAARLESINGS(ThreadContext &ctx, bool modal = true);
