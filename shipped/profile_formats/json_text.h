// The file's bytes as JSON and back: what a person's editor may have saved
// (a byte-order mark, UTF-16), strict reading, and a layout that is easy to
// read and edit by hand.
#pragma once

#include <string>
#include <string_view>

#include "shipped/profile_formats/json_checks.h"

namespace profile_formats {

// A file that cannot be read as JSON text at all.
class NotJson : public InvalidFile {
  public:
    explicit NotJson(const std::string& problem)
        : InvalidFile("(file)", problem), problem_(problem) {}
    const std::string& problem() const { return problem_; }

  private:
    std::string problem_;
};

// UTF-8 text of a file's bytes: a UTF-8 byte-order mark is dropped, UTF-16
// with its byte-order mark (what Windows PowerShell 5.1 writes with ">") is
// converted. Throws NotJson for UTF-16 without a mark or broken UTF-16.
std::string FileText(std::string_view bytes);

// Throws NotJson when text is not JSON, InvalidFile naming the path of a key
// that appears twice in one object: which of the two counts would be a guess.
Json ParseJson(std::string_view text);

// Indented JSON with every object of plain values inside a list (a macro
// step, a "raw" run, a mode's lighting) on a line of its own; ends with a
// line break. asciiOnly writes every other character as a \u escape, for
// output that a program may decode in a code page of its own.
std::string Layout(const Json& value, bool asciiOnly = false);

}  // namespace profile_formats
