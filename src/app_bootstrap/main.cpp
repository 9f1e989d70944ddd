#include "app_bootstrap/program_main.h"

// The product: the app's own windows, no galleries.
int main(int argc, char** argv)
{
    return tolvik::runProgram(argc, argv, {});
}
