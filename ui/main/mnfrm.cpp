#include "ui/main/mnfrm.h"

#include "data/dt1.h"
#include "ui/about/abt.h"
#include "ui_mnfrm.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScreen>

TFormMain *FormMain = nullptr;

TFormMain::TFormMain(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::TFormMain>())
{
    m_ui->setupUi(this);

    // A form file stores font sizes in points only; the search box's font is 15 pixels high.
    QFont font = m_ui->EditFind->font();
    font.setPixelSize(15);
    m_ui->EditFind->setFont(font);
    m_ui->EditFind->setFocus();

    connect(m_ui->MenuItem1, &QAction::triggered, this, &TFormMain::MenuItem1Click);
    connect(m_ui->MenuItem2, &QAction::triggered, this, &TFormMain::MenuItem2Click);
    connect(m_ui->EditFind, &QLineEdit::textChanged, this, &TFormMain::EditFindChange);
    connect(m_ui->SpeedButtonFind, &QPushButton::clicked, this, &TFormMain::SpeedButtonFindClick);
    m_ui->EditFind->installEventFilter(this);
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
    FormShow();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->EditFind && event->type() == QEvent::KeyPress)
        EditFindKeyDown(*static_cast<QKeyEvent *>(event));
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
    // The search step is added with the classifier search.
}
