/*
 * Holds one armed point name and throws when execution reaches that point.
 */
#include "ui/faultpoint.h"

#include <stdexcept>
#include <string>

namespace {

std::string g_armed;

} // namespace

namespace faultpoint {

void arm(std::string_view point)
{
    g_armed = point;
}

void here(std::string_view point)
{
    if (g_armed.empty() || g_armed != point)
        return;
    // Disarmed before the throw, so the next pass goes through.
    g_armed.clear();
    throw std::runtime_error("Injected fault at " + std::string(point));
}

} // namespace faultpoint
