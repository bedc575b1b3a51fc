#pragma once

// One step of the import, a reading or a writing, on a thread of its own, so that the window
// goes on painting and answering while it runs. Each task has a stop of its own for its run:
// cancelling one stops that run only, and another may start at once beside it.
#include "import/importsession.h"

#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>

class QObject;
class QThread;

class ImportTask final
{
    Q_DISABLE_COPY_MOVE(ImportTask)

public:
    // The work runs the import with this progress and this stop (importpipeline.h).
    using Work = std::function<void(const ImportProgress &progress, ImportStop &stop)>;
    // Called on the context's thread once the work has ended, even after cancel(): the error it
    // ended with (null when it ended well) and whether it had been cancelled.
    using Ended = std::function<void(const std::exception_ptr &error, bool cancelled)>;

    ImportTask(Work work, Ended ended, QObject *context);
    // Asks running work to stop and waits for its thread.
    ~ImportTask();

    void start();
    // Asks the work to stop, through its own stop; it ends on its own, and its end is still told.
    void cancel();

    [[nodiscard]] bool running() const;
    [[nodiscard]] bool cancelled() const;
    // The part done in thousandths, from the work's last report.
    [[nodiscard]] int permille() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    Work m_work;
    Ended m_ended;
    QObject *m_context;
    std::unique_ptr<QThread> m_thread;
};
