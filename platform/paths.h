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
// disc open.
FILE* OpenDataFile(const char* path, const char* mode);

// Replaces the file whole: the bytes go to `temporary` beside it, are flushed to the disk and
// the temporary file is renamed over `path`, so the file holds either its old bytes or the new
// ones, never a mix. 1; or 0 with errno set, the temporary file removed and the old file as it
// was.
int ReplaceDataFile(const char* path, const char* temporary, const void* data, size_t size);
