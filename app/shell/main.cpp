// The program's entry. Until the application shell exists it only brings up the framework's
// services and exits normally.
#include <cstdio>

#include "framework/core/object/object.h"

int main()
{
    return 0;
}
