#pragma once
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// The kernel's ids of this process's threads, in ascending order.
inline std::vector<int> threadIds() {
    std::vector<int> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ids.push_back(std::atoi(entry->d_name));
        ::closedir(dir);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}
