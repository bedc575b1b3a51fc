// Taking what the grid shows elsewhere: Ctrl+C on a cell, whatever the layout, and in the
// in-place editor; the context menu, how it opens and when its items are disabled; the current
// record and the shown records on the clipboard as text and as an HTML table, for a filtered
// table with a hidden and a moved column; the save's refusal of the open classifier, its
// question before a workbook larger than a sheet, and its failures and a failed allocation of
// the copy in the error box.
#include "data/dt1.h"
#include "tests/support/errorboxes.h"
#include "tests/support/testdir.h"
#include "ui/faultpoint.h"
#include "ui/main/gridcolumns.h"
#include "ui/main/gridheader.h"
#include "ui/main/gridmodel.h"
#include "ui/main/rxdbgrid.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Names that need escaping, quoting and neutralising; a missing name. CONTR 5 is shown by the
// filter below: every record but 010200.
const char *const services =
    "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
    "INSERT INTO OKUN VALUES ('010100', 'Ремонт <b>обуви</b> & \"набоек\"', '5'),"
    "('010200', 'Пошив; одежды', '3'), ('020100', '=СУММ(1)' || char(9) || 'табуляция', '5'),"
    "('030100', 'Прокат', '5'), ('040100', NULL, '5');";

struct MenuItem
{
    QString name; // the object's
    QString accessibleName;
    bool enabled;
    QKeySequence shortcut; // shown beside the text
};

