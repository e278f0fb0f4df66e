// The setup log beside the launcher: one line per event, appended, UTF-8, CR LF endings.
#pragma once

// Longest line kept, in characters; longer lines are cut at a character boundary.
constexpr int LAUNCHER_LOG_LINE_CHARACTERS = 1020;

// Opens (creating when missing) the log for appending. 1 on success. Lines logged while the
// log is not open are dropped.
int launcher_log_open(const char* path);
void launcher_log_close();
int launcher_log_is_open();

// Writes one line.
void launcher_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
