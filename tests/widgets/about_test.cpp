/*
 * Drives the real About dialog with simulated mouse and keyboard input and checks its links,
 * position, closing, layout and logo. The shared fixture shows a plain main window, makes the
 * dialog as its child and routes mailto and http addresses to a recorder, so a click leaves a URL
 * to compare instead of starting a program. Tests show the dialog through the fixture, act on
 * controls found by object name, then read colours, visibility or recorded URLs. One dialog object
 * lives through a whole test, which is what lets the tests check state kept between showings.
 */
#include "ui/about/abt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <array>
#include <ostream>

// Readable failure messages for the Qt values compared below.
void PrintTo(const QPoint &p, std::ostream *os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}

// These overloads stay outside the unnamed namespace: GoogleTest finds PrintTo by
// argument-dependent lookup, which for Qt's types searches the global namespace.
void PrintTo(const QSize &s, std::ostream *os)
{
    *os << s.width() << " x " << s.height();
}

void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}

void PrintTo(const QColor &c, std::ostream *os)
{
    *os << c.name().toStdString();
}

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QColor Blue(0, 0, 255);
const QColor Navy(0, 0, 128);
const QColor Black(0, 0, 0);

// The names are the widgets' object names, by which child() finds them. The two lists share no
// name and together cover the ten labels whose places are checked below.
const std::array<const char *, 4> LinkNames{"Label4", "Label5", "Label8", "Label9"};
const std::array<const char *, 6> PlainNames{"LabelStatus", "LabelStatus1", "Label2",
                                             "Label3",      "Label6",       "Label7"};

// Stands in for the user's mail program and web browser.
class UrlRecorder final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Called by name through the meta-object, so it has to remain a slot and keep the name given
    // to setUrlHandler.
    void open(const QUrl &url) { urls.append(url); }
};

class AboutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Handlers are registered per scheme for the whole process. Without them a click would
        // reach the desktop's own mail program or browser.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_recorder, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_recorder, "open");
        m_main.setGeometry(100, 50, 813, 551);
        m_main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_main));
        m_about = new TAbout(&m_main);
    }

    void TearDown() override
    {
        // Unregistered before the fixture's members are destroyed, so that QDesktopServices does
        // not keep pointing at a recorder that is gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    template<typename T = QLabel>
    [[nodiscard]] T *child(const char *name) const
    {
        T *widget = m_about->findChild<T *>(QString::fromLatin1(name));
        // Adds a failure that names the missing widget but does not stop the test; the result is
        // then null.
        if (!widget)
            ADD_FAILURE() << "no " << name;
        return widget;
    }

    [[nodiscard]] QColor colourOf(const char *name) const
    {
        return child(name)->palette().color(QPalette::WindowText);
    }

    void showAbout()
    {
        m_about->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_about));
    }

    void moveMain(const QRect &geometry)
    {
        // A window system may apply a new geometry later, so this waits until it is in force.
        // Centring is computed from the main window's position and would otherwise be checked
        // against the old one.
        m_main.setGeometry(geometry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_main.geometry() == geometry; }));
    }

    // Every link blue except those named, which are navy; the plain labels black.
    void expectColours(std::initializer_list<const char *> navy) const
    {
        for (const char *name : LinkNames) {
            // Compares the text of the names, since equal string literals need not share one
            // address.
            const bool visited = std::find_if(navy.begin(), navy.end(), [&](const char *n) {
                                     return qstrcmp(n, name) == 0;
                                 }) != navy.end();
            EXPECT_EQ(colourOf(name), visited ? Navy : Blue) << name;
        }
        for (const char *name : PlainNames)
            EXPECT_EQ(colourOf(name), Black) << name;
    }

    // Declared before m_main, so it is destroyed after the window and the dialog that the window
    // owns.
    UrlRecorder m_recorder;
    QWidget m_main;
    TAbout *m_about = nullptr; // owned by m_main
};

struct LinkCase
{
    const char *label;
    const char *url;
};

// Kept in the same namespace as LinkCase, where GoogleTest's lookup finds it; a failure then shows
// the label's name instead of raw bytes.
void PrintTo(const LinkCase &link, std::ostream *os)
{
    *os << link.label;
}

class AboutLinkTest : public AboutTest, public ::testing::WithParamInterface<LinkCase>
{
};