class GridExportTest : public testing::Test
{
protected:
    void open(const char *sql = services)
    {
        m_dir.makeDatabase(sql);
        m_data.openSequence();
        m_grid.setDataSource(&m_data.DatasourceCODEVDT);
        m_grid.setGeometry(100, 100, 784, 404);
        m_grid.setDialogRunner([this](QDialog &dialog) {
            m_dialogs << dialog.windowTitle();
            return m_runDialog ? m_runDialog(dialog) : int(QDialog::Rejected);
        });
        m_grid.setMenuRunner([this](QMenu &menu, const QPoint &at) {
            ++m_menus;
            m_menuAt = at;
            m_menuCell = {table().recNo(), m_grid.currentIndex().column()};
            m_items.clear();
            QAccessibleInterface *menuFace = QAccessible::queryAccessibleInterface(&menu);
            for (QAction *action : menu.actions()) {
                if (action->isSeparator())
                    continue;
                QString accessible;
                for (int child = 0; menuFace && child < menuFace->childCount(); ++child)
                    if (QAccessibleInterface *face = menuFace->child(child); face && face->text(QAccessible::Name) == action->text())
                        accessible = face->text(QAccessible::Name);
                m_items.push_back({action->objectName(), accessible, action->isEnabled(), action->shortcut()});
            }
            if (!m_pick.isEmpty())
                if (QAction *action = menu.findChild<QAction *>(m_pick))
                    action->trigger();
        });
        m_grid.show();
        m_grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_grid));
        m_grid.setFocus();
    }

    ZTable &table() { return m_data.ZTableCODEVDT; }
    GridModel &model() { return *m_grid.gridModel(); }
    GridHeader &titles() { return *m_grid.titleHeader(); }

    void press(int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&m_grid, &event);
    }

    // A right click on a cell, as the system delivers it: the press, then the menu's event.
    void rightClick(int row, int column)
    {
        const QPoint at = m_grid.visualRect(model().index(row, column)).center();
        QTest::mousePress(m_grid.viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(m_grid.viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(m_grid.viewport(), &event);
    }

    // Opens the menu on a cell and chooses an item; returns what the clipboard then holds.
    const QMimeData *choose(const char *item, int row, int column)
    {
        QApplication::clipboard()->setText(QStringLiteral("before"));
        m_pick = QLatin1String(item);
        rightClick(row, column);
        m_pick.clear();
        return QApplication::clipboard()->mimeData();
    }

    // The shown records filtered to CONTR 5, the control number's column hidden and the name's
    // column moved in front of the code's.
    void filterHideAndMove()
    {
        press(Qt::Key_Q, Qt::ControlModifier); // the quick-filter line, which switches filtering on
        m_grid.setQuickFilterChoice(GridColumnContr, "5");
        m_grid.setColumnVisible(GridColumnContr, false);
        titles().moveSection(titles().visualIndex(GridColumnName), 0);
        ASSERT_EQ(table().recordCount(), 4);
    }

    TestDir m_dir;
    TData1 m_data;
    TRxDBGrid m_grid;
    QStringList m_dialogs;
    std::function<int(QDialog &)> m_runDialog;
    int m_menus = 0;
    QPoint m_menuAt;
    std::pair<int, int> m_menuCell; // the current record and column while the menu was up
    std::vector<MenuItem> m_items;
    QString m_pick;
};

std::set<std::string> filesIn(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

QString tableOf(const QString &html)
{
    const qsizetype start = html.indexOf(QLatin1String("<table>"));
    const qsizetype end = html.indexOf(QLatin1String("</table>"));
    return start < 0 || end < start ? QString() : html.mid(start, end + 8 - start);
}

TEST_F(GridExportTest, CtrlCCopiesTheCurrentCellOfEachColumnOnEitherLayout)
{
    open();
    struct Case
    {
        int row;
        int column;
        int key;
        const char *text;
    };
    const Case cases[] = {
        {0, GridColumnCode, Qt::Key_C, "010100"},
        {1, GridColumnContr, Qt::Key_C, "3"},
        {1, GridColumnName, Qt::Key_C, "Пошив; одежды"},
        {0, GridColumnName, 0x0421 /* С, the same key on the Russian layout */, "Ремонт <b>обуви</b> & \"набоек\""},
        {3, GridColumnCode, 0x0421, "030100"},
        {4, GridColumnName, Qt::Key_C, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        m_grid.setCurrentIndex(model().index(c.row, c.column));
        ASSERT_EQ(table().recNo(), c.row);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        press(c.key, Qt::ControlModifier, c.key == Qt::Key_C ? QStringLiteral("\x03") : QString());
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.text);
    }
    // Other keys and modifiers with C copy nothing.
    m_grid.setCurrentIndex(model().index(0, GridColumnCode));
    const std::pair<int, Qt::KeyboardModifiers> others[] = {
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_C, Qt::AltModifier | Qt::ControlModifier},
        {0x0411 /* Б */, Qt::ControlModifier}, {Qt::Key_X, Qt::ControlModifier}};
    for (const auto &[key, modifiers] : others) {
        QApplication::clipboard()->setText(QStringLiteral("before"));
        press(key, modifiers);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before")) << key;
    }
}

TEST_F(GridExportTest, CtrlCInTheEditorCopiesItsSelection)
{
    open();
    m_grid.setCurrentIndex(model().index(1, GridColumnName));
    press(Qt::Key_F2, Qt::NoModifier);
    QLineEdit *edit = nullptr;
    for (QLineEdit *candidate : m_grid.findChildren<QLineEdit *>(QStringLiteral("GridEditor")))
        if (candidate->isVisible())
            edit = candidate;
    ASSERT_NE(edit, nullptr);
    edit->setSelection(0, 5);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Пошив"));
}

TEST_F(GridExportTest, TheMenuOpensOnTheClickedCellAndFromTheKeyboard)
{
    open();
    m_grid.setCurrentIndex(model().index(0, GridColumnCode));
    rightClick(3, GridColumnName);
    EXPECT_EQ(m_menus, 1);
    EXPECT_EQ(table().recNo(), 3) << "the clicked cell is current first";
    EXPECT_EQ(m_grid.currentIndex().column(), GridColumnName);
    EXPECT_EQ(m_menuAt, m_grid.viewport()->mapToGlobal(m_grid.visualRect(model().index(3, GridColumnName)).center()));
    EXPECT_EQ(m_menuCell, std::make_pair(3, int(GridColumnName)));
    {
        // The menu's event on its own, with no press before it (a system may deliver it so), makes
        // its cell current before the menu is up too.
        const QPoint at = m_grid.visualRect(model().index(2, GridColumnContr)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(m_grid.viewport(), &event);
        EXPECT_EQ(m_menus, 2);
        EXPECT_EQ(m_menuCell, std::make_pair(2, int(GridColumnContr)));
        EXPECT_EQ(m_menuAt, m_grid.viewport()->mapToGlobal(at));
    }

    const QStringList names{"CopyCell", "CopyRecord", "CopyShownRecords", "SaveShownRecords"};
    const QStringList texts{"Копировать", "Копировать запись", "Копировать показанные записи",
                            "Сохранить показанные записи…"};
    ASSERT_EQ(m_items.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_items[i].name, names[i]);
        EXPECT_EQ(m_items[i].accessibleName, texts[i]);
        EXPECT_TRUE(m_items[i].enabled);
        EXPECT_EQ(m_items[i].shortcut, i == 0 ? QKeySequence(Qt::CTRL | Qt::Key_C) : QKeySequence()) << i;
    }

    m_grid.setCurrentIndex(model().index(1, GridColumnCode));
    const QPoint cell = m_grid.viewport()->mapToGlobal(m_grid.visualRect(model().index(1, GridColumnCode)).center());
    press(Qt::Key_Menu, Qt::NoModifier);
    EXPECT_EQ(m_menus, 3);
    EXPECT_EQ(m_menuAt, cell);
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(m_menus, 4);
    EXPECT_EQ(m_menuAt, cell);
    // The menu's event of a keyboard, as a system may send it, wherever its point: at the current cell.
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(1, 1), m_grid.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&m_grid, &keyboard);
    EXPECT_EQ(m_menus, 5);
    EXPECT_EQ(m_menuAt, cell);
    press(Qt::Key_F10, Qt::NoModifier);
    press(Qt::Key_Menu, Qt::ControlModifier);
    EXPECT_EQ(m_menus, 5) << "F10 alone and Ctrl with the menu key are not the menu's";
    EXPECT_EQ(table().recNo(), 1);
}

