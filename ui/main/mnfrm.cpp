#include "ui/main/mnfrm.h"

#include "ui/faultpoint.h"
#include "ui/guard.h"
#include "data/dt1.h"
#include "ui/about/abt.h"
#include "ui/main/core/classifiersearch.h"
#include "ui/main/core/lucase.h"
#include "ui_mnfrm.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>

TFormMain *FormMain = nullptr;

namespace {

// The program-wide cursor: once set it shows over every control, the search box included,
// until the next change; it is never handed back to the controls' own cursors.
void setScreenCursor(Qt::CursorShape shape)
{
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    else
        QGuiApplication::setOverrideCursor(QCursor(shape));
}

void showInformation(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    // Shown as it is: markup in a message is text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

TFormMain::TFormMain(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::TFormMain>())
{
    m_ui->setupUi(this);
    // The form's title holds %1 where the program's version goes.
    setWindowTitle(windowTitle().arg(QStringLiteral(OKUN_VERSION)));

    // A form file stores font sizes in points only; the search box's font is 15 pixels high.
    QFont font = m_ui->EditFind->font();
    font.setPixelSize(15);
    m_ui->EditFind->setFont(font);
    m_ui->EditFind->setFocus();

    connect(m_ui->MenuItem1, &QAction::triggered, this, guardedSlot(this, &TFormMain::MenuItem1Click));
    connect(m_ui->MenuItem2, &QAction::triggered, this, guardedSlot(this, &TFormMain::MenuItem2Click));
    connect(m_ui->EditFind, &QLineEdit::textChanged, this, guardedSlot(this, &TFormMain::EditFindChange));
    connect(m_ui->SpeedButtonFind, &QPushButton::clicked, this, guardedSlot(this, &TFormMain::SpeedButtonFindClick));
    m_ui->EditFind->installEventFilter(this);
    setMessageHandler({});
}

TFormMain::~TFormMain() = default;

void TFormMain::bindData()
{
    m_ui->RxDBGridCode->setDataSource(&Data1->DatasourceCODEVDT);
    m_ui->DBNavigator1->setDataSource(&Data1->DatasourceCODEVDT);
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    centreOnDesktop();
    // After an error in the open sequence and OK in the box, the window shows all the same.
    guarded([this] { FormShow(); });
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    guarded([this] { FormClose(); });
    QMainWindow::closeEvent(event);
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->EditFind && event->type() == QEvent::KeyPress)
        guarded([&] { EditFindKeyDown(*static_cast<QKeyEvent *>(event)); });
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::centreOnDesktop()
{
    // The desktop is the area spanned by all screens; the size is without the frame, the
    // position that of the frame's outer corner.
    const QRect desktop = screen()->virtualGeometry();
    move(desktop.x() + (desktop.width() - width()) / 2, desktop.y() + (desktop.height() - height()) / 2);
}

void TFormMain::EditFindChange()
{
    FFindStarted = 0;
}

void TFormMain::EditFindKeyDown(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        SpeedButtonFindClick();
}

void TFormMain::FormClose()
{
    Data1->windowCloseSequence();
}

void TFormMain::FormShow()
{
    Data1->openSequence();
    FFindStarted = 0;
}

void TFormMain::MenuItem1Click()
{
    Data1->exitCloseSequence();
    // Ends the event loop without closing the window, so the close handling does not run.
    QCoreApplication::exit(0);
}

void TFormMain::MenuItem2Click()
{
    About->exec();
}

void TFormMain::SpeedButtonFindClick()
{
    faultpoint::here("find");
    const QByteArray text = m_ui->EditFind->text().toUtf8();
    if (text.isEmpty())
        return;
    setScreenCursor(Qt::WaitCursor);
    bool found = false;
    try {
        found = classifierSearchStep(*Data1, std::string_view(text.constData(), std::size_t(text.size())), FFindStarted);
    } catch (...) {
        setScreenCursor(Qt::ArrowCursor);
        throw;
    }
    setScreenCursor(Qt::ArrowCursor);
    if (!found)
        m_showMessage(QStringLiteral("Сообщение!"), QStringLiteral("Код услуги населению по запросу не найден!"));
}

std::string TFormMain::LUCase(std::string text, std::int16_t mode)
{
    return ::LUCase(std::move(text), mode);
}

void TFormMain::setMessageHandler(MessageHandler handler)
{
    if (handler)
        m_showMessage = std::move(handler);
    else
        m_showMessage = [this](const QString &caption, const QString &text) { showInformation(this, caption, text); };
}
