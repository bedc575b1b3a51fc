#pragma once

// The bounds of the engine's work on one connection, counted in the engine's progress callback:
// a number of its virtual-machine steps, a time from the start, and a stop that another thread
// (or a signal handler) may ask for. The viewer's connection starts a budget for each statement
// (StatementBounds); the import's SQL input one for all its statements together.
#include "data/sqliteengine.h"

#include <atomic>
#include <chrono>
#include <cstdint>

class StepBudget final
{
public:
    // The engine calls back every this many steps.
    static constexpr int stepsPerCheck = 1000;

    // What stopped the engine: nothing yet, the steps, the time, or the stop asked for.
    enum class Stop { None, Steps, Time, Asked };

    // Has the engine call check() while it works on `db`; the budget must outlive the handler.
    void install(sqlite3 *db)
    {
        engine::api().progress_handler(db, stepsPerCheck, [](void *budget) { return static_cast<StepBudget *>(budget)->check() ? 1 : 0; },
                                       this);
    }

    // Counts from here: `steps` steps of the engine; `milliseconds` from now when above 0, no
    // time bound otherwise; a stop whenever `asked` (may be null) is set.
    void start(std::int64_t steps, std::int64_t milliseconds = 0, const std::atomic<bool> *asked = nullptr)
    {
        m_checksLeft = steps / stepsPerCheck;
        m_timed = milliseconds > 0;
        if (m_timed)
            m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        m_asked = asked;
        m_stopped = Stop::None;
    }

    // The progress callback's look at the bounds: true when the engine is to stop, and why.
    bool check()
    {
        if (m_asked && m_asked->load(std::memory_order_relaxed))
            m_stopped = Stop::Asked;
        else if (--m_checksLeft < 0)
            m_stopped = Stop::Steps;
        else if (m_timed && std::chrono::steady_clock::now() >= m_deadline)
            m_stopped = Stop::Time;
        return m_stopped != Stop::None;
    }

    // Which bound stopped the statement since start(); None when it ran within them.
    [[nodiscard]] Stop stopped() const { return m_stopped; }

private:
    std::int64_t m_checksLeft = 0;
    bool m_timed = false;
    std::chrono::steady_clock::time_point m_deadline;
    const std::atomic<bool> *m_asked = nullptr;
    Stop m_stopped = Stop::None;
};
