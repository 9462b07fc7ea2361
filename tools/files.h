// Whole files read as bytes: the stand-in host's messages, settings and
// standard input, and what the tests read back.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace lumarix::tools {

// Appends the rest of `file` to `bytes`, taking room for a regular file's
// size at once; false on a read error.
inline bool ReadAll(std::FILE* file, std::string& bytes) {
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(bytes.size() + static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    return !std::ferror(file);
}

// False when the file cannot be read.
inline bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const bool read = ReadAll(file, bytes);
    std::fclose(file);
    return read;
}

}  // namespace lumarix::tools
