// d73ctl: the agent's configuration as a text file, and the agent driven
// from scripts.
#include <iostream>

#include "shipped/d73ctl/cli.h"

int main(int argc, char** argv) {
    return d73ctl::RunCli(argc, argv, std::cout, std::cerr);
}
