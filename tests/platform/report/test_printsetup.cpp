// File / Print Setup: the printer dialog confirms with OK and prints nothing; what is chosen in
// it is the printer that printing then uses, and Cancel leaves the printer as it was.
#include "report/printerpagewriter.h"
#include "report/printsetup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace vsk;

namespace {

PageList pages(int count)
{
    PageList out;
    out.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        out[size_t(i)].items.push_back(PageItem::makeText(500, 500, 3000, 200, QStringLiteral("Page %1").arg(i + 1)));
    return out;
}

// Runs `act` on the set-up dialog once it is shown.
void whenShown(const std::function<void(PrintSetupDialog &)> &act)
{
    QTimer::singleShot(0, [act] {
        auto *dialog = dynamic_cast<PrintSetupDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

QStringList buttonTexts(QDialog &dialog)
{
    QStringList texts;
    for (QDialogButtonBox *box : dialog.findChildren<QDialogButtonBox *>())
        for (QAbstractButton *b : box->buttons())
            texts << b->text();
    return texts;
}

TEST(PrintSetup, ConfirmsWithOkAndTheChoiceIsWhatPrintingUses)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chosen.pdf"));
    QStringList texts;
    whenShown([&](PrintSetupDialog &dialog) {
        texts = buttonTexts(dialog);
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
        auto *copies = dialog.findChild<QSpinBox *>(QStringLiteral("copies"));
        ASSERT_TRUE(name && copies);
        name->setText(file);
        copies->setValue(2);
        QDialogButtonBox *box = dialog.findChild<QDialogButtonBox *>();
        ASSERT_TRUE(box);
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    ASSERT_TRUE(printSetup(nullptr));
    EXPECT_TRUE(texts.contains(QStringLiteral("OK"))) << texts.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(texts.filter(QStringLiteral("Print")).size()) << texts.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(QFile::exists(file)) << "setting up prints nothing";

    // The program's printer carries the choice, and printing on it writes there.
    QPrinter &printer = processPrinter();
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName(), file);
    EXPECT_EQ(printer.copyCount(), 2);
    QString error;
    ASSERT_TRUE(printPages(printer, pages(3), {}, &error)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(file));

    // Cancel keeps what was chosen before.
    whenShown([&](PrintSetupDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("filename"))->setText(dir.filePath(QStringLiteral("other.pdf")));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(printSetup(nullptr));
    EXPECT_EQ(printer.outputFileName(), file);
}

} // namespace
