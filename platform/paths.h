// One case-insensitive resolver for every data file and folder the game opens.
// Disc data are upper case while the game asks for mixed case ("gamedat", "GAMEDAT",
// "install.dat"); separators are '/'. Resolution never changes the working directory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Resolves `path` (relative to the working directory, or absolute) component by component:
// an exact match wins, else the first case-insensitive match in name order. A component that
// does not exist is kept as given, so a path for a file still to be created resolves to the
// real folders it lies in. Backslashes count as separators. Returns the resolved path.
std::string ResolveDataPath(const char* path);

// 1 when the resolved path names an existing file or folder.
int DataPathExists(const char* path);

// fopen through the resolver. Read modes open read-only, so files copied from a read-only
// disc open, and go through OpenFileForReading without a size bound.
FILE* OpenDataFile(const char* path, const char* mode);

// Opens a file the game reads without ever blocking on what stands at the path: only a regular
// file of at most `limit_bytes` (0: any size) opens. A FIFO, device, folder or larger file is
// refused with a log line naming the path and why ("<path>: not a regular file; not read.");
// a missing or unreadable file is not logged. Null with errno set when refused. The path is
// used as given (resolve it first where it names game data).
FILE* OpenFileForReading(const char* path, size_t limit_bytes);

// Replaces the file whole: the bytes go to `temporary` beside it, are flushed to the disk and
// the temporary file is renamed over `path`, so the file holds either its old bytes or the new
// ones, never a mix. 1; or 0 with errno set, the temporary file removed and the old file as it
// was.
int ReplaceDataFile(const char* path, const char* temporary, const void* data, size_t size);
