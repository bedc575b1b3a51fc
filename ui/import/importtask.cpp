/*
 * Runs one step of the import on a thread of its own and reports its end on the context's thread.
 * The two threads meet in a shared block that the closures keep alive: the work writes its
 * progress and error there, the owner reads them and sets the cancel flag and the stop. start()
 * moves the work away, so a task runs once.
 */
#include "ui/import/importtask.h"

#include "ui/guard.h"

#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <utility>

struct ImportTask::Shared
{
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> cancelled{false};
    ImportStop stop;
    bool ended = false;    // the context's thread only
    std::exception_ptr error; // written by the work's thread before it ends
};

ImportTask::ImportTask(Work work, Ended ended, QObject *context)
    : m_shared(std::make_shared<Shared>()), m_work(std::move(work)), m_ended(std::move(ended)), m_context(context)
{
}

ImportTask::~ImportTask()
{
    if (!m_thread)
        return;
    if (!m_thread->isFinished())
        cancel();
    // Needed even after a cancel, which only asks: destroying a QThread that still runs ends the
    // program.
    m_thread->wait();
}

void ImportTask::start()
{
    if (m_thread)
        return;
    const std::shared_ptr<Shared> shared = m_shared;
    m_thread.reset(QThread::create([shared, work = std::move(m_work)] {
        const ImportProgress progress = [shared](std::size_t done, std::size_t total) {
            shared->done = done;
            shared->total = total;
        };
        try {
            work(progress, shared->stop);
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it travels as a
            // pointer.
            shared->error = std::current_exception();
        }
    }));
    // The thread's end reaches the context through its event queue, after the work's last write.
    QObject::connect(m_thread.get(), &QThread::finished, m_context, [shared, ended = m_ended] {
        shared->ended = true;
        if (ended)
            guarded([&] { ended(shared->error, shared->cancelled); });
    });
    m_thread->start();
}

void ImportTask::cancel()
{
    m_shared->cancelled = true;
    m_shared->stop.request();
}

bool ImportTask::running() const
{
    // Stays true after the thread has finished, until its end has come through the context's event
    // queue.
    return m_thread && !m_shared->ended;
}

bool ImportTask::cancelled() const
{
    return m_shared->cancelled;
}

int ImportTask::permille() const
{
    const std::size_t total = m_shared->total;
    const std::size_t done = m_shared->done;
    if (total == 0)
        return 0;
    // The two counts are stored separately, so a new done may meet an old total; min keeps the
    // result within 1000. For example, 250 of 2000 gives 125.
    return static_cast<int>(static_cast<double>(std::min(done, total)) * 1000.0 / static_cast<double>(total));
}
