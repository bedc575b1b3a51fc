#pragma once

#include <stdexcept>
#include <string>

// Every failure of the data layer: the message is what the user sees in the error box.
class EDatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
