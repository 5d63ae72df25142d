// d73ctl: the agent's configuration as a text file, small edits of it, and
// the agent driven from scripts.
#include <iostream>
#include <string>
#include <vector>

#include "shipped/d73ctl/cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/text_encoding.h"

// The wide entry point: the ANSI argv would turn every character outside
// the system's code page into '?', in file names and profile names alike.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> utf8;
    for (int i = 0; i < argc; ++i) {
        utf8.push_back(platform::toUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    }
    std::vector<const char*> args;
    for (const std::string& arg : utf8) {
        args.push_back(arg.c_str());
    }
    // Everything printed is UTF-8; the console shows it as such while we run.
    const UINT consoleCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    // "import -" reads the file's bytes exactly, UTF-16 included.
    _setmode(_fileno(stdin), _O_BINARY);
    // Redirected, the JSON goes to a program that may decode it in its own
    // code page (PowerShell 5.1 does); ASCII survives every one of them.
    const bool redirected = _isatty(_fileno(stdout)) == 0;
    const int code = d73ctl::RunCli(argc, args.data(), std::cin, std::cout, std::cerr, redirected);
    std::cout.flush();
    SetConsoleOutputCP(consoleCodePage);
    return code;
}
#else
int main(int argc, char** argv) {
    return d73ctl::RunCli(argc, argv, std::cin, std::cout, std::cerr);
}
#endif
