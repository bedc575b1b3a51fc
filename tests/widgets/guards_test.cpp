// A fault in each kind of entry where Qt calls the program (a slot, a key handler, a paint, a
// model call, a dialog's handler) is stopped by that entry's guard: the error box shows it once
// and the program goes on. An error that reaches the application's last-resort catch instead
// fails the test (RecordedErrorBoxes), since it means an entry let it through.
#include "app/application.h"
#include "data/dt1.h"
#include "tests/support/errorboxes.h"
#include "tests/support/programobjects.h"
#include "tests/support/testdir.h"
#include "ui/faultpoint.h"
#include "ui/main/gridheader.h"
#include "ui/main/gridindicator.h"
#include "ui/main/mnfrm.h"
#include "ui/main/rxdbgrid.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One row of the table at the end: the name of the fault point to arm, and an action that makes Qt
// enter the program there. The action runs on the already armed program and has to lead to exactly
// one error box.
struct FaultCase
{
    const char *point;
    std::function<void(TRxDBGrid &grid, TFormMain &form)> trigger;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.point;
}

class Guards : public testing::TestWithParam<FaultCase>
{
protected:
    // The window has to be active before a trigger runs: setFocus() gives real focus only in an
    // active window, and the key cases depend on it. When the wait fails, GoogleTest skips the
    // test body but still calls TearDown.
    void SetUp() override
    {
        // "обуви" occurs in one name and "связи" in two, 020000 and 020100, so the closing search
        // has to stop at the first of the two.
        m_dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                           "INSERT INTO OKUN VALUES ('010000', 'Услуги по ремонту обуви', '5'),"
                           "('020000', 'Услуги связи', '1'), ('020100', 'Почтовые услуги связи', '4');");
        createProgramObjects(m_form, m_about, m_data);
        m_form->setMessageHandler([](const QString &, const QString &) {});
        m_form->show();
        m_form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }

    // Runs while the members still exist. Left to the member destructors, m_recorded would go
    // before the form and the data, as it is declared after them.
    void TearDown() override { destroyProgramObjects(m_form, m_about, m_data); }

    TRxDBGrid &grid() const { return *m_form->findChild<TRxDBGrid *>(QStringLiteral("RxDBGridCode")); }

    void search(const QString &text)
    {
        auto *edit = m_form->findChild<QLineEdit *>(QStringLiteral("EditFind"));
        edit->setText(text);
        QTest::mouseClick(m_form->findChild<QAbstractButton *>(QStringLiteral("SpeedButtonFind")), Qt::LeftButton);
    }

    TestDir m_dir;
    std::unique_ptr<TData1> m_data;
    std::unique_ptr<TFormMain> m_form;
    std::unique_ptr<TAbout> m_about;
    RecordedErrorBoxes m_recorded;
    // Bound to a member of m_recorded, so it has to stay declared after it.
    std::vector<std::string> &m_boxes = m_recorded.texts;
};

TEST_P(Guards, AFaultShowsOneErrorBoxAndTheProgramGoesOn)
{
    const FaultCase &c = GetParam();
    faultpoint::arm(c.point);
    // The box count is read right after this call, so a trigger must act before it returns. That
    // is why the paint case uses repaint(), which paints at once, and not update(), which only
    // queues a paint.
    c.trigger(grid(), *m_form);
    ASSERT_EQ(m_boxes.size(), 1u);
    // rfind() from position 0 can match only at the start, so this is a prefix test: for "find"
    // the box begins "Injected fault at find", and more text may follow.
    EXPECT_EQ(m_boxes.front().rfind("Injected fault at " + std::string(c.point), 0), 0u) << m_boxes.front();

    // The program goes on: the window is there, the grid paints and the search lands.
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_FALSE(grid().grab().isNull());
    // The point has not been cleared yet. In the "find" case this search presses the same button
    // again, and the count below must still be 1.
    search(QStringLiteral("связи"));
    EXPECT_EQ(Data1->ZTableCODEVDT.currentValue(FieldCODE), "020000");
    EXPECT_EQ(m_boxes.size(), 1u);
    faultpoint::arm({});
}

INSTANTIATE_TEST_SUITE_P(
    Entries, Guards,
    testing::Values(
        FaultCase{"find",
                  [](TRxDBGrid &, TFormMain &form) {
                      form.findChild<QLineEdit *>(QStringLiteral("EditFind"))->setText(QStringLiteral("обуви"));
                      QTest::mouseClick(form.findChild<QAbstractButton *>(QStringLiteral("SpeedButtonFind")), Qt::LeftButton);
                  }},
        FaultCase{"grid key",
                  [](TRxDBGrid &grid, TFormMain &) {
                      grid.setFocus();
                      QTest::keyClick(&grid, Qt::Key_Down);
                  }},
        FaultCase{"indicator paint", [](TRxDBGrid &grid, TFormMain &) { grid.indicator()->viewport()->repaint(); }},
        FaultCase{"header data", [](TRxDBGrid &grid, TFormMain &) { (void)grid.titleHeader()->sectionSizeHint(0); }},
        FaultCase{"find dialog",
                  [](TRxDBGrid &grid, TFormMain &) {
                      // The runner receives the dialog and its return value serves as the dialog's
                      // result, so no user is needed. It has to be set before Ctrl+F is sent.
                      grid.setDialogRunner([](QDialog &dialog) {
                          auto *more = dialog.findChild<QAbstractButton *>(QStringLiteral("ButtonFindMore"));
                          EXPECT_NE(more, nullptr);
                          // An ASSERT cannot be used in a lambda that returns a value, and
                          // EXPECT_NE goes on after a failure, so the click needs its own null
                          // check.
                          if (more)
                              QTest::mouseClick(more, Qt::LeftButton);
                          return int(QDialog::Rejected);
                      });
                      grid.setFocus();
                      QTest::keyClick(&grid, Qt::Key_F, Qt::ControlModifier);
                  }}),
    [](const testing::TestParamInfo<FaultCase> &info) {
        // GoogleTest allows no spaces in test names: "grid key" becomes "grid_key".
        std::string name = info.param.point;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace
