// The import window writing: a file with problems only by the explicit choice, an existing
// classifier replaced only when the user says so, a writing stopped with «Отмена» that leaves
// the old classifier as it was, the folder and engine a new classifier gets, failures told in
// the window, the installed demo never written, and the viewer started on the result.
#include "import/classifierimport.h"
#include "tests/support/generator.h"
#include "tests/support/importrun.h"
#include "tests/support/importwindowfixture.h"
#include "tests/support/shownlabel.h"
#include "ui/import/writepolicy.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>

#include <filesystem>
#include <fstream>

using namespace importwindow;
namespace fs = std::filesystem;

namespace {

// Drives the import window through its widgets: a test writes a text file into its folder, lets
// the window read it, presses «Загрузить» and then checks the message, the files on disk and the
// buttons. Reading and writing go on in the background, so the disk is looked at only after a wait
// for the window to be idle. Tests on the fixture's own window find the replace question in
// questions and set the reply through answer; those that need another target or the real message
// box build a window of their own. The last test needs no window and calls writeRefusal directly.
class ImportWindowWriting : public Fixture
{
protected:
    [[nodiscard]] std::vector<fixtures::Entry> written() const { return importrun::viewerRows(); }

    // Puts the fields in the order of fixtures::Entry, which is code, contr, name and not the
    // column order of the table, so that the expected rows compare directly with written().
    static std::vector<fixtures::Entry> entriesOf(const std::vector<Row> &rows)
    {
        std::vector<fixtures::Entry> entries;
        for (const Row &row : rows)
            entries.push_back({row.code, row.contr, row.name});
        return entries;
    }

    // An older classifier in the place the window writes to; returns its bytes.
    std::string makeOldClassifier()
    {
        // The bytes are read after the table is complete. Comparing bytes and not rows also
        // catches a rewrite that happens to leave the same content.
        m_dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                           "INSERT INTO OKUN VALUES ('010000', 'Прежний справочник', '2');");
        return TestDir::readFile("BASE/okun.db");
    }
};

