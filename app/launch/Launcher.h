#pragma once
// Where tavrel-adapter finds the adapter it becomes. A header of its own so that its tests can
// hand it a link and a buffer of their choice; the launcher passes /proc/self/exe and PATH_MAX.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/AdapterProcess.h"

/// Writes into `path` (`size` bytes) the path of AdapterRunName in the folder of the file that
/// the link `self` names by its absolute path. Answers null, or the name of what could not be found with errno saying
/// why: `self` when the link cannot be read (readlink's cause) or its target fills `path`, so
/// that it may have been cut (ENAMETOOLONG); AdapterRunName when the folder leaves no room for it
/// (ENAMETOOLONG).
inline const char* FindAdapterRun(const char* self, char* path, size_t size)
{
    const ssize_t n = ::readlink(self, path, size);
    if (n < 0)
        return self;
    if (size_t(n) >= size) {
        errno = ENAMETOOLONG;
        return self;
    }
    const char* slash = static_cast<const char*>(::memrchr(path, '/', size_t(n)));
    const size_t folder = slash ? size_t(slash - path) + 1 : 0;
    if (folder + sizeof AdapterRunName > size) {
        errno = ENAMETOOLONG;
        return AdapterRunName;
    }
    std::memcpy(path + folder, AdapterRunName, sizeof AdapterRunName);
    return nullptr;
}