TEST_F(GridExportTest, EveryItemIsDisabledWhileTheTableIsClosedOrEveryColumnHidden)
{
    open();
    const auto allDisabled = [this] {
        m_items.clear();
        press(Qt::Key_Menu, Qt::NoModifier);
        EXPECT_EQ(m_items.size(), 4u);
        for (const MenuItem &item : m_items)
            EXPECT_FALSE(item.enabled) << item.name.toStdString();
    };
    for (int column = 0; column < GridColumnCount; ++column)
        m_grid.setColumnVisible(column, false);
    {
        SCOPED_TRACE("every column hidden");
        allDisabled();
    }
    m_grid.setColumnVisible(GridColumnContr, true);
    press(Qt::Key_Menu, Qt::NoModifier);
    for (const MenuItem &item : m_items)
        EXPECT_TRUE(item.enabled) << "one column shown: " << item.name.toStdString();

    table().close();
    {
        SCOPED_TRACE("the table closed");
        allDisabled();
    }
    QApplication::clipboard()->setText(QStringLiteral("before"));
    press(Qt::Key_C, Qt::ControlModifier);
    m_grid.copyCurrentRecord();
    m_grid.copyShownRecords();
    m_grid.saveShownRecords();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(m_dialogs.isEmpty());
}

TEST_F(GridExportTest, MenuItemsCopyTheCellTheRecordAndTheShownRecordsAsTextAndHtml)
{
    open();
    filterHideAndMove();
    // Record 0 is 010100, record 1 is 020100 (010200 is filtered out), record 3 has no name.
    struct Case
    {
        const char *item;
        int row;
        int column;
        const char *text;
        const char *html; // the table; none for the cell
    };
    const Case cases[] = {
        {"CopyCell", 1, GridColumnName, "=СУММ(1)\tтабуляция", nullptr},
        {"CopyCell", 0, GridColumnCode, "010100", nullptr},
        {"CopyRecord", 0, GridColumnCode, "\"Ремонт <b>обуви</b> & \"\"набоек\"\"\"\t010100",
         "<table>\n<tr><td>Ремонт &lt;b&gt;обуви&lt;/b&gt; &amp; &quot;набоек&quot;</td><td>010100</td></tr>\n"
         "</table>"},
        {"CopyRecord", 3, GridColumnName, "\t040100", "<table>\n<tr><td></td><td>040100</td></tr>\n</table>"},
        {"CopyShownRecords", 2, GridColumnCode,
         "Наименование\tКод\n"
         "\"Ремонт <b>обуви</b> & \"\"набоек\"\"\"\t010100\n"
         "\"=СУММ(1)\tтабуляция\"\t020100\n"
         "Прокат\t030100\n"
         "\t040100",
         "<table>\n<tr><th>Наименование</th><th>Код</th></tr>\n"
         "<tr><td>Ремонт &lt;b&gt;обуви&lt;/b&gt; &amp; &quot;набоек&quot;</td><td>010100</td></tr>\n"
         "<tr><td>=СУММ(1)\tтабуляция</td><td>020100</td></tr>\n"
         "<tr><td>Прокат</td><td>030100</td></tr>\n"
         "<tr><td></td><td>040100</td></tr>\n</table>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.text);
        const QMimeData *data = choose(c.item, c.row, c.column);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text().toStdString(), c.text);
        if (c.html) {
            ASSERT_TRUE(data->hasHtml());
            EXPECT_EQ(tableOf(data->html()).toStdString(), c.html);
        } else {
            EXPECT_FALSE(data->hasHtml());
        }
        EXPECT_EQ(table().recNo(), c.row);
    }
}

