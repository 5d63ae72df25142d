// d73ctl's commands. Each writes what it has to say to out, its errors to
// err, and returns an ExitCode.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace d73ctl {

// To the file, or to out when there is none.
int Export(const std::optional<std::string>& file, std::ostream& out, std::ostream& err);
int Import(const std::string& file, std::ostream& out, std::ostream& err);
int Status(std::ostream& out, std::ostream& err);
// mode 1..3.
int SelectMode(std::uint32_t mode, std::ostream& out, std::ostream& err);
// profile from 1.
int SelectProfile(std::uint32_t profile, std::ostream& out, std::ostream& err);
int Reload(bool showOsd, std::ostream& out, std::ostream& err);
int Reopen(std::ostream& out, std::ostream& err);
// profile from 1; a progress bar on out while the keyboard takes it.
int WriteProfile(std::uint32_t profile, std::ostream& out, std::ostream& err);

}  // namespace d73ctl
