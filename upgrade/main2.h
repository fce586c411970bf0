#pragma once
// Main2, VeskConv's frame: an empty window titled with the product's name and the words "File
// Integrity Checker". Before it opens, every table of the data set is opened through the
// file-upgrade kit; when the data set predates version "2" the readings are renumbered in
// steps and the window closes by itself, otherwise it waits for the user.

#include "classlib/errorclass.h"
#include "ini/iniclass.h"
#include "upgrade/datasetupgrade.h"

#include <QMainWindow>

class Main2 : public QMainWindow {
    Q_OBJECT
public:
    Main2(vsk::ERRORCLASS &errors, vsk::INICLASS &settings, QWidget *parent = nullptr);
    ~Main2() override;

    // Reads the settings, opens the tables and shows the window, starting the renumbering when
    // it is due. False when the window did not open (the failure has been reported).
    bool open();

    DataSetUpgrade &work() { return m_work; }
    // 0 when everything succeeded, else 1.
    int exitCode() const { return m_work.failed() ? 1 : 0; }

    static constexpr int kReadingsPerStep = 500;
    // The one line the frame shows when nothing needs renumbering, in language 1 or 2.
    static QString upToDateText(int language);

Q_SIGNALS:
    void renumberingFinished(bool ok);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void renumberNext();
    void end();

    vsk::ERRORCLASS &m_errors;
    vsk::INICLASS &m_settings;
    DataSetUpgrade m_work;
    QString m_previousProcedure;
    bool m_initialised = false;
    bool m_opened = false;
    bool m_renumbering = false;
};
