#pragma once
// A file-size limit for a test: while a TFileSizeLimit lives, writes of this process past `bytes`
// fail with EFBIG (SIGXFSZ ignored), as on a full disk.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FSaved);
        struct rlimit limited = FSaved;
        limited.rlim_cur = bytes;
        FHandler = ::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FSaved);
        ::signal(SIGXFSZ, FHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    struct rlimit FSaved {};
    sighandler_t FHandler;
};
