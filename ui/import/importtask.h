#pragma once

// One step of the import, a reading or a writing, on a thread of its own, so that the window
// goes on painting and answering while it runs. The import's stop flag is one for the process:
// a window starts a task only when none of its others is running.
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
    using Work = std::function<void(const ImportProgress &progress)>;
    // Called on the context's thread once the work has ended, even after cancel(): the error it
    // ended with (null when it ended well) and whether it had been cancelled.
    using Ended = std::function<void(const std::exception_ptr &error, bool cancelled)>;

    ImportTask(Work work, Ended ended, QObject *context);
    // Asks running work to stop and waits for its thread.
    ~ImportTask();

    // Clears the stop flag and starts the work.
    void start();
    // Asks the work to stop (requestImportStop()) and keeps asking at each report of progress,
    // in case the work had not yet begun and clears the flag as it starts.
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