TEST_F(GridExportTest, SavingOverTheOpenClassifierIsRefusedAndWritesNothing)
{
    open();
    const std::string before = TestDir::readFile("BASE/okun.db");
    for (const QString &chosen : {QStringLiteral("BASE/okun.db"), QStringLiteral("BASE/../BASE/./okun.db")}) {
        m_dialogs.clear();
        m_runDialog = [&](QDialog &dialog) {
            if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
                files->selectNameFilter(files->nameFilters().constLast());
                files->selectFile(QDir::current().absoluteFilePath(chosen));
                return int(QDialog::Accepted);
            }
            EXPECT_NE(qobject_cast<QMessageBox *>(&dialog), nullptr);
            return int(QMessageBox::Ok);
        };
        m_grid.saveShownRecords();
        EXPECT_EQ(m_dialogs, QStringList({QStringLiteral("Сохранить показанные записи"),
                                          QStringLiteral("Сохранение записей")}));
    }
    EXPECT_EQ(TestDir::readFile("BASE/okun.db"), before);
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator("BASE"))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files.size(), 2u) << "the engine and the classifier, nothing beside them";
}

// A workbook's sheet holds so many records below its titles (the grid is given a small number
// here): a save of more into a workbook asks first and offers CSV, in the same folder; the shown
// records count, not the table's.
TEST_F(GridExportTest, MoreRecordsThanASheetHoldsAreToldBeforeWritingWithCsvOffered)
{
    open();
    fs::create_directory("out");
    const QString workbook = QDir::current().absoluteFilePath(QStringLiteral("out/records.xlsx"));
    struct Outcome
    {
        QStringList dialogs;
        QString question;
        QString offeredFilter; // by the second file dialog, whose file is taken as offered
        QString offeredFile;
    };
    const auto save = [&](int limit, int answer) {
        fs::remove_all("out");
        fs::create_directory("out");
        m_grid.setWorkbookRecordLimit(limit);
        Outcome outcome;
        m_dialogs.clear();
        m_runDialog = [&](QDialog &dialog) {
            if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
                if (outcome.dialogs.isEmpty()) {
                    files->selectFile(workbook);
                } else {
                    outcome.offeredFilter = files->selectedNameFilter();
                    outcome.offeredFile = files->selectedFiles().value(0);
                }
                outcome.dialogs << dialog.windowTitle();
                return int(QDialog::Accepted);
            }
            auto *box = qobject_cast<QMessageBox *>(&dialog);
            EXPECT_NE(box, nullptr);
            outcome.question = box ? box->text() : QString();
            outcome.dialogs << dialog.windowTitle();
            return answer;
        };
        m_grid.saveShownRecords();
        EXPECT_EQ(outcome.dialogs, m_dialogs);
        return outcome;
    };
    const QString saving = QStringLiteral("Сохранить показанные записи");
    const QString asking = QStringLiteral("Сохранение записей");
    {
        SCOPED_TRACE("one record more than a sheet holds, no CSV");
        const Outcome outcome = save(4, QMessageBox::No);
        EXPECT_EQ(outcome.dialogs, QStringList({saving, asking}));
        EXPECT_EQ(outcome.question,
                  QStringLiteral("Показано записей: 5, а лист книги вмещает не более 4. Сохранить их в файл CSV?"));
        EXPECT_TRUE(filesIn("out").empty());
    }
    {
        SCOPED_TRACE("one record more than a sheet holds, CSV");
        const Outcome outcome = save(4, QMessageBox::Yes);
        EXPECT_EQ(outcome.dialogs, QStringList({saving, asking, saving}));
        EXPECT_EQ(outcome.offeredFilter, QStringLiteral("CSV, разделитель «;» (*.csv)"));
        EXPECT_EQ(outcome.offeredFile, QDir::current().absoluteFilePath(QStringLiteral("out/records.csv")));
        EXPECT_EQ(filesIn("out"), std::set<std::string>{"records.csv"});
        const std::string csv = TestDir::readFile("out/records.csv");
        EXPECT_EQ(csv.rfind("\xEF\xBB\xBF"
                            "Код;Контр. число;Наименование\r\n010100;5;\"Ремонт <b>обуви</b> & \"\"набоек\"\"\"\r\n",
                            0),
                  0u)
            << csv;
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6) << "the titles and five records";
    }
    {
        SCOPED_TRACE("as many records as a sheet holds");
        const Outcome outcome = save(5, QMessageBox::No);
        EXPECT_EQ(outcome.dialogs, QStringList({saving}));
        EXPECT_EQ(filesIn("out"), std::set<std::string>{"records.xlsx"});
        EXPECT_EQ(TestDir::readFile("out/records.xlsx").substr(0, 2), "PK");
    }
    filterHideAndMove();
    {
        SCOPED_TRACE("four records shown of five");
        const Outcome outcome = save(4, QMessageBox::No);
        EXPECT_EQ(outcome.dialogs, QStringList({saving}));
        EXPECT_EQ(filesIn("out"), std::set<std::string>{"records.xlsx"});
    }
}