// Runs once per link with a fresh dialog, so the three other links must still be blue after the
// click.
TEST_P(AboutLinkTest, ClickOpensItsUrlAndTurnsOnlyItselfNavyForTheRun)
{
    const LinkCase link = GetParam();
    showAbout();
    expectColours({});

    // The click lands in the middle of the label, and the recorder receives the URL before the
    // call returns.
    QTest::mouseClick(child(link.label), Qt::LeftButton);
    ASSERT_EQ(m_recorder.urls.size(), 1);
    EXPECT_EQ(m_recorder.urls.front().toString(), QString::fromLatin1(link.url));
    expectColours({link.label});

    // A visited link opens again and stays navy.
    QTest::mouseClick(child(link.label), Qt::LeftButton);
    ASSERT_EQ(m_recorder.urls.size(), 2);
    EXPECT_EQ(m_recorder.urls.back().toString(), QString::fromLatin1(link.url));
    expectColours({link.label});

    // Hides the dialog and shows the same object again: the navy colour has to outlast a closing.
    QTest::mouseClick(child<QPushButton>("BitBtn1"), Qt::LeftButton);
    ASSERT_FALSE(m_about->isVisible());
    showAbout();
    expectColours({link.label});
}

// The label's name becomes the last part of the test's name, so it must be unique in the list and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Links, AboutLinkTest,
                         ::testing::Values(LinkCase{"Label4", "mailto:info@example.org"},
                                           LinkCase{"Label5", "mailto:support@example.com"},
                                           LinkCase{"Label8", "http://www.example.org"},
                                           LinkCase{"Label9", "http://www.example.com/okun/"}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(AboutTest, EveryVisitedLinkStaysNavyAcrossShowings)
{
    showAbout();
    QTest::mouseClick(child("Label5"), Qt::LeftButton);
    m_about->close();
    showAbout();
    QTest::mouseClick(child("Label9"), Qt::LeftButton);
    m_about->close();
    showAbout();
    expectColours({"Label5", "Label9"});
    // Two clicks give two URLs, so showing the dialog again must not open a visited link by
    // itself.
    EXPECT_EQ(m_recorder.urls.size(), 2);
}

TEST_F(AboutTest, OtherControlsAndIncompleteClicksOpenNothing)
{
    showAbout();
    for (const char *name : PlainNames)
        QTest::mouseClick(child(name), Qt::LeftButton);
    QTest::mouseClick(child("ImageLogo"), Qt::LeftButton);
    // The panel's frame is two pixels wide and the logo fills the rest, so (1, 1) hits the panel
    // itself. Likewise (5, 5) below lies on the bare dialog, as the panel starts at (40, 40).
    QTest::mouseClick(child<QFrame>("Panel1"), Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(m_about, Qt::LeftButton, {}, QPoint(5, 5));

    // Not a click: the right button, and a press released away from the link.
    QTest::mouseClick(child("Label4"), Qt::RightButton);
    // The release is sent to the same label with a point outside it, as happens when the mouse is
    // dragged off while pressed. The label therefore has to look at the position and not just at
    // the release.
    QTest::mousePress(child("Label8"), Qt::LeftButton);
    QTest::mouseRelease(child("Label8"), Qt::LeftButton, {}, QPoint(-10, -10));

    EXPECT_TRUE(m_recorder.urls.isEmpty());
    expectColours({});
}

TEST_F(AboutTest, CentredOverTheMainWindowAtEveryShowing)
{
    // The offset is half the difference in size between main window and dialog. For the first case
    // (813 - 568) / 2 = 122.5 gives 122 and (551 - 303) / 2 gives 124; for the last (401 - 568) /
    // 2 = -83.5 gives -83, where rounding down would give -84.
    struct Case
    {
        QRect main;
        QPoint offset;
    };
    // Sizes are without the frames and positions are the frames' corners (the offscreen
    // platform draws frames, so the two differ). Halves drop the remainder towards zero,
    // also for a main window narrower than the dialog.
    const Case cases[] = {
        {{100, 50, 813, 551}, {122, 124}},
        {{300, 200, 701, 400}, {66, 48}},
        {{500, 400, 401, 250}, {-83, -26}},
    };
    // The main window moves between showings of one dialog, so a position computed once, when the
    // dialog is made or first shown, would fail from the second case on.
    for (const Case &c : cases) {
        moveMain(c.main);
        showAbout();
        EXPECT_EQ(m_about->pos(), m_main.pos() + c.offset) << "main at " << c.main.x();
        EXPECT_EQ(m_about->size(), QSize(568, 303));
        m_about->close();
    }
}

TEST_F(AboutTest, OkButtonHasTheFocusAndEnterClosesButEscapeDoesNot)
{
    // Becomes null if the dialog is deleted, which shows below whether closing destroyed it;
    // m_about itself would be left dangling.
    const QPointer<TAbout> about = m_about;
    const auto *ok = child<QPushButton>("BitBtn1");
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        showAbout();
        // Keyboard focus is only given in an active window, so being exposed is not enough before
        // the focus is read.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_about));
        EXPECT_EQ(QApplication::focusWidget(), ok);

        // Escape goes first to the focused button and then straight to the dialog, so that neither
        // path may close it. QDialog by default rejects on Escape.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(m_about->isVisible());
        QTest::keyClick(m_about, Qt::Key_Escape);
        EXPECT_TRUE(m_about->isVisible());

        // The keypad's Enter is a key of its own in Qt and carries the keypad modifier, so both
        // are tried.
        QTest::keyClick(QApplication::focusWidget(), key,
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_FALSE(m_about->isVisible()) << key;
        EXPECT_EQ(m_about->result(), QDialog::Accepted);
    }

    showAbout();
    EXPECT_TRUE(m_about->close());
    EXPECT_FALSE(m_about->isVisible());
    ASSERT_FALSE(about.isNull()) << "closing must only hide the window";
    EXPECT_FALSE(m_about->testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(AboutTest, ModalShowingEndsWithOkAndIgnoresEscape)
{
    bool modal = false;
    bool openAfterEscape = false;
    // Queued before exec(), which blocks; the lambda runs once the dialog's own event loop is
    // turning. The results are kept in locals and checked after exec() returns.
    QTimer::singleShot(0, m_about, [&] {
        modal = QApplication::activeModalWidget() == m_about;
        QTest::keyClick(m_about, Qt::Key_Escape);
        openAfterEscape = m_about->isVisible();
        QTest::keyClick(m_about, Qt::Key_Return);
    });
    // Ends the modal loop should the keys fail to, so that the test reports instead of hanging.
    QTimer::singleShot(5000, m_about, [&] { m_about->done(-1); });

    EXPECT_EQ(m_about->exec(), QDialog::Accepted);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_FALSE(m_about->isVisible());
}

TEST_F(AboutTest, WindowAndControlsHaveTheirPlaceSizeAndLook)
{
    EXPECT_EQ(m_about->windowTitle(), QStringLiteral("О программе"));
    // Equal minimum and maximum sizes fix the dialog's size.
    EXPECT_EQ(m_about->minimumSize(), QSize(568, 303));
    EXPECT_EQ(m_about->maximumSize(), QSize(568, 303));
    const Qt::WindowFlags flags = m_about->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    const auto *panel = child<QFrame>("Panel1");
    EXPECT_EQ(panel->geometry(), QRect(40, 40, 200, 200));
    EXPECT_EQ(panel->frameShape(), QFrame::Panel);
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
    // The 200 pixel panel loses two pixels of frame on each side, which leaves the 196 by 196 area
    // that the logo must fill exactly.
    EXPECT_EQ(panel->contentsRect(), QRect(2, 2, 196, 196));

    const auto *logo = child("ImageLogo");
    EXPECT_EQ(logo->parentWidget(), panel);
    EXPECT_EQ(logo->geometry(), QRect(2, 2, 196, 196));
    EXPECT_TRUE(logo->hasScaledContents());
    EXPECT_EQ(logo->pixmap().size(), QSize(400, 400));

    const auto *ok = child<QPushButton>("BitBtn1");
    // Centred across the dialog: 234 plus half of 100 is 284, half of 568.
    EXPECT_EQ(ok->geometry(), QRect(234, 256, 100, 35));
    EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(ok->icon().isNull());

    struct Place
    {
        const char *name;
        QPoint pos;
        bool link;
    };
    const Place places[] = {
        {"LabelStatus", {272, 38}, false}, {"LabelStatus1", {272, 55}, false},
        {"Label2", {272, 86}, false},      {"Label6", {272, 106}, false},
        {"Label3", {272, 145}, false},     {"Label4", {328, 145}, true},
        {"Label5", {328, 169}, true},      {"Label7", {272, 200}, false},
        {"Label8", {328, 200}, true},      {"Label9", {328, 224}, true},
    };
    for (const Place &p : places) {
        const QLabel *label = child(p.name);
        EXPECT_EQ(label->pos(), p.pos) << p.name;
        // The width follows the text, so a label takes clicks only where its text is and not in
        // the empty space to its right.
        EXPECT_EQ(label->size(), QSize(label->sizeHint().width(), 19)) << p.name;
        // QRect::right() is the last column inside the rectangle, so 567 is the largest value that
        // fits in a width of 568.
        EXPECT_LE(label->geometry().right(), m_about->width() - 1) << p.name << " is cut off";
        EXPECT_EQ(label->font().family(), QStringLiteral("Arial"));
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 15) << p.name;
        EXPECT_TRUE(QFontInfo(label->font()).bold()) << p.name;
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << p.name;
        // True only for a widget given a cursor of its own, so this also checks that plain labels
        // have none.
        EXPECT_EQ(label->testAttribute(Qt::WA_SetCursor), p.link) << p.name;
        if (p.link) {
            EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor) << p.name;
        }
    }
    // The captions end before the links beside them begin.
    EXPECT_LT(child("Label3")->geometry().right(), child("Label4")->x());
    EXPECT_LT(child("Label7")->geometry().right(), child("Label8")->x());
    EXPECT_EQ(child("LabelStatus")->text(), QStringLiteral("Справочник ОКУН"));
    EXPECT_EQ(child("LabelStatus1")->text(), QStringLiteral("Классификатор услуг населению v" OKUN_VERSION));
    EXPECT_EQ(child("Label3")->text(), QStringLiteral("E-mail:"));
    EXPECT_EQ(child("Label7")->text(), QStringLiteral("Http://"));
}

// Checks the logo twice: first the raw bytes of the bitmap, then the image as Qt decodes it. A
// decoder may ignore the alpha byte and report opaque pixels, so the second check alone would not
// prove what the file holds.
TEST_F(AboutTest, LogoIs400By400With32BitsPerPixelAllOpaque)
{
    QFile file(QStringLiteral(":/logo.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bmp = file.readAll();
    // The 14 byte file header and the 40 byte information header, which hold the fields read
    // below.
    ASSERT_GE(bmp.size(), 54);
    const auto *bytes = reinterpret_cast<const uchar *>(bmp.constData());
    ASSERT_EQ(bmp.left(2), QByteArray("BM"));
    const auto pixelOffset = qFromLittleEndian<quint32>(bytes + 10);
    const auto headerSize = qFromLittleEndian<quint32>(bytes + 14);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes + 18), 400);
    // A bitmap stored top row first has a negative height, so only the magnitude is compared.
    EXPECT_EQ(qAbs(qFromLittleEndian<qint32>(bytes + 22)), 400);
    ASSERT_EQ(qFromLittleEndian<quint16>(bytes + 28), 32);

    // The alpha byte is the fourth of each pixel: where the header gives an alpha mask, it
    // must be that byte's.
    const auto compression = qFromLittleEndian<quint32>(bytes + 30);
    // Compression 3 means that colour masks are given, and a header of at least 108 bytes has room
    // for the alpha mask, 52 bytes into it. Read as little-endian, 0xFF000000 selects a pixel's
    // fourth byte.
    if (compression == 3 && headerSize >= 108) {
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes + 14 + 52), 0xFF000000u);
    } else {
        EXPECT_EQ(compression, 0u);
    }
    // At four bytes a pixel the rows need no padding, so the pixels take exactly 640000 bytes and
    // must end the file. This also keeps the loop below on pixel data alone.
    ASSERT_EQ(qsizetype(pixelOffset) + 400 * 400 * 4, bmp.size());
    qsizetype transparent = 0;
    // Starts at the first pixel's fourth byte and steps a pixel at a time, adding one for an alpha
    // other than 255.
    for (qsizetype i = pixelOffset + 3; i < bmp.size(); i += 4)
        transparent += bytes[i] != 0xFF;
    EXPECT_EQ(transparent, 0);

    const QImage image(QStringLiteral(":/logo.bmp"));
    ASSERT_EQ(image.size(), QSize(400, 400));
    qsizetype decodedTransparent = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            decodedTransparent += qAlpha(image.pixel(x, y)) != 255;
    EXPECT_EQ(decodedTransparent, 0);
}

} // namespace

#include "about_test.moc"
