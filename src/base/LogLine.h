// The lines of the install log (/LOG=FILE): a UTF-8 text file, one line per
// action, each beginning with the local time. Pure: the program supplies
// the time and writes the bytes.
#pragma once

#include <string>
#include <string_view>

namespace anz {

struct LogTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// "YYYY-MM-DD HH:MM:SS.mmm text" and CR LF. A line break inside the text
// (a message of several lines) becomes " / ", so that one action stays one
// line; a run of them becomes one.
std::string FormatLogLine(const LogTime& time, std::string_view text);

// The text of a failed system call: "what (system error N: the system's
// text for N)"; on Windows the text is the system's own (in its language),
// elsewhere left out.
std::string WithSystemError(std::string_view what, unsigned long code);

}  // namespace anz