// A save that fails goes to the application's error box from the menu's entry, with the file's
// path and the system's words; the scratch file is gone and the grid goes on.
TEST_F(GridExportTest, ASaveThatFailsIsToldInTheErrorBoxWithThePathAndTheSystemsWords)
{
    RecordedErrorBoxes boxes;
    open();
    // A folder where the file would go: the records are written, and the rename at the end fails.
    fs::create_directory("taken.csv");
    fs::create_directory("taken.xlsx");
    const struct
    {
        const char *path;
        const char *words;
    } cases[] = {
        {"missing/records.csv", "No such file or directory"},
        {"missing/records.xlsx", "No such file or directory"},
        {"taken.csv", "Is a directory"},
        {"taken.xlsx", "Is a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        boxes.texts.clear();
        const QString path = QDir::current().absoluteFilePath(QLatin1String(c.path));
        m_runDialog = [&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            EXPECT_NE(files, nullptr) << dialog.windowTitle().toStdString();
            if (!files)
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        };
        choose("SaveShownRecords", 1, GridColumnName);
        ASSERT_EQ(boxes.texts.size(), 1u);
        const std::string &text = boxes.texts.front();
        EXPECT_NE(text.find("«" + path.toStdString() + "»"), std::string::npos) << text;
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass is put back";
    }
    EXPECT_EQ(filesIn("."), (std::set<std::string>{"BASE", "taken.csv", "taken.xlsx"}));
    EXPECT_TRUE(filesIn("taken.csv").empty());
    EXPECT_TRUE(filesIn("taken.xlsx").empty());

    m_grid.setCurrentIndex(model().index(3, GridColumnCode));
    press(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("030100"));
}

// A copy too large for memory: the allocation that fails once the text is made is told, and the
// clipboard keeps what it held, neither the text nor the HTML put on it.
TEST_F(GridExportTest, AnAllocationThatFailsWhileCopyingTheShownRecordsIsToldAndLeavesTheClipboard)
{
    RecordedErrorBoxes boxes;
    open();
    faultpoint::arm("copy records", faultpoint::Fault::OutOfMemory);
    const QMimeData *data = choose("CopyShownRecords", 2, GridColumnCode);
    faultpoint::arm({});
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts.front().rfind("Не хватает памяти, чтобы скопировать 5 записей; сохраните их в файл.", 0), 0u)
        << boxes.texts.front();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("before"));
    EXPECT_FALSE(data->hasHtml());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass is put back";

    data = choose("CopyShownRecords", 2, GridColumnCode);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text().count(u'\n'), 5);
    EXPECT_TRUE(data->hasHtml());
    EXPECT_EQ(boxes.texts.size(), 1u);
}

} // namespace
