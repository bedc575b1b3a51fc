#pragma once

// Batches of entries from a reading thread to the writing one.
#include "import/classifiersource.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

class EntryQueue final
{
public:
    struct Stopped
    {
    };

    // On the reading thread; throws Stopped once the writer has given up.
    void push(std::vector<SourceEntry> &batch)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopped)
                throw Stopped{};
            m_batches.push_back(std::move(batch));
        }
        m_ready.notify_one();
    }

    void close(std::exception_ptr error)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
            m_error = std::move(error);
        }
        m_ready.notify_one();
    }

    // The next batch; false when the reading has ended, after rethrowing what ended it.
    bool pop(std::vector<SourceEntry> &batch)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_closed || !m_batches.empty(); });
        if (!m_batches.empty()) {
            batch = std::move(m_batches.front());
            m_batches.pop_front();
            return true;
        }
        if (m_error)
            std::rethrow_exception(m_error);
        return false;
    }

    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::vector<SourceEntry>> m_batches;
    bool m_closed = false;
    bool m_stopped = false;
    std::exception_ptr m_error;
};
