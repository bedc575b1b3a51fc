// The main window: layout, appearance, focus and tab order, and the state after it is shown.
#include "app/application.h"
#include "data/dt1.h"
#include "tests/support/programobjects.h"
#include "tests/support/testdir.h"
#include "tests/support/widgettestmain.h"
#include "ui/about/abt.h"
#include "ui/main/dbnavigator.h"
#include "ui/main/mnfrm.h"
#include "ui/main/rxdbgrid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <memory>
#include <ostream>

// Starts the program's windows and data on a small database and checks the main window's geometry,
// texts, focus, opening state and About dialog. start() makes the database, creates the objects,
// shows the form and waits until it is active; TearDown destroys them again. Tests find widgets by
// object name and reach the data and the About window through the globals Data1 and About. The
// PrintTo overloads make failures readable, and the block at the end lays out two screens for the
// centring test.
void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}

// These overloads stand outside the unnamed namespace because GoogleTest finds them by
// argument-dependent lookup, which searches the namespace of the Qt type, here the global one.
void PrintTo(const QPoint &p, std::ostream *os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}

void PrintTo(const QSize &s, std::ostream *os)
{
    *os << s.width() << " x " << s.height();
}

// The quotes make an empty text or a trailing space visible in a failure message.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const char *const DemoSql = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                            "INSERT INTO OKUN VALUES ('010000', 'Услуги по ремонту обуви', '5');"
                            "INSERT INTO OKUN VALUES ('010100', 'Ремонт обуви', '0');"
                            "INSERT INTO OKUN VALUES ('020000', 'Услуги связи', '1');";
// The table exists but has no rows, so this tests an empty classifier and not a missing one.
const char *const EmptySql = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);";

