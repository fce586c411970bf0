/*
 * A language-picker dialog that lists the languages PROTAALCLASS reports. Moving the highlight
 * retitles the window, list header, tab and buttons with that language's captions. Choose makes
 * the highlighted language current and accepts; Klaar rejects without changing anything.
 */
#include "datalib/kiestaal.h"

#include "classlib/helpfile.h"

#include "datalib/protaalclass.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

KiesTaalDialog::KiesTaalDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Kies Taal"));
    auto *layout = new QVBoxLayout(this);
    m_sheet = new QTabWidget(this);
    auto *page = new QWidget(m_sheet);
    auto *pageLayout = new QVBoxLayout(page);
    m_list = new QTreeWidget(page);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("Taal")});
    pageLayout->addWidget(m_list);
    m_sheet->addTab(page, QStringLiteral("Taal"));
    layout->addWidget(m_sheet, 1);
    auto *buttons = new QHBoxLayout;
    m_kies = new QPushButton(QStringLiteral("&Kies"), this);
    m_klaar = new QPushButton(QStringLiteral("Klaar"), this);
    m_help = new QPushButton(QStringLiteral("Help"), this);
    m_kies->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(m_kies);
    buttons->addWidget(m_klaar);
    buttons->addWidget(m_help);
    layout->addLayout(buttons);

    // Each widget is registered under a name before translateWindow runs, so the window's
    // translated texts can find it.
    m_controls.setWindow(this);
    m_controls.add(m_list, QStringLiteral("?TaalList"));
    m_controls.add(m_sheet, QStringLiteral("?Sheet1"));
    m_controls.addTab(m_sheet, 0, QStringLiteral("?Tab1"));
    m_controls.add(m_kies, QStringLiteral("?KiesButton"));
    m_controls.add(m_klaar, QStringLiteral("?KlaarButton"));
    m_controls.add(m_help, QStringLiteral("?HelpButton"));
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("PROTAALCLASS.KIESTAAL"),
                    QStringLiteral("KiesTaalWindow"));

    // m_languages keeps the same order as the list rows, so a row index indexes it directly in
    // showCaptions and choose.
    m_languages = PROTAALCLASS::languages();
    for (const Pro100Record &r : m_languages)
        new QTreeWidgetItem(m_list, QStringList{r.TAALBESKRYF.str()});

    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { showCaptions(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QTreeWidget::itemActivated, this, [this] { choose(); });
    connect(m_kies, &QPushButton::clicked, this, &KiesTaalDialog::choose);
    connect(m_klaar, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { vsk::showHelpTopic(this, QStringLiteral("language")); });

    // The row whose position is the current language's number; the first without one.
    const int current = PROTAALCLASS::GETTAALNO();
    // Example: language number 3 with five languages highlights row 2. A number of 0 or one above
    // the count highlights row 0.
    highlight(current >= 1 && current <= int(m_languages.size()) ? current - 1 : 0);
}

void KiesTaalDialog::highlight(int row)
{
    if (row < 0 || row >= m_list->topLevelItemCount())
        return;
    m_list->setCurrentItem(m_list->topLevelItem(row));
    showCaptions(row);
}

void KiesTaalDialog::showCaptions(int row)
{
    if (row < 0 || row >= int(m_languages.size()))
        return;
    const Pro100Record &r = m_languages[size_t(row)];
    // An empty caption leaves the current text alone, so a language without captions keeps those
    // of the last language shown.
    auto take = [](const QString &caption, const std::function<void(const QString &)> &set) {
        if (!caption.isEmpty())
            set(caption);
    };
    take(r.KIESTAALBYSKRIF.str(), [this](const QString &s) { setWindowTitle(s); });
    take(r.TAALBYSKRIF.str(), [this](const QString &s) {
        m_list->headerItem()->setText(0, s);
        m_sheet->setTabText(0, s);
    });
    take(r.KIESBYSKRIF.str(), [this](const QString &s) { m_kies->setText(s); });
    take(r.KLAARBYSKRIF.str(), [this](const QString &s) { m_klaar->setText(s); });
    take(r.HELPBYSKRIF.str(), [this](const QString &s) { m_help->setText(s); });
}

void KiesTaalDialog::choose()
{
    // With no valid current row the language stays as it is, but the dialog still accepts.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row >= 0 && row < int(m_languages.size()))
        PROTAALCLASS::STELTAAL(m_languages[size_t(row)].TAALNO);
    accept();
}
