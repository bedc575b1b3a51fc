#pragma once

// Batches of entries from a reading thread to the writing one, and the emptied batches back, so
// that the reader packs its next entries into memory it has used before. Once `most` batches are
// waiting, the reader waits until half of them have been taken: what it reads ahead stays within
// a few megabytes, and it is woken seldom, for a run of batches at a time, since each waking may
// take the writer's processor from it for a moment.
#include "import/classifiersource.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

// Entries packed one after another into one buffer: for each, its line and the lengths of its
// code, control number and name, then their bytes. The writer reads a batch straight through, so
// the processor fetches it ahead, although another processor has just written it; entries with a
// string each would have it fetch every piece when it is needed.
class EntryBatch final
{
public:
    void clear()
    {
        m_used = 0;
        m_entries = 0;
    }
    [[nodiscard]] bool empty() const { return m_entries == 0; }
    [[nodiscard]] std::size_t size() const { return m_entries; }

    void add(const SourceEntry &entry)
    {
        const Head head{entry.line, static_cast<std::uint32_t>(entry.code.size()),
                        static_cast<std::uint32_t>(entry.contr.size()), static_cast<std::uint32_t>(entry.name.size())};
        const std::size_t bytes = sizeof head + head.code + head.contr + head.name;
        if (m_used + bytes > m_capacity) {
            const std::size_t capacity = std::max(2 * m_capacity, m_used + bytes);
            std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(capacity);
            if (m_used != 0)
                std::memcpy(grown.get(), m_bytes.get(), m_used);
            m_bytes = std::move(grown);
            m_capacity = capacity;
        }
        char *out = m_bytes.get() + m_used;
        std::memcpy(out, &head, sizeof head);
        out += sizeof head;
        std::memcpy(out, entry.code.data(), head.code);
        std::memcpy(out + head.code, entry.contr.data(), head.contr);
        std::memcpy(out + head.code + head.contr, entry.name.data(), head.name);
        m_used += bytes;
        ++m_entries;
    }

    // Calls f(line, code, contr, name) for each entry in order; the views last as long as the batch.
    template<typename F>
    void forEach(F &&f) const
    {
        const char *at = m_bytes.get();
        for (std::size_t i = 0; i < m_entries; ++i) {
            Head head;
            std::memcpy(&head, at, sizeof head);
            at += sizeof head;
            f(head.line, std::string_view(at, head.code), std::string_view(at + head.code, head.contr),
              std::string_view(at + head.code + head.contr, head.name));
            at += head.code + head.contr + head.name;
        }
    }

private:
    // The input is at most a gigabyte (maxInputBytes), so no part of an entry is longer than
    // 32 bits tell.
    struct Head
    {
        std::size_t line;
        std::uint32_t code;
        std::uint32_t contr;
        std::uint32_t name;
    };

    std::unique_ptr<char[]> m_bytes;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
    std::size_t m_entries = 0;
};

class EntryQueue final
{
public:
    struct Stopped
    {
    };

    explicit EntryQueue(std::size_t most = 64) : m_most(std::max<std::size_t>(most, 2)) {}

    // On the reading thread: hands over the batch and leaves in it, cleared, one that the writer
    // is done with, or nothing. Throws Stopped once the writer has given up.
    void push(EntryBatch &batch)
    {
        {
            std::unique_lock lock(m_mutex);
            if (m_batches.size() >= m_most)
                m_room.wait(lock, [this] { return m_stopped || m_batches.size() <= m_most / 2; });
            if (m_stopped)
                throw Stopped{};
            m_batches.push_back(std::move(batch));
            batch = EntryBatch();
            if (!m_done.empty()) {
                batch = std::move(m_done.back());
                m_done.pop_back();
            }
        }
        batch.clear();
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
    bool pop(EntryBatch &batch)
    {
        std::unique_lock lock(m_mutex);
        if (!batch.empty())
            m_done.push_back(std::move(batch));
        batch = EntryBatch();
        m_ready.wait(lock, [this] { return m_closed || !m_batches.empty(); });
        if (!m_batches.empty()) {
            batch = std::move(m_batches.front());
            m_batches.pop_front();
            const bool room = m_batches.size() == m_most / 2;
            lock.unlock();
            if (room)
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
    std::deque<EntryBatch> m_batches;
    std::vector<EntryBatch> m_done;
    std::size_t m_most;
    bool m_closed = false;
    bool m_stopped = false;
    std::exception_ptr m_error;
};