// The windows and the data module as start-up makes them, on a database of the test's own.
class MainWindowTest : public testing::Test
{
protected:
    void start(const char *sql = DemoSql)
    {
        // The database has to be there before the form is shown, because the first showing opens
        // the table.
        m_dir.makeDatabase(sql);
        createProgramObjects(m_form, m_about, m_data);
        m_form->show();
        m_form->activateWindow();
        // Without an active window QApplication::focusWidget() is null, and the focus tests would
        // have nothing to compare.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }

    void TearDown() override
    {
        // GoogleTest calls this before the members are destroyed, so the objects go in the order
        // the helper sets and not in the order of the declarations below.
        destroyProgramObjects(m_form, m_about, m_data);
    }

    template <typename T>
    T *child(const char *name) const
    {
        T *widget = m_form->findChild<T *>(QString::fromLatin1(name));
        // Reports the name that was not found; a null pointer alone would not tell which widget is
        // missing.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QLineEdit *edit() const { return child<QLineEdit>("EditFind"); }
    TRxDBGrid *grid() const { return child<TRxDBGrid>("RxDBGridCode"); }
    TDBNavigator *navigator() const { return child<TDBNavigator>("DBNavigator1"); }

    // Declared first and so destroyed last: the folder with the database outlives the objects that
    // use it.
    TestDir m_dir;
    std::unique_ptr<TData1> m_data;
    std::unique_ptr<TFormMain> m_form;
    std::unique_ptr<TAbout> m_about;
};

struct Place
{
    // Also the widget's object name, by which the test finds it.
    const char *name;
    // Relative to the central widget and not to the window, so the height of the menu bar does not
    // enter into it.
    QRect geometry;
};

const std::array<Place, 4> Places{{
    {"SpeedButtonFind", QRect(16, 25, 80, 35)},
    {"EditFind", QRect(117, 30, 120, 25)},
    {"RxDBGridCode", QRect(16, 81, 784, 404)},
    {"DBNavigator1", QRect(16, 494, 145, 25)},
}};

TEST_F(MainWindowTest, ControlsKeepTheirPlacesBelowTheMenuBar)
{
    start();
    EXPECT_EQ(m_form->size(), QSize(813, 551));
    const QWidget *client = m_form->centralWidget();
    const QMenuBar *menu = m_form->menuBar();
    EXPECT_EQ(menu->objectName(), QStringLiteral("MainMenu1"));
    // A desktop with a global menu would otherwise take it out of the window.
    EXPECT_FALSE(menu->isNativeMenuBar());
    EXPECT_TRUE(menu->isVisible());
    // The window's 551 pixels include the menu bar, whose height depends on font and style and is
    // therefore read at run time. A bar of 22 pixels, for example, leaves 529 for the controls.
    EXPECT_EQ(client->geometry(), QRect(0, menu->height(), 813, 551 - menu->height()));

    // The normal size comes first because the loop never restores the window. The second pass
    // shows that the controls neither stretch nor move when there is more room.
    for (const bool maximised : {false, true}) {
        if (maximised) {
            m_form->showMaximized();
            // Lets the event loop handle the change of size before the geometry is read.
            QTest::qWait(50);
        }
        for (const Place &place : Places) {
            const QWidget *widget = child<QWidget>(place.name);
            EXPECT_EQ(widget->parentWidget(), client) << place.name;
            EXPECT_EQ(widget->geometry(), place.geometry) << place.name << (maximised ? " maximised" : "");
        }
    }
}

TEST_F(MainWindowTest, IsCentredOnTheDesktopWhenFirstShown)
{
    start();
    // The desktop spans both screens: 2304 x 1024 (see main).
    const QRect desktop = m_form->screen()->virtualGeometry();
    // Everything below counts on the two-screen layout, so the test stops here if that was not
    // taken up.
    ASSERT_EQ(desktop, QRect(0, 0, 2304, 1024));
    // Integer division gives (745, 236), so the window reaches from x 745 to 1558 and lies across
    // the border between the screens at 1024.
    EXPECT_EQ(m_form->pos(), QPoint((2304 - 813) / 2, (1024 - 551) / 2));

    // Later showings leave the window where the user put it.
    m_form->move(10, 20);
    m_form->hide();
    m_form->show();
    EXPECT_EQ(m_form->pos(), QPoint(10, 20));
}

TEST_F(MainWindowTest, CaptionsFontsAndMenu)
{
    start();
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Справочник ОКУН " OKUN_VERSION));

    const QFont editFont = edit()->font();
    EXPECT_EQ(editFont.family(), QStringLiteral("Arial"));
    // Qt returns -1 here for a font set in points, so this also proves that the size was given in
    // pixels.
    EXPECT_EQ(editFont.pixelSize(), 15);
    EXPECT_FALSE(editFont.bold());
    EXPECT_FALSE(editFont.italic());
    EXPECT_EQ(edit()->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    // The inactive colours are checked as well, so that the text does not turn grey when the
    // window loses the focus.
    EXPECT_EQ(edit()->palette().color(QPalette::Inactive, QPalette::Text), QColor(Qt::black));
    EXPECT_TRUE(edit()->text().isEmpty());

    const auto *button = child<QPushButton>("SpeedButtonFind");
    EXPECT_EQ(button->text(), QStringLiteral("Найти"));
    EXPECT_FALSE(button->isFlat());
    EXPECT_TRUE(button->icon().isNull());
    // Qt sets this attribute when a widget is given a font of its own. While it is clear, the
    // button follows the window's font.
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetFont)) << "the window's default font";
    EXPECT_EQ(button->font(), m_form->font());

    const QList<QAction *> items = m_form->menuBar()->actions();
    ASSERT_EQ(items.size(), 2);
    const std::array<std::pair<const char *, QString>, 2> expected{
        {{"MenuItem1", QStringLiteral("Выход")}, {"MenuItem2", QStringLiteral("О программе")}}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i]->objectName(), QString::fromLatin1(expected[i].first));
        EXPECT_EQ(items[i]->text(), expected[i].second);
        // No submenu: each item acts directly when it is chosen.
        EXPECT_EQ(items[i]->menu(), nullptr);
        EXPECT_TRUE(items[i]->shortcut().isEmpty());
    }

    EXPECT_EQ(edit()->accessibleName(), QStringLiteral("Поиск услуги"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Найти"));
    EXPECT_EQ(grid()->accessibleName(), QStringLiteral("Классификатор услуг"));
}

TEST_F(MainWindowTest, TabMovesBetweenTheSearchBoxAndTheGridOnly)
{
    start();
    EXPECT_EQ(QApplication::focusWidget(), edit());

    // Two steps forward and two back, each ending where it began. Any third widget in the tab
    // order would break the first or the second step.
    const std::array<std::pair<Qt::Key, QWidget *>, 4> steps{
        {{Qt::Key_Tab, grid()}, {Qt::Key_Tab, edit()}, {Qt::Key_Backtab, grid()}, {Qt::Key_Backtab, edit()}}};
    for (const auto &[key, next] : steps) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(QApplication::focusWidget(), next) << QTest::toString(QKeySequence(key));
    }

    // Clicking the Find button or a navigator button leaves the focus where it was.
    QTest::mouseClick(child<QPushButton>("SpeedButtonFind"), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), edit());
    QTest::keyClick(edit(), Qt::Key_Tab);
    QTest::mouseClick(navigator()->button(TDBNavigator::Next), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), grid());
    // The record moved from 0 to 1, so the click did its work and was not merely ignored while the
    // focus stayed in the grid.
    EXPECT_EQ(Data1->ZTableCODEVDT.recNo(), 1);
}