// Starts with no classifier in BASE, which two checks depend on: the refused attempts must leave
// no file there, and the accepted one must not ask about replacing.
TEST_F(ImportWindowWriting, AFileWithProblemsIsWrittenOnlyByTheExplicitChoice)
{
    openAndWait("okun.txt", twoProblemText);
    // The problems are what makes the plain button refuse; with a clean reading the next click
    // would write the file.
    ASSERT_EQ(m_window->reading()->problems.size(), 2u);

    // «Загрузить», clicked or as the default button under Enter, refuses and says what to do.
    click("ButtonWrite");
    EXPECT_TRUE(message().contains(QStringLiteral("«Загрузить с ошибками»"))) << message().toStdString();
    auto *grid = child<QTableView>("GridPreview");
    // Enter goes to the grid, where the user looks through the rows. If the button that accepts
    // problems were the default one, this key would write the file and the check below would find
    // it.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    // Gives a writing started by mistake the time to finish, so that the missing file proves a
    // refusal and not a slow start.
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(fs::exists("BASE/okun.db"));
    EXPECT_FALSE(child<QPushButton>("ButtonOpenViewer")->isEnabled());

    click("ButtonWriteWithProblems");
    // The click returns while the writing still runs, so the result can be read only after the
    // wait that follows.
    EXPECT_TRUE(m_window->busy());
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(questions.empty()) << "nothing was there to replace";
    EXPECT_EQ(written(), entriesOf(twoProblemRows));
    // Compared as an exact set: any further name in it, such as a working file left behind, fails
    // the test.
    EXPECT_EQ(importrun::databaseFolder(), std::set<std::string>{"okun.db"});
    EXPECT_TRUE(message().contains(QStringLiteral("записан"))) << message().toStdString();

    // The viewer starts in the folder that holds BASE/.
    ASSERT_TRUE(child<QPushButton>("ButtonOpenViewer")->isEnabled());
    click("ButtonOpenViewer");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, m_window->places().viewer);
    EXPECT_TRUE(started[0].first.endsWith(QStringLiteral("/okun"))) << started[0].first.toStdString();
    EXPECT_EQ(fs::path(started[0].second.toStdString()), m_dir.path());
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(ImportWindowWriting, AnExistingClassifierIsReplacedOnlyWhenTheUserSaysSo)
{
    const std::string old = makeOldClassifier();
    openAndWait("okun.txt", cleanText());
    ASSERT_TRUE(m_window->reading()->problems.empty());

    // The same reading is refused first and accepted afterwards, which also shows that a "no"
    // leaves the window ready to write again.
    answer = false;
    click("ButtonWrite");
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains(database())) << questions[0].toStdString();
    EXPECT_TRUE(TestDir::readFile("BASE/okun.db") == old) << "the old classifier has changed";
    EXPECT_FALSE(child<QPushButton>("ButtonOpenViewer")->isEnabled());

    answer = true;
    click("ButtonWrite");
    ASSERT_TRUE(waitIdle());
    // The count goes from 1 to 2 because the second click asks anew; the earlier answer is not
    // remembered.
    EXPECT_EQ(questions.size(), 2u);
    const std::vector<fixtures::Entry> rows = written();
    // Fatal on a mismatch, because rows[3] below would read past the end of a shorter result.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3], (fixtures::Entry{"019301", "3", "Стрижка волос простая"}));
    EXPECT_EQ(importrun::databaseFolder(), std::set<std::string>{"okun.db"});
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(ImportWindowWriting, TheReplaceQuestionShowsMarkupInAFilesNameAsText)
{
    const std::string old = makeOldClassifier();
    // Each part of the name would look different if it were taken as rich text: the image tag and
    // <b> would vanish from the text, and the two spaces would shrink to one.
    const std::string name = "<img src=pic.png>  <b>Обновить справочник.txt";
    writeFile(name, cleanText());
    writeFile("pic.png", "an image");
    // No setQuestion here, unlike the other windows built in these tests, so the real QMessageBox
    // comes up.
    ImportWindow window(importPlacesFor(database(), QCoreApplication::applicationDirPath()));
    window.openFile(QString::fromStdString(name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy() && !window.working(); }, 60000));
    ASSERT_NE(window.reading(), nullptr);

    bool asked = false;
    // Queued before the click, because the box is modal and the click does not return until it is
    // closed. The timer fires inside the box's own event loop and answers from there.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = true;
        EXPECT_TRUE(box->text().contains(QString::fromStdString(name))) << box->text().toStdString();
        // The object name that Qt itself gives to the label with the box's text.
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // What the label displays must equal the raw text, character for character; any
        // interpreted markup would make the two differ.
        EXPECT_EQ(shownText(*label).toStdString(), box->text().toStdString());
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QStringLiteral("Не заменять"))
                button->click();
        }
    });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("ButtonWrite")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy() && !window.working(); }, 60000));
    // Without this flag a box that never came up would pass unnoticed, since the old file would be
    // unchanged then too.
    EXPECT_TRUE(asked);
    EXPECT_TRUE(TestDir::readFile("BASE/okun.db") == old) << "the old classifier has changed";
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(ImportWindowWriting, CancelDuringALargeWriteLeavesTheOldClassifierByteForByte)
{
    const std::string old = makeOldClassifier();
    {
        // 300,000 rows keep the writing busy long enough for «Отмена» to be pressed in the middle.
        // The inner scope closes the stream, so the whole text is on disk before the window opens
        // it.
        std::ofstream out("large.txt", std::ios::binary);
        (void)writePublishedText(out, 300'000, 11);
    }
    m_window->openFile(QStringLiteral("large.txt"));
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(m_window->reading(), nullptr);
    ASSERT_TRUE(m_window->reading()->problems.empty());

    click("ButtonWrite");
    ASSERT_EQ(questions.size(), 1u);
    auto *bar = child<QProgressBar>("ProgressBar");
    // Progress above zero shows that rows are already being written. The second condition ends the
    // wait early if the writing is over, and the assertion after it then tells that case apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0 || !m_window->busy(); }, 60000));
    ASSERT_TRUE(m_window->busy()) << "the writing ended before Отмена could be pressed";

    click("ButtonCancel");
    // At once: the reading is still shown, to be written again.
    EXPECT_FALSE(m_window->busy());
    EXPECT_EQ(child<QTableView>("GridPreview")->model()->rowCount(), 300'000);
    EXPECT_TRUE(child<QPushButton>("ButtonWrite")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("ButtonOpenViewer")->isEnabled());
    EXPECT_TRUE(message().contains(QStringLiteral("остался как был"))) << message().toStdString();

    // busy() is already false, but the cancelled work may still be winding down in the background.
    // The folder is checked only when that has ended, or a file still being removed could be seen.
    ASSERT_TRUE(waitIdle());
    // Compared whole, without printing megabytes when they differ.
    EXPECT_TRUE(TestDir::readFile("BASE/okun.db") == old) << "the old classifier has changed";
    EXPECT_EQ(importrun::databaseFolder(), std::set<std::string>{"okun.db"});
    EXPECT_TRUE(m_boxes.texts.empty());
}

struct PlaceCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    // Where the window writes, relative to the test's folder, and what it links a new folder's engine to.
    std::string database;
    // False leaves the target empty, as when there is no engine to link to.
    bool engineTarget;
    bool writes;
    QString said; // a part of the window's message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlaceCase; without it a failure would print the raw bytes of the case.
void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds only the parameter interface, since the fixture already brings testing::Test; TestWithParam
// would bring in a second one.
class ImportWindowPlaces : public ImportWindowWriting, public testing::WithParamInterface<PlaceCase>
{
};

TEST_P(ImportWindowPlaces, ANewFolderGetsTheEngineLinkAndAFailureIsToldInTheWindow)
{
    const PlaceCase &c = GetParam();
    // Made in every case, though only TargetIsAFolder points at it.
    fs::create_directories("taken/BASE/okun.db"); // a folder where the classifier would go
    ImportPlaces places = importPlacesFor(QString::fromStdString((m_dir.path() / c.database).string()),
                                          QCoreApplication::applicationDirPath());
    // Replaces whatever importPlacesFor chose, so the link checked below has a known target.
    places.engineTarget = c.engineTarget ? QStringLiteral(OKUN_TEST_ENGINE) : QString();
    ImportWindow window(places);
    // Agrees to any replacement, so a writing that does not happen was stopped by the place and
    // not by the answer.
    window.setQuestion([](const QString &, const QString &) { return true; });
    writeFile("okun.txt", cleanText());
    window.openFile(QStringLiteral("okun.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy() && !window.working(); }, 60000));
    ASSERT_NE(window.reading(), nullptr);

    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("ButtonWrite")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy() && !window.working(); }, 60000));
    const QString said = window.findChild<QLabel *>(QStringLiteral("LabelMessage"))->text();
    EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
    const fs::path database = m_dir.path() / c.database;
    const fs::path engine = engineBeside(database.string());
    if (c.writes) {
        EXPECT_TRUE(fs::is_regular_file(database));
        // is_symlink looks at the link itself, so a copied engine fails here; read_symlink returns
        // the target as stored, so a relative link would fail the next line.
        EXPECT_TRUE(fs::is_symlink(engine));
        EXPECT_EQ(fs::read_symlink(engine), fs::path(OKUN_TEST_ENGINE));
    } else {
        // Not exists(): in TargetIsAFolder something does stand at this path, the folder made
        // above.
        EXPECT_FALSE(fs::is_regular_file(database));
        EXPECT_TRUE(window.findChild<QPushButton *>(QStringLiteral("ButtonWrite"))->isEnabled());
    }
    EXPECT_TRUE(m_boxes.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ImportWindowPlaces,
    testing::Values(PlaceCase{"NewFolder", "new/BASE/okun.db", true, true, QStringLiteral("записан")},
                    PlaceCase{"NoEngine", "bare/BASE/okun.db", false, false, QStringLiteral("SQLite")},
                    PlaceCase{"TargetIsAFolder", "taken/BASE/okun.db", true, false, QStringLiteral("папка")}),
    [](const testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

TEST_F(ImportWindowWriting, TheInstalledDemoIsNeverWritten)
{
    fs::create_directories("share/okun/BASE");
    // Not a real database, which does not matter: the window must refuse without touching it, and
    // only the bytes are compared.
    writeFile("share/okun/BASE/okun.db", "the demo");
    ImportPlaces places = importPlacesFor(QString::fromStdString((m_dir.path() / "share/okun/BASE/okun.db").string()),
                                          QCoreApplication::applicationDirPath());
    places.installedFolder = QString::fromStdString((m_dir.path() / "share/okun").string());
    // Reached by another way, through a link, it is still the demo.
    fs::create_directory_symlink(m_dir.path() / "share/okun/BASE", "demo-link");
    // The demo itself, the same file through a link, and a folder inside the demo that does not
    // exist yet and so cannot be resolved as a whole path.
    for (const fs::path &target : {m_dir.path() / "share/okun/BASE/okun.db", m_dir.path() / "demo-link/okun.db",
                                   m_dir.path() / "share/okun/BASE/new/okun.db"}) {
        SCOPED_TRACE(target.string());
        places.database = QString::fromStdString(target.string());
        ImportWindow window(places);
        bool asked = false;
        // Notes the question and answers yes, so a window that asked instead of refusing would go
        // on to write, and the checks below would show it.
        window.setQuestion([&](const QString &, const QString &) { return asked = true; });
        writeFile("okun.txt", cleanText());
        window.openFile(QStringLiteral("okun.txt"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy() && !window.working(); }, 60000));
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("ButtonWrite")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy() && !window.working(); }, 60000));
        EXPECT_FALSE(asked);
        EXPECT_TRUE(window.findChild<QLabel *>(QStringLiteral("LabelMessage"))->text().contains(QStringLiteral("демонстрационный")));
        EXPECT_EQ(TestDir::readFile("share/okun/BASE/okun.db"), "the demo");
        // The refusal has to come before any folder is made for the new classifier.
        EXPECT_FALSE(fs::exists("share/okun/BASE/new"));
    }
    EXPECT_TRUE(m_boxes.texts.empty());
}

