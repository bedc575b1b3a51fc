#pragma once

// The application's error box and its end of the process replaced by recorders while a test
// runs: every box's text is kept, and an end of the program fails the test. Also makes an error
// that reaches the application's last-resort catch a failure, since every entry from Qt guards
// its own work. Put back as they were at the end.
#include "app/application.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <string>
#include <vector>

class RecordedErrorBoxes final
{
public:
    RecordedErrorBoxes()
    {
        auto &app = *TApplication::instance();
        app.setErrorBox([this](const QString &, const QString &text) {
            texts.push_back(text.toStdString());
            return TApplication::BoxAnswer::Ok;
        });
        app.setEndProcess([](int code) { FAIL() << "the program ended with " << code; });
        app.setLastResort([](const std::exception_ptr &) { ADD_FAILURE() << "an error went past its entry's guard"; });
    }
    ~RecordedErrorBoxes()
    {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        auto &app = *TApplication::instance();
        app.setErrorBox(&TApplication::showErrorBox);
        app.setEndProcess(&TApplication::endProcess);
        app.setLastResort(nullptr);
    }
    RecordedErrorBoxes(const RecordedErrorBoxes &) = delete;
    RecordedErrorBoxes &operator=(const RecordedErrorBoxes &) = delete;

    std::vector<std::string> texts;
};
