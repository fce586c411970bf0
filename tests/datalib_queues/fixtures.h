/*
 * Shared pieces for the queue tests: two row types declared through VSK_QUEUE, small file helpers,
 * a helper that fills and adds a person row, a closer for modal windows, and a gtest fixture that
 * gives each test a temporary folder and a message recorder.
 */
#pragma once
// Queues, a table and helpers shared by the queue utility tests.

#include "messages/messages.h"
#include "storage/queue.h"
#include "support/currentfolder.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#define PERSON_FIELDS(F)                            \
    F(NO, int32_t, "No", "@n6", "")                 \
    F(NAME, vsk::Str<20>, "Name", "@s20", "")       \
    F(NOTE, vsk::Str<60>, "Note", "@s60", "")
VSK_QUEUE(PersonRow, "PER", PERSON_FIELDS)

#define LINE_FIELDS(F) F(LINE, vsk::Str<100>, "Line", "@s100", "")
VSK_QUEUE(LineRow, "", LINE_FIELDS)

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A failed open gives the text "<missing>", so a comparison fails visibly instead of matching
    // an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // An open failure writes nothing and reports nothing.
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

inline void addPerson(vsk::Queue<PersonRow> &q, int no, const QString &name, const QString &note)
{
    // Resetting rec first keeps the previous row's fields out of this one.
    q.rec = PersonRow();
    q.rec.NO = no;
    q.rec.NAME = name;
    q.rec.NOTE = note;
    q.add();
}

// Closes every modal window that opens while it lives, telling `seen` about it first.
class ModalCloser {
public:
    explicit ModalCloser(std::function<void(QWidget *)> seen = {}) : m_seen(std::move(seen))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                titles << w->windowTitle();
                if (m_seen)
                    m_seen(w);
                w->close();
            }
        });
        // A zero interval fires on each pass of the event loop, including the nested loop a modal
        // window runs, so each modal window is closed soon after it appears.
        m_timer.start(0);
    }
    QStringList titles;

private:
    std::function<void(QWidget *)> m_seen;
    QTimer m_timer;
};

class TempFolder : public ::testing::Test {
protected:
    // A failed assertion here stops the test before it touches any path.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }

    fixture::CurrentFolder dir;
    vsk::RecordingMessages messages;
};
