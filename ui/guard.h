#pragma once

// Qt does not let an error unwind through its own frames, so every place where Qt calls into
// the program (a slot, an event handler, an event filter, a paint) runs its work under
// `guarded`: an error is caught right there and handed to the application's error box, and the
// entry returns to Qt as if the work had ended. The program's handlers themselves catch nothing.

#include <exception>
#include <utility>

// Hands an error caught at an entry from Qt to the application's error box, through the entry
// the application object registers. Without one there is nobody to tell: the error ends the
// process.
void reportUncaught(const std::exception_ptr &error) noexcept;

// The error box's entry; the application object sets it while it lives, and null takes it away.
using ErrorBoxEntry = void (*)(const std::exception_ptr &error);
void setErrorBoxEntry(ErrorBoxEntry entry) noexcept;

template <typename Work>
void guarded(Work &&work) noexcept
{
    try {
        std::forward<Work>(work)();
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

// For entries that answer Qt (an event filter's verdict, a size): the answer after an error.
template <typename Work, typename Result>
Result guarded(Work &&work, Result afterError) noexcept
{
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        reportUncaught(std::current_exception());
        return afterError;
    }
}

// A member handler as a slot for connect(), run under the guard. The slot takes the signal's
// arguments that the handler takes.
template <typename Object, typename... Args>
auto guardedSlot(Object *object, void (Object::*handler)(Args...))
{
    return [object, handler](Args... args) { guarded([&] { (object->*handler)(std::forward<Args>(args)...); }); };
}