// The checks before a writing, in the window's order: problems not accepted first, then a place
// to write, then the installed demo.
TEST_F(ImportWindowWriting, WhatKeepsAReadingFromBeingWrittenIsToldInOrder)
{
    // Only the demo's folder is made; the decision needs no database file in it.
    fs::create_directories("share/okun/BASE");
    const QString demo = QString::fromStdString((m_dir.path() / "share/okun").string());
    const QString inDemo = demo + QStringLiteral("/BASE/okun.db");
    const QString elsewhere = QString::fromStdString((m_dir.path() / "BASE/okun.db").string());
    const struct
    {
        QString database;
        std::size_t problems;
        bool accepted;
        WriteRefusal refusal;
    } cases[] = {
        {elsewhere, 0, false, WriteRefusal::None},         {elsewhere, 2, true, WriteRefusal::None},
        {elsewhere, 2, false, WriteRefusal::Problems},     {QString(), 2, false, WriteRefusal::Problems},
        {inDemo, 2, false, WriteRefusal::Problems},        {QString(), 0, false, WriteRefusal::NoTarget},
        {QString(), 2, true, WriteRefusal::NoTarget},      {inDemo, 0, false, WriteRefusal::InstalledDemo},
        {inDemo, 2, true, WriteRefusal::InstalledDemo},
    };
    // Two obstacles at once show the order. In the demo with 2 problems not accepted the answer is
    // Problems; the same place with the problems accepted gives InstalledDemo.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.database.toStdString() + ", " + std::to_string(c.problems) + (c.accepted ? " accepted" : ""));
        ImportPlaces places;
        places.database = c.database;
        // Set in every case, also for the target elsewhere, so None there shows that the location
        // is compared and not just that a demo is installed.
        places.installedFolder = demo;
        EXPECT_EQ(writeRefusal(places, c.problems, c.accepted), c.refusal);
    }
}

} // namespace