TEST_F(MainWindowTest, EnterInTheSearchBoxGoesOnToTheBox)
{
    start();
    // Each of the three presses, from the main key, the keypad and with modifiers, must emit the
    // signal once. If the window kept one for itself, the count would be below 3.
    QSignalSpy returns(edit(), &QLineEdit::returnPressed);
    QTest::keyClick(edit(), Qt::Key_Return);
    QTest::keyClick(edit(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(edit(), Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(returns.count(), 3);
}

struct StartCase
{
    const char *name;
    const char *sql;
    int rows;
    // The record number counted from 0, and also the grid's row; -1 means there is no current
    // record.
    int current;
    std::array<bool, 4> enabled; // First, Prior, Next, Last
};

void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

class MainWindowStart : public MainWindowTest, public testing::WithParamInterface<StartCase>
{
};

TEST_P(MainWindowStart, ShowsTheTableFromItsFirstRecord)
{
    const StartCase &c = GetParam();
    start(c.sql);
    EXPECT_TRUE(Data1->ZConnectionDict.Connected());
    EXPECT_TRUE(Data1->ZTableCODEVDT.Active());
    EXPECT_EQ(Data1->ZTableCODEVDT.recNo(), c.current);
    // Opening the window must not start a search by itself.
    EXPECT_EQ(m_form->findStarted(), 0);
    ASSERT_NE(grid()->model(), nullptr);
    EXPECT_EQ(grid()->model()->rowCount(), c.rows);
    EXPECT_EQ(grid()->currentIndex().row(), c.current);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(navigator()->button(static_cast<TDBNavigator::Button>(b))->isEnabled(), c.enabled[static_cast<size_t>(b)]) << b;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, MainWindowStart,
    testing::Values(StartCase{"Classifier", DemoSql, 3, 0, {false, false, true, true}},
                    StartCase{"Empty", EmptySql, 0, -1, {false, false, false, false}}),
    [](const testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, OpensTheDataOnlyAtTheFirstShowing)
{
    start();
    // Closing the table by hand is the probe: if any later showing opened the data again, Active()
    // would be true at the end.
    Data1->ZTableCODEVDT.close();
    m_form->showMinimized();
    m_form->showNormal();
    m_form->hide();
    m_form->show();
    EXPECT_FALSE(Data1->ZTableCODEVDT.Active());
}

TEST_F(MainWindowTest, AboutIsShownModallyAndHiddenAfterwards)
{
    start();
    bool seen = false;
    // The timer has to be set before the trigger, which does not return while the modal window is
    // open. The callback runs inside that window's event loop, and accept() ends it.
    QTimer::singleShot(0, [&] {
        seen = QApplication::activeModalWidget() == About;
        About->accept();
    });
    child<QAction>("MenuItem2")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(About->isVisible());
    EXPECT_TRUE(m_form->isVisible());
}

} // namespace

// Two screens of different sizes side by side, so that the window is centred on the desktop they
// span rather than on one screen.
const BeforeApplication twoScreens([] {
    // Static, because a QTemporaryFile deletes its file when destroyed, and the platform plugin
    // reads it only after this function has returned.
    static QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/okun-screens-XXXXXX.json"));
    // Only the bare offscreen platform is changed; a real desktop, or a setting that already
    // carries options, stays as it is.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
        // The right screen begins where the left one ends, so the desktop is 1024 + 1280 = 2304
        // wide and as high as the taller screen, 1024.
        screens.write(R"({"screens": [
            {"name": "left", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "right", "x": 1024, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        // The plugin opens the file by name, so the text must have left this object's buffer, as
        // the file is not closed here.
        screens.flush();
        // Qt reads the variable when the application object is made; set later, it would have no
        // effect.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
});
