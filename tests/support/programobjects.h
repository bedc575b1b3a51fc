#pragma once

// The two windows and the data module as start-up makes them, with their globals, for tests
// and benchmarks that drive the real main window.
#include "data/dt1.h"
#include "ui/about/abt.h"
#include "ui/main/mnfrm.h"

#include <memory>

inline void createProgramObjects(std::unique_ptr<TFormMain> &form, std::unique_ptr<TAbout> &about,
                                 std::unique_ptr<TData1> &data)
{
    form = std::make_unique<TFormMain>();
    FormMain = form.get();
    about = std::make_unique<TAbout>(form.get());
    About = about.get();
    data = std::make_unique<TData1>();
    Data1 = data.get();
    form->bindData();
}

// The windows go before the data module, as at the end of the program.
inline void destroyProgramObjects(std::unique_ptr<TFormMain> &form, std::unique_ptr<TAbout> &about,
                                  std::unique_ptr<TData1> &data)
{
    about.reset();
    About = nullptr;
    form.reset();
    FormMain = nullptr;
    data.reset();
    Data1 = nullptr;
}
