#include "app/startup.h"

// With MinGW, Qt's Windows entry point calls main by the name that this header gives it.
#include <QtGui/qwindowdefs.h>

int main(int, char **)
{
    return startup();
}
