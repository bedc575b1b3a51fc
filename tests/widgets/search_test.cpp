// The search as the user drives it: Enter and the Find button, the cursor, the message box.
#include "data/dataerror.h"
#include "data/dt1.h"
#include "data/sqliteengine.h"
#include "tests/support/programobjects.h"
#include "tests/support/testdir.h"
#include "ui/about/abt.h"
#include "ui/main/mnfrm.h"
#include "ui/main/rxdbgrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace {

// Row 030100 is inserted before 030000, so stepping in code order can be told from insertion
// order. Three names contain "услуги связи", one of them with a capital letter, so a lower-case
// request finds all three only if Cyrillic case is ignored.
const char *const Classifier = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                               "INSERT INTO OKUN VALUES ('010000','Бытовые услуги','4'),"
                               "('030100','Почтовые услуги связи','2'),('030000','Услуги связи','7'),"
                               "('030200','Услуги связи по передаче данных','1'),('040000','Жилищные услуги','3');";

// Each test gets a database, form and message list of its own. Messages are recorded instead of
// shown, since a modal box would block the test.
class SearchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir.makeDatabase(Classifier);
        createProgramObjects(m_form, m_about, m_data);
        m_form->setMessageHandler([this](const QString &caption, const QString &text) {
            m_messages.push_back(caption.toStdString() + " | " + text.toStdString());
        });
        m_form->show();
        m_form->activateWindow();
        // A widget has keyboard focus only in an active window, so a failure here stops the test
        // before its body runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        edit()->setFocus();
    }

    void TearDown() override
    {
        // Override cursors form an application-wide stack that outlives the form. They are popped
        // until none is left, because a later test may expect a null cursor.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        destroyProgramObjects(m_form, m_about, m_data);
    }

    QLineEdit *edit() const { return m_form->findChild<QLineEdit *>(QStringLiteral("EditFind")); }
    QPushButton *findButton() const { return m_form->findChild<QPushButton *>(QStringLiteral("SpeedButtonFind")); }
    TRxDBGrid *grid() const { return m_form->findChild<TRxDBGrid *>(QStringLiteral("RxDBGridCode")); }
    std::string currentCode() const { return std::string(Data1->ZTableCODEVDT.currentDisplayText(FieldCODE)); }

    TestDir m_dir;
    std::unique_ptr<TData1> m_data;
    std::unique_ptr<TFormMain> m_form;
    std::unique_ptr<TAbout> m_about;
    std::vector<std::string> m_messages;
};

const std::string NotFound = "Сообщение! | Код услуги населению по запросу не найден!";

} // namespace

TEST_F(SearchTest, EnterStepsThroughTheMatchesAndTheGridFollows)
{
    edit()->insert(QStringLiteral("услуги связи"));
    QSignalSpy returnPressed(edit(), &QLineEdit::returnPressed);
    // Matches come in code order 030000, 030100, 030200, and the fourth press wraps round to the
    // first. Shift and Ctrl do not change the step.
    const std::vector<std::pair<Qt::KeyboardModifiers, std::string>> presses = {
        {Qt::NoModifier, "030000"}, {Qt::ShiftModifier, "030100"}, {Qt::ControlModifier, "030200"},
        {Qt::NoModifier, "030000"}};
    for (const auto &[modifiers, code] : presses) {
        QTest::keyClick(edit(), Qt::Key_Return, modifiers);
        EXPECT_EQ(currentCode(), code);
        EXPECT_EQ(grid()->currentIndex().row(), Data1->ZTableCODEVDT.recNo());
        EXPECT_EQ(m_form->findStarted(), 1);
        EXPECT_TRUE(edit()->hasFocus());
    }
    EXPECT_EQ(returnPressed.count(), 4); // the search box still sees every Enter
    EXPECT_TRUE(m_messages.empty());
    // After a search an arrow override stays in place, rather than no override at all.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
}

