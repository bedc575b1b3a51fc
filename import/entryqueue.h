#pragma once

// Batches of entries from a reading thread to the writing one, and the emptied batches back, so
// that the reader writes its next entries over them instead of into new memory. The reader waits
// while `limit` batches are waiting, which keeps what is read ahead in the processor's caches.
#include "import/classifiersource.h"

#include <condition_variable>
#include <cstddef>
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

    explicit EntryQueue(std::size_t limit = 8) : m_limit(limit) {}

    // On the reading thread: hands over the batch and leaves in it one that the writer is done
    // with, or nothing. Throws Stopped once the writer has given up.
    void push(std::vector<SourceEntry> &batch)
    {
        {
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [this] { return m_stopped || m_batches.size() < m_limit; });
            if (m_stopped)
                throw Stopped{};
            m_batches.push_back(std::move(batch));
            batch.clear();
            if (!m_done.empty()) {
                batch = std::move(m_done.back());
                m_done.pop_back();
            }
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

    // On the writing thread: takes back the batch it was given before (when not empty) and gives
    // the next; false when the reading has ended, after rethrowing what ended it.
    bool pop(std::vector<SourceEntry> &batch)
    {
        std::unique_lock lock(m_mutex);
        if (!batch.empty())
            m_done.push_back(std::move(batch));
        batch.clear();
        m_ready.wait(lock, [this] { return m_closed || !m_batches.empty(); });
        if (!m_batches.empty()) {
            batch = std::move(m_batches.front());
            m_batches.pop_front();
            lock.unlock();
            m_room.notify_one();
            return true;
        }
        if (m_error)
            std::rethrow_exception(m_error);
        return false;
    }

    // On the writing thread, giving up: the reader's next push() throws Stopped.
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_room.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<std::vector<SourceEntry>> m_batches;
    std::vector<std::vector<SourceEntry>> m_done;
    std::size_t m_limit;
    bool m_closed = false;
    bool m_stopped = false;
    std::exception_ptr m_error;
};
