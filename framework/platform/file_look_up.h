#pragma once
// Files asked of the file system on threads of their own, each waited for no longer than a limit: a look-up on a
// network share that hangs never returns, and a load that waits for it would never end. A few threads ask at once;
// one held past the limit stays held, and once every one is held the files not yet asked are not asked at all, so a
// share that hangs holds no more threads than that.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace peru {

enum class FileLookUp { regular, notRegular, unanswered };

// Threads one question of files may hold.
inline constexpr std::size_t kMostLookUpThreads = 4;

// Whether each file is a regular file (through links); unanswered when its look-up did not answer within `within`
// of its start, or was not asked because every thread was held, or once stopped answered true (asked between waits).
std::vector<FileLookUp> lookUpFiles(const std::vector<std::string>& nativePaths, std::chrono::milliseconds within,
                                    const std::function<bool()>& stopped = {});

// The regular file opened for reading (openRegularFile), or -1; unanswered set when the open did not answer within
// `within` or stopped answered true first. An open that answers after that is closed on its own thread.
int openRegularFileWithin(const std::string& nativePath, std::chrono::milliseconds within, bool& unanswered,
                          const std::function<bool()>& stopped = {});

} // namespace peru
