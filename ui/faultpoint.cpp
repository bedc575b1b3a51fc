/*
 * Keeps one armed point in two globals; arming another replaces it, and here() throws at the
 * matching one.
 */
#include "ui/faultpoint.h"

#include <new>
#include <stdexcept>
#include <string>

namespace {

std::string g_armed;
faultpoint::Fault g_fault = faultpoint::Fault::Error;

} // namespace

namespace faultpoint {

void arm(std::string_view point, Fault fault)
{
    g_armed = point;
    g_fault = fault;
}

void here(std::string_view point)
{
    if (g_armed.empty() || g_armed != point)
        return;
    // Disarmed before the throw, so the next pass goes through.
    g_armed.clear();
    if (g_fault == Fault::OutOfMemory)
        throw std::bad_alloc();
    throw std::runtime_error("Injected fault at " + std::string(point));
}

} // namespace faultpoint