TEST_F(SearchTest, AHeldEnterStepsAtEveryRepeatAndTheButtonStepsToo)
{
    edit()->setText(QStringLiteral("03"));
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
    // The final true marks the press as an auto-repeat, which keyClick cannot do, so both events
    // are built and sent by hand.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(edit(), &first);
    QApplication::sendEvent(edit(), &repeat);
    EXPECT_EQ(currentCode(), "030100");
    QTest::mouseClick(findButton(), Qt::LeftButton);
    EXPECT_EQ(currentCode(), "030200");
    EXPECT_TRUE(edit()->hasFocus());
}

TEST_F(SearchTest, NoMatchShowsTheMessageAtEveryPressAndTheTableStays)
{
    // Row 2 is neither the first nor the last, so a jump to either end would show.
    Data1->ZTableCODEVDT.setRecNo(2);
    edit()->setText(QStringLiteral("нет такой услуги"));
    for (int press = 1; press <= 3; ++press) {
        QTest::keyClick(edit(), Qt::Key_Return);
        EXPECT_EQ(m_messages.size(), std::size_t(press));
        EXPECT_EQ(Data1->ZTableCODEVDT.recNo(), 2);
    }
    EXPECT_EQ(m_messages.back(), NotFound);
}

TEST_F(SearchTest, TheNotFoundBoxIsAnInformationWithOneOkButton)
{
    // With an empty handler the form shows its real message box.
    m_form->setMessageHandler({});
    edit()->setText(QStringLiteral("нет такой услуги"));
    bool seen = false;
    // The key press below does not return while the box is up, so the checks are queued first and
    // run from the box's own event loop. The Return key at their end closes the box and lets that
    // press finish.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Сообщение!"));
        EXPECT_EQ(box->text(), QStringLiteral("Код услуги населению по запросу не найден!"));
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->parentWidget(), m_form.get());
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::keyClick(edit(), Qt::Key_Return);
    // Fails the test when no box came up and the queued checks never got through.
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
}

TEST_F(SearchTest, AnEmptyTextDoesNothingAtAll)
{
    QTest::keyClick(edit(), Qt::Key_Return);
    QTest::mouseClick(findButton(), Qt::LeftButton);
    // A null cursor, unlike the arrow left by a real search, shows that the cursor was not
    // touched.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(Data1->ZTableCODEVDT.recNo(), 0);
    EXPECT_FALSE(Data1->ZReadOnlyQueryFind.Active());
}

TEST_F(SearchTest, ChangingTheTextAndBackRestartsFromTheFirstMatch)
{
    edit()->insert(QStringLiteral("связи"));
    QTest::keyClick(edit(), Qt::Key_Return);
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(currentCode(), "030100");
    // Typing x resets the search, and deleting it brings back the text but not the position: the
    // next press gives 030000, where continuing would have given 030200.
    QTest::keyClick(edit(), Qt::Key_X);
    EXPECT_EQ(m_form->findStarted(), 0);
    EXPECT_EQ(currentCode(), "030100"); // nothing moves until the next press
    QTest::keyClick(edit(), Qt::Key_Backspace);
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(currentCode(), "030000");
}

TEST_F(SearchTest, AnErrorOfTheQueryRestoresTheArrowAndKeepsTheSearchFresh)
{
    // A second connection drops the table behind the program's back, so the next search query
    // fails.
    const SqliteApi &api = engine::api();
    sqlite3 *other = nullptr;
    ASSERT_EQ(api.open("BASE/okun.db", &other), SQLITE_OK);
    ASSERT_EQ(api.exec(other, "DROP TABLE OKUN;", nullptr, nullptr, nullptr), SQLITE_OK);
    api.close(other);

    edit()->setText(QStringLiteral("связи"));
    // Called directly so that the exception reaches the test instead of passing through Qt's event
    // delivery.
    EXPECT_THROW(m_form->SpeedButtonFindClick(), EDatabaseError);
    EXPECT_EQ(m_form->findStarted(), 0);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(SearchTest, TheMemberCaseConversionIsTheSearchOne)
{
    // 0 asks for lower case and -1 for upper. The letter ё lies outside the contiguous а-я block
    // of Unicode, so a plain range shift would miss it.
    EXPECT_EQ(TFormMain::LUCase("МоСКВА", 0), "москва");
    EXPECT_EQ(TFormMain::LUCase("ёлка", -1), "ЁЛКА");
}
