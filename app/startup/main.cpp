// The program's entry.
#include "app/startup/startup.h"

int main(int argc, char** argv)
{
    return med::runProgram(argc, argv, med::defaultProgramParts());
}
