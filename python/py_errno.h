// The errno numbers Python programs see on this machine (the errno module's
// values), never the host's <errno.h>.
#pragma once

constexpr int PY_EPERM = 1;
constexpr int PY_ENOENT = 2;
constexpr int PY_EIO = 5;
constexpr int PY_EBADF = 9;
constexpr int PY_EAGAIN = 11;
constexpr int PY_ENOMEM = 12;
constexpr int PY_EACCES = 13;
constexpr int PY_EEXIST = 17;
constexpr int PY_ENODEV = 19;
constexpr int PY_ENOTDIR = 20;
constexpr int PY_EISDIR = 21;
constexpr int PY_EINVAL = 22;
constexpr int PY_EMFILE = 24;
constexpr int PY_EADDRINUSE = 100;
constexpr int PY_EALREADY = 103;
constexpr int PY_ECONNABORTED = 106;
constexpr int PY_ECONNREFUSED = 107;
constexpr int PY_ECONNRESET = 108;
constexpr int PY_EHOSTUNREACH = 110;
constexpr int PY_EINPROGRESS = 112;
constexpr int PY_ENOBUFS = 119;
constexpr int PY_ENOTCONN = 126;
constexpr int PY_EOPNOTSUPP = 130;
constexpr int PY_ETIMEDOUT = 138;
